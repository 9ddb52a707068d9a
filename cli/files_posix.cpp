// POSIX file operations.
#include <sys/stat.h>

#include <unistd.h>

#if defined(__linux__)
#include <fcntl.h>
#endif

#include "files.hpp"

// Files beyond 2 GiB need 64-bit offsets, which 32-bit systems give only
// when asked (_FILE_OFFSET_BITS=64, set by the build).
static_assert(sizeof(off_t) == 8, "build with 64-bit file offsets");

namespace txb_cli {

char** utf8_arguments(int& /*argc*/, char** argv) noexcept
{
    return argv;
}

void print_name(std::FILE* to, const char* name) noexcept
{
    (void)std::fputs(name, to); // see print() in tool.cpp
}

input_file open_input(const char* name) noexcept
{
    input_file in;
    in.stream = std::fopen(name, "rb");
    struct stat st {};
    if (in.stream == nullptr || fstat(fileno(in.stream), &st) != 0) {
        return in;
    }
    if (S_ISDIR(st.st_mode)) {
        (void)std::fclose(in.stream); // only opened for reading
        return {};
    }
    in.identified = true;
    in.regular = S_ISREG(st.st_mode);
    in.volume = static_cast<std::uint64_t>(st.st_dev);
    in.index = static_cast<std::uint64_t>(st.st_ino);
    in.size = static_cast<std::uint64_t>(st.st_size);
    return in;
}

std::FILE* open_output(const char* name) noexcept
{
    return std::fopen(name, "wb");
}

bool reserve_output(const input_file& input, std::FILE* output) noexcept
{
#if defined(__linux__)
    struct stat out {};
    const int fd = fileno(output);
    if (!input.regular || input.size == 0 || fstat(fd, &out) != 0 || !S_ISREG(out.st_mode) ||
        out.st_size != 0) {
        return false;
    }
    // A file system that cannot set space aside loses nothing by it: the
    // writes then grow the file as they always do.
    (void)fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(input.size));
    return true;
#else
    (void)input;
    (void)output;
    return false;
#endif
}

void release_spare_space(std::FILE* output) noexcept
{
#if defined(__linux__)
    const int fd = fileno(output);
    const off_t end = lseek(fd, 0, SEEK_CUR);
    struct stat st {};
    // Cutting the file at its own end changes no byte and frees the blocks
    // past it. Should it fail, those blocks stay allocated; the output is
    // whole all the same.
    if (end >= 0 && fstat(fd, &st) == 0 && st.st_size == end) {
        (void)ftruncate(fd, end);
    }
#else
    (void)output;
#endif
}

bool same_file(const input_file& input, const char* output_name) noexcept
{
    struct stat out {};
    if (!input.regular || stat(output_name, &out) != 0) {
        return false; // a missing output will be created, and cannot be the input
    }
    return input.volume == static_cast<std::uint64_t>(out.st_dev) &&
           input.index == static_cast<std::uint64_t>(out.st_ino);
}

bool stdout_is_data(const input_file& input, const char* output_name) noexcept
{
    struct stat out {};
    if (fstat(STDOUT_FILENO, &out) != 0) {
        return false;
    }
    const auto volume = static_cast<std::uint64_t>(out.st_dev);
    const auto index = static_cast<std::uint64_t>(out.st_ino);
    if (input.identified && input.volume == volume && input.index == index) {
        return true;
    }
    struct stat named {};
    return stat(output_name, &named) == 0 && static_cast<std::uint64_t>(named.st_dev) == volume &&
           static_cast<std::uint64_t>(named.st_ino) == index;
}

} // namespace txb_cli
