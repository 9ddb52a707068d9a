// POSIX file operations.
#include <sys/stat.h>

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
