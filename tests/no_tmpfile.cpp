// A file system without unnamed files, for the program tests, loaded into a
// program with LD_PRELOAD: while $TXB_NO_TMPFILE is set, opening with
// O_TMPFILE fails as such a file system fails it, and a program must fall
// back to a named temporary file.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

using open_fn = int (*)(const char*, int, ...);

int refuse_or(open_fn real, const char* path, int flags, mode_t mode)
{
#if defined(O_TMPFILE)
    if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("TXB_NO_TMPFILE") != nullptr) {
        errno = EOPNOTSUPP;
        return -1;
    }
#endif
    return real(path, flags, mode);
}

mode_t mode_of(int flags, va_list args)
{
    // The mode is there only when the flags call for one.
#if defined(O_TMPFILE)
    const bool has_mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
#else
    const bool has_mode = (flags & O_CREAT) != 0;
#endif
    return has_mode ? static_cast<mode_t>(va_arg(args, unsigned)) : 0;
}

} // namespace

// Take the places of the C library's own functions.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int open(const char* path, int flags, ...)
{
    static const auto real = reinterpret_cast<open_fn>(dlsym(RTLD_NEXT, "open"));
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    return refuse_or(real, path, flags, mode);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int open64(const char* path, int flags, ...)
{
    static const auto real = reinterpret_cast<open_fn>(dlsym(RTLD_NEXT, "open64"));
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    return refuse_or(real, path, flags, mode);
}
