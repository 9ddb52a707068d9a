// A fault for the program tests, loaded into a program with LD_PRELOAD:
// closing the file whose name ends in $TXB_FAIL_CLOSE closes it as usual,
// then reports a failure, as a file system that loses data at the close
// would. Both ways a program closes a file are covered: fclose of a C
// library stream, and close of a file descriptor (which a stream of the
// program's own making calls; the C library's own streams close theirs
// inside it, out of reach).
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool is_chosen(int fd)
{
    const char* target = std::getenv("TXB_FAIL_CLOSE");
    if (target == nullptr || fd < 0) {
        return false;
    }
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char path[4096];
    const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
    if (n <= 0) {
        return false;
    }
    path[n] = '\0';
    const char* slash = std::strrchr(path, '/');
    return std::strcmp(slash != nullptr ? slash + 1 : path, target) == 0;
}

template <class Fn> Fn next(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

// Take the places of the C library's own functions.
extern "C" int
fclose(std::FILE* stream) // NOLINT(readability-inconsistent-declaration-parameter-name)
{
    static const auto real = next<int (*)(std::FILE*)>("fclose");
    const bool chosen = stream != nullptr && is_chosen(fileno(stream));
    const int closed = real(stream);
    if (chosen) {
        errno = EIO;
        return EOF;
    }
    return closed;
}

extern "C" int close(int fd) // NOLINT(readability-inconsistent-declaration-parameter-name)
{
    static const auto real = next<int (*)(int)>("close");
    const bool chosen = is_chosen(fd);
    const int closed = real(fd);
    if (chosen) {
        errno = EIO;
        return -1;
    }
    return closed;
}
