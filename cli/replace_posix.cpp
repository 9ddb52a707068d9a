// Replacing a file on POSIX systems: a new file in the same folder, synced,
// then renamed over the old one, or copied into it where the rename would
// lose something the old file carries. On Linux the new file is opened
// unnamed (O_TMPFILE) and given a name only once it is whole, just before
// the rename; where the file system refuses that, it is a named file from
// the start, removed on every signal that can be caught.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "replace.hpp"

namespace txb_cli {

// Room for a folder's path, a slash and a temporary file's name.
constexpr std::size_t path_room = PATH_MAX + 64;
static_assert(beside_room >= path_room);

struct replacement {
    int fd = -1;
    bool unnamed = false;        // opened with O_TMPFILE: no name yet
    bool in_place = false;       // copied into the old file, not renamed over it
    bool creating = false;       // a new file, which takes only a free name
    const char* name = nullptr;  // as the caller gave it
    input_file old;              // the old file as it was when the change began
    char target[path_room] = {}; // the file replaced, links followed
    char folder[path_room] = {};
    char prefix[path_room] = {}; // `folder`/.base.txbhog-, which every temporary name starts with
    char temp[path_room] = {};   // the new file's name, once it has one
};

namespace {

// The signals whose default action ends the program, which the named new
// file must not outlive; SIGKILL alone cannot be caught. SIGXFSZ is not
// among them: the programs ignore it, and see a failed write instead.
constexpr int fatal_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#if defined(SIGIO)
    SIGIO,
#elif defined(SIGPOLL)
    SIGPOLL,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGEMT)
    SIGEMT,
#endif
#if defined(SIGLOST)
    SIGLOST,
#endif
};

// The name the signal handler removes; empty when there is none. Only one
// replacement is under way at a time in these programs.
char doomed[path_room];
volatile std::sig_atomic_t doomed_set = 0;

extern "C" void remove_and_die(int sig)
{
    if (doomed_set != 0) {
        (void)unlink(doomed);
    }
    // The default action, once this handler returns: the signal was caught
    // with SA_RESETHAND, and raising it again ends the program as it would
    // have ended.
    (void)raise(sig);
}

void catch_signal(int sig, const struct sigaction& sa) noexcept
{
    struct sigaction old {};
    // A signal the caller chose to ignore stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
        (void)sigaction(sig, &sa, nullptr);
    }
}

// Called with signals blocked.
void arm(const char* name) noexcept
{
    std::memcpy(doomed, name, sizeof doomed);
    doomed_set = 1;
    struct sigaction sa {};
    sa.sa_handler = remove_and_die;
    sa.sa_flags = static_cast<int>(SA_RESETHAND);
    sigfillset(&sa.sa_mask);
    for (const int sig : fatal_signals) {
        catch_signal(sig, sa);
    }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
        catch_signal(sig, sa);
    }
#endif
}

void disarm() noexcept
{
    doomed_set = 0;
}

// Blocks every signal that can be blocked while the new file is named and
// renamed, or copied in, so that none arrives part-way; they are delivered
// once the old mask is back.
struct blocked_signals {
    sigset_t old{};
    blocked_signals() noexcept
    {
        sigset_t all;
        sigfillset(&all);
        (void)sigprocmask(SIG_BLOCK, &all, &old);
    }
    ~blocked_signals() { (void)sigprocmask(SIG_SETMASK, &old, nullptr); }
    blocked_signals(const blocked_signals&) = delete;
    blocked_signals& operator=(const blocked_signals&) = delete;
};

bool write_all(int fd, const unsigned char* bytes, std::size_t count) noexcept
{
    while (count > 0) {
        const ssize_t w = write(fd, bytes, count);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            if (w == 0) {
                errno = EIO;
            }
            return false;
        }
        bytes += w;
        count -= static_cast<std::size_t>(w);
    }
    return true;
}

bool fail(replace_error& why, replace_failure what, int code = errno) noexcept
{
    why = {what, code};
    return false;
}

// The file `name` leads to, its folder, and the prefix of every temporary
// name beside it: `folder`/.base.txbhog- (the base cut short where the whole
// would be too long a name).
bool place_parts(replacement& r, const char* target) noexcept;

bool place(replacement& r, const char* name) noexcept
{
    char real[path_room];
    if (realpath(name, real) == nullptr) {
        return false;
    }
    return place_parts(r, real);
}

