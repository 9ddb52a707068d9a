// A fault for the program tests, loaded into a program with LD_PRELOAD:
// fclose of the file whose name ends in $TXB_FAIL_CLOSE closes it as
// usual, then reports a failure, as a file system that loses data at the
// close would.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Takes the place of the C library's own fclose.
extern "C" int
fclose(std::FILE* stream) // NOLINT(readability-inconsistent-declaration-parameter-name)
{
    using close_fn = int (*)(std::FILE*);
    static const auto real = reinterpret_cast<close_fn>(dlsym(RTLD_NEXT, "fclose"));
    const char* target = std::getenv("TXB_FAIL_CLOSE");
    bool chosen = false;
    if (target != nullptr && stream != nullptr) {
        const std::string link = "/proc/self/fd/" + std::to_string(fileno(stream));
        char path[4096];
        const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
        if (n > 0) {
            path[n] = '\0';
            const char* slash = std::strrchr(path, '/');
            chosen = std::strcmp(slash != nullptr ? slash + 1 : path, target) == 0;
        }
    }
    const int closed = real(stream);
    if (chosen) {
        errno = EIO;
        return EOF;
    }
    return closed;
}
