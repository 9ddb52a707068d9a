// POSIX file operations.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "files.hpp"

// Disk space is set aside ahead of the writes where the system offers
// fallocate and streams of the program's own making: Linux.
#if defined(__linux__)
#define TXB_SETS_SPACE_ASIDE 1
#endif

// Files beyond 2 GiB need 64-bit offsets, which 32-bit systems give only
// when asked (_FILE_OFFSET_BITS=64, set by the build).
static_assert(sizeof(off_t) == 8, "build with 64-bit file offsets");

namespace txb_cli {

namespace {

file_identity identity(const struct stat& st) noexcept
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
}

input_file described(const struct stat& st) noexcept
{
    input_file in;
    in.identified = true;
    in.regular = S_ISREG(st.st_mode);
    in.id = identity(st);
    in.size = static_cast<std::uint64_t>(st.st_size);
    in.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    in.status_changed =
        static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    in.links = static_cast<std::uint64_t>(st.st_nlink);
    return in;
}

void pause_briefly() noexcept
{
    const timespec step{0, 20'000'000};
    (void)nanosleep(&step, nullptr);
}

} // namespace

input_file describe_descriptor(int fd) noexcept
{
    struct stat st {};
    return fstat(fd, &st) == 0 ? described(st) : input_file{};
}

char** utf8_arguments(int& /*argc*/, char** argv) noexcept
{
    return argv;
}

void print_name(std::FILE* to, const char* name) noexcept
{
    (void)std::fputs(name, to); // see print() in tool.hpp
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
        errno = EISDIR;
        return {};
    }
    std::FILE* const stream = in.stream;
    in = described(st);
    in.stream = stream;
    return in;
}

input_file open_standard_input() noexcept
{
    const int fd = dup(STDIN_FILENO);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) {
            (void)close(fd);
        }
        return {};
    }
    input_file in = described(st);
    in.stream = fdopen(fd, "rb");
    if (in.stream == nullptr) {
        (void)close(fd);
        return {};
    }
    return in;
}

std::FILE* open_standard_output() noexcept
{
    const int fd = dup(STDOUT_FILENO);
    std::FILE* stream = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (stream == nullptr && fd >= 0) {
        (void)close(fd);
    }
    return stream;
}

input_file look_up(const char* name) noexcept
{
    struct stat st {};
    return stat(name, &st) == 0 ? described(st) : input_file{};
}

int last_error() noexcept
{
    return errno;
}

const char* reason(int code) noexcept
{
    return std::strerror(code);
}

locked_file open_locked(const char* name, lock_kind kind, unsigned wait_seconds,
                        void (*waiting)(const char* name) noexcept) noexcept
{
    using outcome = locked_file::outcome;
    locked_file f;
    const int operation = (kind == lock_kind::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const std::time_t start = std::time(nullptr);
    bool told = false;
    for (;;) {
        // Without blocking: opening a FIFO would wait for a writer.
        const int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0) {
            f.error = errno;
            if (fd >= 0) {
                (void)close(fd);
            }
            // A socket can't be opened at all (ENXIO): named as what it is.
            if (struct stat there{}; fd < 0 && stat(name, &there) == 0 && S_ISSOCK(there.st_mode)) {
                f.what = outcome::socket;
            }
            return f;
        }
        f.what = S_ISDIR(st.st_mode)                          ? outcome::folder
                 : S_ISFIFO(st.st_mode)                       ? outcome::fifo
                 : S_ISSOCK(st.st_mode)                       ? outcome::socket
                 : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? outcome::device
                 : S_ISREG(st.st_mode)                        ? outcome::ok
                                                              : outcome::device;
        if (f.what != outcome::ok) {
            (void)close(fd);
            return f;
        }
        (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        int locked = flock(fd, operation);
        while (locked != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
            const std::time_t waited = std::time(nullptr) - start;
            if (!told && waited >= 1 && waiting != nullptr) {
                waiting(name);
                told = true;
            }
            if (waited >= static_cast<std::time_t>(wait_seconds)) {
                (void)close(fd);
                f.what = outcome::lock_timed_out;
                return f;
            }
            pause_briefly();
            locked = flock(fd, operation);
        }
        if (locked != 0) {
            // A file system without locks: the checks before a change still
            // catch another writer.
            if (errno != ENOLCK && errno != EOPNOTSUPP) {
                f.error = errno;
                f.what = outcome::cannot_open;
                (void)close(fd);
                return f;
            }
            f.unlocked = true;
        }
        // The lock is the file's, not the name's: once a run before this one
        // has put a new file in its place, lock that one instead.
        struct stat now {};
        struct stat named {};
        if (fstat(fd, &now) == 0 && stat(name, &named) == 0 && identity(now) == identity(named)) {
            f.file = described(now);
            f.file.stream = fdopen(fd, "rb");
            if (f.file.stream == nullptr) {
                f.error = errno;
                f.what = outcome::cannot_open;
                (void)close(fd);
            }
            return f;
        }
        (void)close(fd);
    }
}

int output_descriptor(const char* name) noexcept
{
    const auto writable = [](int fd) {
        const int flags = fcntl(fd, F_GETFL);
        return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
    };
    // Named by its number.
    for (const char* start : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::size_t n = std::strlen(start);
        if (std::strncmp(name, start, n) == 0 && name[n] >= '0' && name[n] <= '9') {
            char* end = nullptr;
            const long fd = std::strtol(name + n, &end, 10);
            if (*end == '\0' && fd >= 0 && fd < 1024 && writable(static_cast<int>(fd))) {
                return static_cast<int>(fd);
            }
        }
    }
    struct stat named {};
    if (stat(name, &named) != 0) {
        return -1;
    }
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat out {};
        if (fstat(fd, &out) == 0 && identity(out) == identity(named) && writable(fd)) {
            return fd;
        }
    }
    return -1;
}