// `target` (a full path, links followed) split into the folder and the
// prefix of temporary names.
bool place_parts(replacement& r, const char* target) noexcept
{
    std::memmove(r.target, target, std::strlen(target) + 1);
    std::memcpy(r.folder, r.target, sizeof r.folder);
    char* slash = std::strrchr(r.folder, '/');
    const char* base = std::strrchr(r.target, '/');
    base = base == nullptr ? r.target : base + 1;
    if (slash == r.folder) {
        slash[1] = '\0'; // the root folder
    } else if (slash != nullptr) {
        *slash = '\0';
    }
    // Room for ".", ".txbhog-" and what follows. A longer name is cut, and
    // ends in a hash of the whole, so that two names cut alike stay apart.
    constexpr std::size_t longest_base = NAME_MAX - 32;
    const std::size_t length = std::strlen(base);
    int n = 0;
    if (length <= longest_base) {
        n = std::snprintf(r.prefix, path_room, "%s/.%s.txbhog-", r.folder, base);
    } else {
        std::uint64_t hash = 0xcbf29ce484222325U; // FNV-1a
        for (std::size_t i = 0; i < length; ++i) {
            hash = (hash ^ static_cast<unsigned char>(base[i])) * 0x100000001b3U;
        }
        n = std::snprintf(r.prefix, path_room, "%s/.%.*s~%016llx.txbhog-", r.folder,
                          static_cast<int>(longest_base - 17), base,
                          static_cast<unsigned long long>(hash));
    }
    return n > 0 && static_cast<std::size_t>(n) < path_room - 32;
}

// The same for a name that leads to nothing yet: its folder, links
// followed, and the name in it.
bool place_new(replacement& r, const char* name) noexcept
{
    const char* slash = std::strrchr(name, '/');
    const char* base = slash == nullptr ? name : slash + 1;
    char folder[path_room];
    const int n = slash == nullptr ? std::snprintf(folder, sizeof folder, ".")
                  : slash == name  ? std::snprintf(folder, sizeof folder, "/")
                                   : std::snprintf(folder, sizeof folder, "%.*s",
                                                   static_cast<int>(slash - name), name);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof folder || *base == '\0' ||
        std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0) {
        errno = EINVAL;
        return false;
    }
    char real[path_room];
    if (realpath(folder, real) == nullptr) {
        return false;
    }
    const char* join = std::strcmp(real, "/") == 0 ? "" : "/";
    const int t = std::snprintf(r.target, path_room, "%s%s%s", real, join, base);
    if (t <= 0 || static_cast<std::size_t>(t) >= path_room) {
        errno = ENAMETOOLONG;
        return false;
    }
    char copy[path_room];
    std::memcpy(copy, r.target, sizeof copy);
    return place_parts(r, copy);
}

void leftover_name(const replacement& r, char (&to)[beside_room]) noexcept
{
    // `place` left room for it.
    const std::size_t n = std::strlen(r.prefix);
    std::memcpy(to, r.prefix, n);
    std::memcpy(to + n, "new", 4);
}

// Removes the temporary files of runs that were stopped (never the
// complete new file, which may be the only whole copy).
void remove_stale(const replacement& r, void (*removed)(const char* name) noexcept) noexcept
{
    DIR* const dir = opendir(r.folder);
    if (dir == nullptr) {
        return;
    }
    const char* const start = std::strrchr(r.prefix, '/') + 1;
    const std::size_t length = std::strlen(start);
    while (const dirent* e = readdir(dir)) {
        if (std::strncmp(e->d_name, start, length) == 0 && is_temporary_tail(e->d_name + length)) {
            char path[path_room];
            const int n = std::snprintf(path, sizeof path, "%s/%s", r.folder, e->d_name);
            if (n > 0 && static_cast<std::size_t>(n) < sizeof path && unlink(path) == 0 &&
                removed != nullptr) {
                removed(path);
            }
        }
    }
    (void)closedir(dir);
}

void end(replacement* r) noexcept
{
    if (r->fd >= 0) {
        (void)close(r->fd);
    }
    if (r->temp[0] != '\0') {
        (void)unlink(r->temp);
    }
    disarm();
    std::free(r);
}

// Gives the unnamed new file the name `to`.
bool link_unnamed(int fd, const char* to) noexcept
{
#if defined(__linux__)
    char proc[64];
    (void)std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    // Through /proc, or where it is not mounted, the file itself (which
    // takes a privilege).
    return linkat(AT_FDCWD, proc, AT_FDCWD, to, AT_SYMLINK_FOLLOW) == 0 ||
           (errno == ENOENT && linkat(fd, "", AT_FDCWD, to, AT_EMPTY_PATH) == 0);
#else
    (void)fd;
    (void)to;
    errno = ENOTSUP;
    return false;
#endif
}

