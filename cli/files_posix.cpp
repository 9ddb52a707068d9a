// POSIX file operations.
#include <sys/stat.h>

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "files.hpp"

namespace txb_cli {

char** utf8_arguments(int& /*argc*/, char** argv) noexcept
{
    return argv;
}

void print_name(const char* name) noexcept
{
    (void)std::fputs(name, stdout); // see print() in tool.cpp
}

std::FILE* open_input(const char* name) noexcept
{
    std::FILE* f = std::fopen(name, "rb");
    if (f == nullptr) {
        return nullptr;
    }
    struct stat st {};
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        (void)std::fclose(f); // only opened for reading
        return nullptr;
    }
    return f;
}

std::FILE* open_output(const char* name) noexcept
{
    return std::fopen(name, "wb");
}

bool reserve_output(std::FILE* input, std::FILE* output) noexcept
{
#if defined(__linux__)
    struct stat in {};
    struct stat out {};
    const int fd = fileno(output);
    if (fstat(fileno(input), &in) != 0 || !S_ISREG(in.st_mode) || in.st_size == 0 ||
        fstat(fd, &out) != 0 || !S_ISREG(out.st_mode) || out.st_size != 0) {
        return false;
    }
    // A file system that cannot set space aside loses nothing by it: the
    // writes then grow the file as they always do.
    (void)fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, in.st_size);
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

bool same_file(std::FILE* input, const char* output_name) noexcept
{
    struct stat in {};
    struct stat out {};
    if (fstat(fileno(input), &in) != 0 || !S_ISREG(in.st_mode)) {
        return false;
    }
    if (stat(output_name, &out) != 0) {
        return false; // missing: it will be created, and cannot be the input
    }
    return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

} // namespace txb_cli