void ignore_file_size_signal() noexcept
{
    (void)std::signal(SIGXFSZ, SIG_IGN);
}

#if defined(TXB_SETS_SPACE_ASIDE)
namespace {

// How far ahead of the writes space is set aside, at most.
constexpr std::uint64_t reserve_step = std::uint64_t{4} << 20;

// What the output's own writes keep while space is set aside.
struct ahead {
    int fd = -1;
    std::uint64_t end = 0;      // bytes written
    std::uint64_t reserved = 0; // space set aside up to here
    std::uint64_t planned = 0;  // space is set aside up to here at most: the input's size
};

// The output's own writes: space is set aside before the bytes go out.
// Returns the bytes written; fewer than asked tells the stream of a
// failure, whose cause errno keeps.
ssize_t write_ahead(void* cookie, const char* buf, std::size_t n) noexcept
{
    auto& out = *static_cast<ahead*>(cookie);
    const std::uint64_t end = out.end + n;
    if (end > out.reserved && out.reserved < out.planned) {
        const std::uint64_t target = std::min(out.planned, end + reserve_step);
        // A file system that cannot set space aside loses nothing by it:
        // the writes then grow the file as they always do.
        (void)fallocate(out.fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(out.reserved),
                        static_cast<off_t>(target - out.reserved));
        out.reserved = target;
    }
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = write(out.fd, buf + done, n - done);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            break;
        }
        done += static_cast<std::size_t>(w);
    }
    out.end += done;
    return static_cast<ssize_t>(done);
}

int close_ahead(void* cookie) noexcept
{
    auto* out = static_cast<ahead*>(cookie);
    struct stat st {};
    // Cutting the file at its own end changes no byte and frees the space
    // past it. Should it fail, that space stays allocated; the output is
    // whole all the same.
    if (out->reserved > out->end && fstat(out->fd, &st) == 0 &&
        static_cast<std::uint64_t>(st.st_size) == out->end) {
        (void)ftruncate(out->fd, static_cast<off_t>(out->end));
    }
    const int closed = close(out->fd);
    std::free(out);
    return closed;
}

// The output as a stream that sets space aside, or null where it cannot
// be made one (the caller then streams `fd` as it is).
std::FILE* stream_ahead(int fd, std::uint64_t planned) noexcept
{
    auto* out = static_cast<ahead*>(std::malloc(sizeof(ahead)));
    if (out == nullptr) {
        return nullptr;
    }
    *out = {fd, 0, 0, planned};
    std::FILE* stream = fopencookie(out, "wb", {nullptr, write_ahead, nullptr, close_ahead});
    if (stream == nullptr) {
        std::free(out);
    }
    return stream;
}

} // namespace
#endif

std::FILE* open_output(const char* name, const input_file& input) noexcept
{
    if (const int own = output_descriptor(name); own >= 0) {
        const int fd = dup(own);
        std::FILE* stream = fd < 0 ? nullptr : fdopen(fd, "wb");
        if (stream == nullptr && fd >= 0) {
            (void)close(fd);
        }
        return stream;
    }
    // As fopen(name, "wb") opens it.
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return nullptr;
    }
#if defined(TXB_SETS_SPACE_ASIDE)
    struct stat st {};
    if (input.regular && input.size != 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size == 0) {
        if (std::FILE* stream = stream_ahead(fd, input.size)) {
            return stream;
        }
    }
#else
    (void)input;
#endif
    std::FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        (void)close(fd); // nothing was written
    }
    return stream;
}

bool read_at(std::FILE* in, std::uint64_t offset, unsigned char* to, std::size_t count) noexcept
{
    return fseeko(in, static_cast<off_t>(offset), SEEK_SET) == 0 &&
           std::fread(to, 1, count, in) == count;
}

bool same_file(const input_file& input, const char* output_name) noexcept
{
    struct stat out {};
    if (!input.regular || stat(output_name, &out) != 0) {
        return false; // a missing output will be created, and cannot be the input
    }
    return input.id == identity(out);
}

bool stdout_is_data(const input_file& input, const char* output_name) noexcept
{
    struct stat out {};
    if (fstat(STDOUT_FILENO, &out) != 0) {
        return false;
    }
    if (input.identified && input.id == identity(out)) {
        return true;
    }
    struct stat named {};
    return stat(output_name, &named) == 0 && identity(named) == identity(out);
}