// Gives the unnamed new file a name in its folder, for the rename.
bool name_it(replacement* r) noexcept
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const int n = std::snprintf(r->temp, path_room, "%s%ld-%u", r->prefix,
                                    static_cast<long>(getpid()), attempt);
        if (n <= 0 || static_cast<std::size_t>(n) >= path_room) {
            break;
        }
        if (link_unnamed(r->fd, r->temp)) {
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    r->temp[0] = '\0';
    return false;
}

// The new file takes what the old one carries, as far as it can: false
// when it cannot take everything, and the new contents must be copied into
// the old file instead. The mode comes after the owner (giving a file away
// may clear its set-ID bits), and the attributes after the mode (the access
// control list sets the group's bits).
bool carries_everything(const replacement& r, int old_fd, const struct stat& st) noexcept
{
    if (st.st_nlink > 1) {
        return false; // a rename would split the names
    }
    if (fchown(r.fd, st.st_uid, st.st_gid) != 0 || fchmod(r.fd, st.st_mode & 07777) != 0) {
        return false;
    }
    struct stat now {};
    if (fstat(r.fd, &now) != 0 || now.st_uid != st.st_uid || now.st_gid != st.st_gid ||
        (now.st_mode & 07777) != (st.st_mode & 07777)) {
        return false;
    }
#if defined(__linux__)
    if (old_fd < 0) {
        return false;
    }
    ssize_t room = flistxattr(old_fd, nullptr, 0);
    if (room < 0) {
        return errno == ENOTSUP; // a file system without attributes
    }
    bool all = true;
    if (room > 0) {
        auto* names = static_cast<char*>(std::malloc(static_cast<std::size_t>(room)));
        room = names == nullptr ? -1 : flistxattr(old_fd, names, static_cast<std::size_t>(room));
        all = room >= 0;
        for (ssize_t at = 0; all && at < room;
             at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
            const char* const attr = names + at;
            const ssize_t size = fgetxattr(old_fd, attr, nullptr, 0);
            void* value = size > 0 ? std::malloc(static_cast<std::size_t>(size)) : nullptr;
            const ssize_t got =
                size <= 0          ? size
                : value == nullptr ? -1
                                   : fgetxattr(old_fd, attr, value, static_cast<std::size_t>(size));
            all = got >= 0 && fsetxattr(r.fd, attr, value, static_cast<std::size_t>(got), 0) == 0;
            std::free(value);
        }
        std::free(names);
    }
    // The attributes chattr sets that a new file can take.
    constexpr int carried = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL | FS_COMPR_FL | FS_NOCOMP_FL |
                            FS_NOCOW_FL | FS_DIRSYNC_FL;
    int flags = 0;
    int fresh = 0;
    if (all && ioctl(old_fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & carried) != 0) {
        if (ioctl(r.fd, FS_IOC_GETFLAGS, &fresh) != 0) {
            fresh = 0;
        }
        fresh |= flags & carried;
        all = ioctl(r.fd, FS_IOC_SETFLAGS, &fresh) == 0;
    }
    return all;
#else
    (void)old_fd;
    return true;
#endif
}

// True when the file a name leads to is still `old`, as it was read.
bool still(const char* name, const input_file& old) noexcept
{
    return look_up(name).unchanged(old);
}

