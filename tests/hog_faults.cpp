// Faults and witnesses for the program tests, loaded into a program with
// LD_PRELOAD:
// - while $TXB_NO_TMPFILE is set, opening with O_TMPFILE fails as a file
//   system without unnamed files fails it, and a program must fall back to
//   a named temporary file;
// - while $TXB_SYNC_LOG names a file, every rename appends a line to it,
//   "synced" or "unsynced": whether the file renamed was synced since it
//   was last written;
// - while $TXB_AT_SYNC holds a command, the shell runs it at the first
//   fsync, as another program at work meanwhile would;
// - while $TXB_STOP_AT_SYNC holds N, the program is killed (SIGKILL) right
//   after its Nth fsync, as a crash or a power cut would stop it there;
// - while $TXB_TEAR_AT_WRITE holds N, the program is killed in its Nth
//   pwrite to a regular file, as a power cut tears a write: between two
//   sectors (of 512 bytes), which each land whole or not at all. Of a write
//   across a sector's end only the bytes before it land; of one within a
//   sector, none;
// - while $TXB_LOSE_UNSYNCED_AT_SYNC holds N, the program is killed at its
//   Nth fsync, before it takes effect, and every write to a regular file
//   that no fsync has made lasting since (pwrite, write, ftruncate) is
//   undone, as a power cut loses what the disk had not been told to keep
//   (the folders' names are not undone);
// - while $TXB_NO_LOCKS is set, flock fails as on a file system that keeps
//   no locks.
// - while $TXB_CROSS_DEVICE is set, rename and renameat2 fail with EXDEV, as
//   XFS fails them into a folder that passes on another project.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// The last file synced, by device and inode, and its size then.
dev_t synced_dev = 0;
ino_t synced_ino = 0;
off_t synced_size = -1;

void log_rename(const char* from)
{
    const char* log = std::getenv("TXB_SYNC_LOG");
    struct stat st {};
    if (log == nullptr || stat(from, &st) != 0) {
        return;
    }
    const bool synced =
        st.st_dev == synced_dev && st.st_ino == synced_ino && st.st_size == synced_size;
    if (std::FILE* f = std::fopen(log, "a")) {
        (void)std::fputs(synced ? "synced\n" : "unsynced\n", f);
        (void)std::fclose(f);
    }
}

} // namespace

namespace {

// What a write or a cut that no fsync has made lasting changed: the bytes
// of [at, at + old.size()) and the size before it, to be put back.
struct unsynced {
    int fd;
    dev_t dev;
    ino_t ino;
    off_t at;
    off_t old_size;
    std::string old;
};

std::vector<unsynced>& changes()
{
    static std::vector<unsynced> kept;
    return kept;
}

bool losing() noexcept
{
    return std::getenv("TXB_LOSE_UNSYNCED_AT_SYNC") != nullptr;
}

// Keeps what a change of `count` bytes from `at` (a cut there, for
// `cut`) is about to overwrite in the regular file `fd`.
[[maybe_unused]] void keep_before(int fd, off_t at, size_t count, bool cut)
{
    struct stat st {};
    if (!losing() || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return;
    }
    unsynced u{fd, st.st_dev, st.st_ino, at, st.st_size, {}};
    const off_t end =
        cut ? st.st_size : std::min<off_t>(st.st_size, at + static_cast<off_t>(count));
    if (end > at) {
        u.old.resize(static_cast<std::size_t>(end - at));
        // Read through a descriptor of its own: `fd` may be open only to write.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const int reading = open(self.c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = reading < 0 ? -1 : pread(reading, u.old.data(), u.old.size(), at);
        if (reading >= 0) {
            (void)close(reading);
        }
        if (got != static_cast<ssize_t>(u.old.size())) {
            std::abort(); // the undoing would be untrue
        }
    }
    changes().push_back(std::move(u));
}

// Puts back, last first, every change not synced, in each file still open
// as it was.
void lose_unsynced()
{
    auto& kept = changes();
    for (std::size_t i = kept.size(); i-- > 0;) {
        const unsynced& u = kept[i];
        struct stat st {};
        if (fstat(u.fd, &st) == 0 && st.st_dev == u.dev && st.st_ino == u.ino) {
            (void)ftruncate(u.fd, u.old_size);
            (void)pwrite(u.fd, u.old.data(), u.old.size(), u.at);
        }
    }
    kept.clear();
}

} // namespace