std::FILE* open_nowhere() noexcept
{
    return std::fopen("/dev/null", "wb");
}

bool standard_error_is(const char* name) noexcept
{
    struct stat err {};
    struct stat named {};
    return fstat(STDERR_FILENO, &err) == 0 && S_ISREG(err.st_mode) && stat(name, &named) == 0 &&
           identity(named) == identity(err);
}

name_kind kind_of(const char* name) noexcept
{
    struct stat st {};
    if (lstat(name, &st) != 0) {
        return errno == ENOENT ? name_kind::none : name_kind::unknown;
    }
    return S_ISDIR(st.st_mode) ? name_kind::folder : name_kind::other;
}

bool is_socket(const char* name) noexcept
{
    return special_kind(name) == special_file::socket;
}

special_file special_kind(const char* name) noexcept
{
    struct stat st {};
    if (stat(name, &st) != 0) {
        return special_file::none;
    }
    return S_ISFIFO(st.st_mode)                         ? special_file::fifo
           : S_ISSOCK(st.st_mode)                       ? special_file::socket
           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? special_file::device
                                                        : special_file::none;
}

bool make_folder(const char* name) noexcept
{
    return mkdir(name, 0777) == 0;
}

bool each_in_folder(const char* name,
                    bool (*visit)(void* context, const char* entry, bool regular) noexcept,
                    void* context) noexcept
{
    DIR* const dir = opendir(name);
    if (dir == nullptr) {
        return false;
    }
    bool ok = true;
    errno = 0;
    for (const dirent* e = readdir(dir); ok && e != nullptr; e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
            continue;
        }
        struct stat st {};
        const bool regular = fstatat(dirfd(dir), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        ok = visit(context, e->d_name, regular);
        errno = 0;
    }
    const int code = errno;
    (void)closedir(dir); // only read
    errno = code;
    return ok && code == 0;
}

std::FILE* create_new(const char* name) noexcept
{
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    std::FILE* stream = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (stream == nullptr && fd >= 0) {
        const int code = errno;
        (void)close(fd);
        (void)unlink(name); // empty, and ours
        errno = code;
    }
    return stream;
}

bool sync_stream(std::FILE* f) noexcept
{
    return std::fflush(f) == 0 && fsync(fileno(f)) == 0;
}

bool sync_folder(const char* name) noexcept
{
    const int dir = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return false;
    }
    const bool ok = fsync(dir) == 0 || errno == EINVAL; // some file systems sync no folder
    (void)close(dir);
    return ok;
}

bool remove_file(const char* name) noexcept
{
    return unlink(name) == 0;
}

const char* scratch_folder() noexcept
{
    const char* folder = std::getenv("TMPDIR");
    return folder == nullptr || *folder == '\0' ? "/tmp" : folder;
}

bool space_ran_out(int code) noexcept
{
    return code == ENOSPC || code == EDQUOT;
}

std::FILE* scratch_file(const char* beside) noexcept
{
    char beside_folder[4096];
    const char* folder = scratch_folder();
    if (beside != nullptr) {
        const char* slash = std::strrchr(beside, '/');
        const auto n = slash == nullptr ? 0 : static_cast<std::size_t>(slash - beside);
        if (n >= sizeof beside_folder) {
            errno = ENAMETOOLONG;
            return nullptr;
        }
        std::memcpy(beside_folder, beside, n);
        beside_folder[n] = '\0';
        folder = slash == nullptr ? "." : n == 0 ? "/" : beside_folder;
    }
    int fd = -1;
#if defined(O_TMPFILE)
    fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    // cppcheck knows no O_TMPFILE.
    // cppcheck-suppress knownConditionTrueFalse
    if (fd < 0) {
        char name[4096];
        const int n = std::snprintf(name, sizeof name, "%s/txbtools-XXXXXX", folder);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof name) {
            errno = ENAMETOOLONG;
            return nullptr;
        }
        fd = mkostemp(name, O_CLOEXEC);
        if (fd >= 0) {
            (void)unlink(name); // nameless from now on
        }
    }
    std::FILE* f = fd < 0 ? nullptr : fdopen(fd, "w+b");
    if (f == nullptr && fd >= 0) {
        const int code = errno;
        (void)close(fd);
        errno = code;
    }
    return f;
}

bool finish_new_file(std::FILE* f) noexcept
{
    return std::fclose(f) == 0;
}

bool sync_new_files(const char* folder) noexcept
{
    const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return false;
    }
#if defined(__linux__)
    bool ok = syncfs(dir) == 0;
#else
    sync();
    bool ok = true;
#endif
    ok = (fsync(dir) == 0 || errno == EINVAL) && ok;
    (void)close(dir);
    return ok;
}

bool names_keep_case() noexcept
{
#if defined(__APPLE__)
    return false;
#else
    return true;
#endif
}

} // namespace txb_cli