// Copies the complete new file into the old one, in place. With every
// signal blocked, so that only SIGKILL or a crash can cut it short; then
// the complete new file, named beforehand, is still beside the old one.
bool copy_in(replacement* r, replace_error& why) noexcept
{
    char copy[beside_room];
    leftover_name(*r, copy);
    if (r->unnamed ? !link_unnamed(r->fd, copy) : rename(r->temp, copy) != 0) {
        return fail(why, replace_failure::write_failed);
    }
    r->temp[0] = '\0';
    disarm();
    std::memcpy(r->temp, copy, sizeof copy); // removed should nothing be copied yet
    const int dir = open(r->folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)fsync(dir);
    }
    const int to = open(r->target, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (to < 0 || fstat(to, &st) != 0 || !look_up(r->target).unchanged(r->old)) {
        const int code = errno;
        if (to >= 0) {
            (void)close(to);
        }
        if (dir >= 0) {
            (void)close(dir);
        }
        return fail(why, to < 0 ? replace_failure::read_only : replace_failure::changed, code);
    }
    struct stat fresh {};
    bool ok = fstat(r->fd, &fresh) == 0;
    const auto size = static_cast<off_t>(fresh.st_size);
#if defined(__linux__)
    // The room first, so that a full disk or a file-size limit shows before
    // a byte of the old file changes.
    if (ok && size > 0 && fallocate(to, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        ok = false;
    }
#endif
    if (!ok) {
        const int code = errno;
        (void)close(to);
        if (dir >= 0) {
            (void)close(dir);
        }
        return fail(why, replace_failure::write_failed, code);
    }
    static unsigned char block[std::size_t{1} << 20];
    for (off_t at = 0; ok && at < size;) {
        const ssize_t got = pread(r->fd, block, sizeof block, at);
        ok = got > 0;
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t w =
                pwrite(to, block + done, static_cast<std::size_t>(got - done), at + done);
            ok = w > 0 || (w < 0 && errno == EINTR);
            done += w > 0 ? w : 0;
        }
        at += got > 0 ? got : 0;
    }
    ok = ok && ftruncate(to, size) == 0 && fsync(to) == 0;
    const int code = errno;
    ok = close(to) == 0 && ok;
    if (ok) {
        (void)unlink(copy);
        r->temp[0] = '\0';
        if (dir >= 0) {
            (void)fsync(dir);
        }
    }
    if (dir >= 0) {
        (void)close(dir);
    }
    if (!ok) {
        r->temp[0] = '\0'; // the only whole copy now: it stays
        return fail(why, replace_failure::leftover, code);
    }
    return true;
}

// Opens the new file beside the target: unnamed where the system can,
// else named and armed; `mode` as open() takes it, the umask applied.
bool open_temp(replacement* r, mode_t mode) noexcept
{
#if defined(O_TMPFILE)
    r->fd = open(r->folder, O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    r->unnamed = r->fd >= 0;
#endif
    if (r->fd < 0) {
        char pattern[path_room];
        const int n = std::snprintf(pattern, sizeof pattern, "%sXXXXXX", r->prefix);
        if (n > 0 && static_cast<std::size_t>(n) < sizeof pattern) {
            // Named and armed with no signal in between.
            const blocked_signals quiet;
            r->fd = mkostemp(pattern, O_CLOEXEC);
            if (r->fd >= 0) {
                std::memcpy(r->temp, pattern, sizeof r->temp);
                arm(r->temp);
                const mode_t mask = umask(0);
                (void)umask(mask);
                (void)fchmod(r->fd, mode & ~mask);
            }
        }
    }
    return r->fd >= 0;
}

// Gives the new file its name only where the name is still free.
bool publish_new(replacement* r, replace_error& why) noexcept
{
    bool ok = false;
    if (r->unnamed) {
        ok = link_unnamed(r->fd, r->target);
    } else {
#if defined(__linux__)
        ok = renameat2(AT_FDCWD, r->temp, AT_FDCWD, r->target, RENAME_NOREPLACE) == 0;
        if (!ok && (errno == EINVAL || errno == ENOSYS))
#endif
        {
            // Where the file system renames no other way: a second name,
            // which fails on a name that is taken, then the first one gone.
            ok = link(r->temp, r->target) == 0 && unlink(r->temp) == 0;
        }
        if (ok) {
            r->temp[0] = '\0';
            disarm();
        }
    }
    if (!ok) {
        return fail(why, errno == EEXIST ? replace_failure::exists : replace_failure::write_failed);
    }
    return true;
}

// A replacement of `name` begun, with nothing open yet; null, with the
// reason, without memory. `why` says it cannot be created until it is.
replacement* started(const char* name, replace_error& why) noexcept
{
    why = {replace_failure::cannot_create, 0};
    auto* r = static_cast<replacement*>(std::calloc(1, sizeof(replacement)));
    if (r == nullptr) {
        why.code = ENOMEM;
        return nullptr;
    }
    r->fd = -1;
    r->name = name;
    return r;
}

} // namespace

replacement* begin_creation(const char* name, replace_error& why) noexcept
{
    replacement* const r = started(name, why);
    if (r == nullptr) {
        return nullptr;
    }
    r->creating = true;
    struct stat st {};
    if (lstat(name, &st) == 0) {
        why = {replace_failure::exists, EEXIST};
        end(r);
        return nullptr;
    }
    if (errno != ENOENT || !place_new(*r, name) || !open_temp(r, 0666)) {
        why.code = errno;
        end(r);
        return nullptr;
    }
    why = {};
    return r;
}