extern "C" int fsync(int fd) // NOLINT(readability-inconsistent-declaration-parameter-name)
{
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    static long lose_syncs = 0;
    if (const char* lose = std::getenv("TXB_LOSE_UNSYNCED_AT_SYNC");
        lose != nullptr && ++lose_syncs == std::strtol(lose, nullptr, 10)) {
        (void)unsetenv("TXB_LOSE_UNSYNCED_AT_SYNC"); // the undoing itself keeps nothing
        lose_unsynced();
        (void)raise(SIGKILL);
    }
    const int done = real(fd);
    struct stat st {};
    if (done == 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        synced_dev = st.st_dev;
        synced_ino = st.st_ino;
        synced_size = st.st_size;
        // Lasting now, whichever descriptor wrote it.
        std::erase_if(changes(),
                      [&](const unsynced& u) { return u.dev == st.st_dev && u.ino == st.st_ino; });
    }
    if (const char* command = std::getenv("TXB_AT_SYNC"); command != nullptr) {
        // The test's own command, as another program would act meanwhile;
        // once, and not again in the programs it starts.
        const std::string once = command;
        (void)unsetenv("TXB_AT_SYNC");
        (void)std::system(once.c_str()); // NOLINT(cert-env33-c)
    }
    static long syncs = 0;
    if (const char* stop = std::getenv("TXB_STOP_AT_SYNC");
        stop != nullptr && ++syncs == std::strtol(stop, nullptr, 10)) {
        (void)raise(SIGKILL);
    }
    return done;
}

// Where off_t is 64 bits wide of itself, pwrite and pwrite64 are two
// functions of the same form; elsewhere the headers rename one to the
// other, and the tests that tear writes run natively on 64-bit systems.
#if defined(__LP64__)
namespace {

using pwrite_fn = ssize_t (*)(int, const void*, size_t, off_t);

ssize_t tear_or(pwrite_fn real, int fd, const void* bytes, size_t count, off_t at)
{
    static long writes = 0;
    struct stat st {};
    if (const char* tear = std::getenv("TXB_TEAR_AT_WRITE");
        tear != nullptr && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        ++writes == std::strtol(tear, nullptr, 10)) {
        const auto landed = static_cast<size_t>(512 - at % 512);
        if (landed < count) {
            (void)real(fd, bytes, landed, at);
        }
        (void)raise(SIGKILL);
    }
    keep_before(fd, at, count, false);
    return real(fd, bytes, count, at);
}

} // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t pwrite(int fd, const void* bytes, size_t count, off_t at)
{
    static const auto real = reinterpret_cast<pwrite_fn>(dlsym(RTLD_NEXT, "pwrite"));
    return tear_or(real, fd, bytes, count, at);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t at)
{
    static const auto real = reinterpret_cast<pwrite_fn>(dlsym(RTLD_NEXT, "pwrite64"));
    return tear_or(real, fd, bytes, count, at);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t write(int fd, const void* bytes, size_t count)
{
    static const auto real =
        reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
    if (losing()) {
        const off_t at = lseek(fd, 0, SEEK_CUR);
        if (at >= 0) {
            keep_before(fd, at, count, false);
        }
    }
    return real(fd, bytes, count);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int ftruncate(int fd, off_t size)
{
    static const auto real = reinterpret_cast<int (*)(int, off_t)>(dlsym(RTLD_NEXT, "ftruncate"));
    keep_before(fd, size, 0, true);
    return real(fd, size);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int ftruncate64(int fd, off_t size)
{
    static const auto real = reinterpret_cast<int (*)(int, off_t)>(dlsym(RTLD_NEXT, "ftruncate64"));
    keep_before(fd, size, 0, true);
    return real(fd, size);
}
#endif

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int flock(int fd, int operation)
{
    static const auto real = reinterpret_cast<int (*)(int, int)>(dlsym(RTLD_NEXT, "flock"));
    if (std::getenv("TXB_NO_LOCKS") != nullptr) {
        errno = ENOLCK;
        return -1;
    }
    return real(fd, operation);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int rename(const char* from, const char* to)
{
    static const auto real =
        reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    log_rename(from);
    if (std::getenv("TXB_CROSS_DEVICE") != nullptr) {
        errno = EXDEV;
        return -1;
    }
    return real(from, to);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to,
                         unsigned flags)
{
    static const auto real =
        reinterpret_cast<int (*)(int, const char*, int, const char*, unsigned)>(
            dlsym(RTLD_NEXT, "renameat2"));
    if (std::getenv("TXB_CROSS_DEVICE") != nullptr) {
        errno = EXDEV;
        return -1;
    }
    return real(from_folder, from, to_folder, to, flags);
}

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