bool find_leftover(const char* name, char (&beside)[beside_room]) noexcept
{
    replacement r;
    struct stat st {};
    if (!place(r, name)) {
        return false;
    }
    leftover_name(r, beside);
    return lstat(beside, &st) == 0;
}

replacement* begin_replacement(const char* name, const input_file* read, bool sole_writer,
                               std::uint64_t size, replace_error& why, char (&beside)[beside_room],
                               void (*removed_leftover)(const char* name) noexcept) noexcept
{
    beside[0] = '\0';
    replacement* const r = started(name, why);
    if (r == nullptr) {
        return nullptr;
    }
    struct stat st {};
    if (!place(*r, name) || stat(r->target, &st) != 0) {
        why.code = errno;
        end(r);
        return nullptr;
    }
    r->old = look_up(r->target);
    if (read != nullptr && !r->old.unchanged(*read)) {
        why = {replace_failure::changed, 0};
        end(r);
        return nullptr;
    }
    // Write-protected means for everyone, root too. A file system mounted
    // read-only refuses the new file too; only a file of its own marked so
    // is write-protected.
    if ((st.st_mode & 0222) == 0 || (access(r->target, W_OK) != 0 && errno != EROFS)) {
        why = {replace_failure::read_only, (st.st_mode & 0222) == 0 ? 0 : errno};
        end(r);
        return nullptr;
    }
    const int old_fd = open(r->target, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
#if defined(__linux__)
    int flags = 0;
    if (old_fd >= 0 && ioctl(old_fd, FS_IOC_GETFLAGS, &flags) == 0 &&
        (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) {
        why = {replace_failure::read_only, EPERM};
        (void)close(old_fd);
        end(r);
        return nullptr;
    }
#endif
    if (find_leftover(name, beside)) {
        why = {replace_failure::leftover, 0};
        if (old_fd >= 0) {
            (void)close(old_fd);
        }
        end(r);
        return nullptr;
    }
    if (sole_writer) {
        remove_stale(*r, removed_leftover);
    }

    if (!open_temp(r, 0600)) {
        why.code = errno;
        if (old_fd >= 0) {
            (void)close(old_fd);
        }
        end(r);
        return nullptr;
    }
    r->in_place = !carries_everything(*r, old_fd, st);
    if (old_fd >= 0) {
        (void)close(old_fd);
    }
    if (r->in_place) {
        // What the new file could not take must not make it wider open than
        // the old one while it exists.
        (void)fchmod(r->fd, 0600);
    }
#if defined(__linux__)
    // All the space up front: a full disk shows now, not part-way.
    if (size != 0 && fallocate(r->fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
        why = {replace_failure::write_failed, errno};
        end(r);
        return nullptr;
    }
#else
    (void)size;
#endif
    why = {};
    return r;
}

bool write_replacement(replacement* r, const unsigned char* bytes, std::size_t count) noexcept
{
    return write_all(r->fd, bytes, count);
}

bool commit_replacement(replacement* r, replace_error& why) noexcept
{
    why = {};
    if (fsync(r->fd) != 0) {
        fail(why, replace_failure::write_failed);
        end(r);
        return false;
    }
    bool ok = false;
    {
        const blocked_signals quiet;
        // Another program may have put a file of its own in the old one's
        // place, or changed it, or pointed a link elsewhere: then nothing
        // is replaced.
        if (r->creating) {
            ok = publish_new(r, why);
        } else if (!still(r->name, r->old) || !still(r->target, r->old)) {
            fail(why, replace_failure::changed, 0);
        } else if (r->in_place) {
            ok = copy_in(r, why);
        } else if (!r->unnamed || name_it(r)) {
            ok = rename(r->temp, r->target) == 0;
            if (ok) {
                r->temp[0] = '\0'; // it is the file now
                disarm();
            } else {
                fail(why, replace_failure::write_failed);
            }
        } else {
            fail(why, replace_failure::write_failed);
        }
    }
    if (ok && !r->in_place) {
        // The rename (or the new name) itself lasts once the folder is synced.
        const int dir = open(r->folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            (void)fsync(dir);
            (void)close(dir);
        }
    }
    end(r);
    return ok;
}

void abandon_replacement(replacement* r) noexcept
{
    end(r);
}

} // namespace txb_cli
