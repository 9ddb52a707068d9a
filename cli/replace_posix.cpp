// Replacing a file on POSIX systems: a new file in the same folder, synced,
// then renamed over the old one. On Linux the new file is opened unnamed
// (O_TMPFILE) and given a name only once it is whole, just before the
// rename; where the file system refuses that, it is a named file from the
// start, removed on every signal that can be caught.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

struct replacement {
    int fd = -1;
    bool unnamed = false;        // opened with O_TMPFILE: no name yet
    char target[path_room] = {}; // the file replaced, links followed
    char folder[path_room] = {};
    char temp[path_room] = {}; // the new file's name, once it has one
};

namespace {

// The signals that end a program unless caught, which the named new file
// must not outlive.
constexpr int fatal_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGXFSZ,
                                 SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF};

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
        struct sigaction old {};
        // A signal the caller chose to ignore stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
            (void)sigaction(sig, &sa, nullptr);
        }
    }
}

void disarm() noexcept
{
    doomed_set = 0;
}

// Blocks every signal that can be blocked while the new file is named and
// renamed, so that none arrives between the two; they are delivered once
// the old mask is back.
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
            return false;
        }
        bytes += w;
        count -= static_cast<std::size_t>(w);
    }
    return true;
}

// `folder`/`.base.txbhog-XXXXXX` into `to`, for mkstemp: hidden, and named
// after the file it replaces.
bool temp_pattern(const replacement& r, char* to) noexcept
{
    const char* base = std::strrchr(r.target, '/');
    base = base == nullptr ? r.target : base + 1;
    const int n = std::snprintf(to, path_room, "%s/.%s.txbhog-XXXXXX", r.folder, base);
    return n > 0 && static_cast<std::size_t>(n) < path_room;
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

// Gives the unnamed new file a name in its folder, for the rename.
bool name_it(replacement* r) noexcept
{
    char proc[64];
    (void)std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", r->fd);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const int n = std::snprintf(r->temp, path_room, "%s/.txbhog-%ld-%u", r->folder,
                                    static_cast<long>(getpid()), attempt);
        if (n <= 0 || static_cast<std::size_t>(n) >= path_room) {
            break;
        }
        // Through /proc, or where it is not mounted, the file itself
        // (which takes a privilege).
        if (linkat(AT_FDCWD, proc, AT_FDCWD, r->temp, AT_SYMLINK_FOLLOW) == 0 ||
            (errno == ENOENT && linkat(r->fd, "", AT_FDCWD, r->temp, AT_EMPTY_PATH) == 0)) {
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    r->temp[0] = '\0';
    return false;
}

} // namespace

replacement* begin_replacement(const char* name, std::uint64_t size, replace_failure& why) noexcept
{
    why = replace_failure::cannot_create;
    auto* r = static_cast<replacement*>(std::calloc(1, sizeof(replacement)));
    if (r == nullptr) {
        return nullptr;
    }
    r->fd = -1;
    struct stat st {};
    if (realpath(name, r->target) == nullptr || stat(r->target, &st) != 0) {
        end(r);
        return nullptr;
    }
    // A file system mounted read-only refuses the new file too; only a
    // file of its own marked so is write-protected.
    if (access(r->target, W_OK) != 0 && errno != EROFS) {
        why = replace_failure::read_only;
        end(r);
        return nullptr;
    }
    std::memcpy(r->folder, r->target, sizeof r->folder);
    char* slash = std::strrchr(r->folder, '/');
    if (slash == r->folder) {
        slash[1] = '\0'; // the root folder
    } else if (slash != nullptr) {
        *slash = '\0';
    }

#if defined(O_TMPFILE)
    r->fd = open(r->folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    r->unnamed = r->fd >= 0;
#endif
    if (r->fd < 0) {
        char pattern[path_room];
        if (temp_pattern(*r, pattern)) {
            // Named and armed with no signal in between.
            const blocked_signals quiet;
            r->fd = mkostemp(pattern, O_CLOEXEC);
            if (r->fd >= 0) {
                std::memcpy(r->temp, pattern, sizeof r->temp);
                arm(r->temp);
            }
        }
    }
    if (r->fd < 0) {
        end(r);
        return nullptr;
    }
    // The old file's owner where this user may give it, and its mode.
    (void)fchown(r->fd, st.st_uid, st.st_gid);
    if (fchmod(r->fd, st.st_mode & 07777) != 0) {
        why = replace_failure::write_failed;
        end(r);
        return nullptr;
    }
#if defined(__linux__)
    // All the space up front: a full disk shows now, not part-way.
    if (size != 0 && fallocate(r->fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
        why = replace_failure::write_failed;
        end(r);
        return nullptr;
    }
#else
    (void)size;
#endif
    why = replace_failure::none;
    return r;
}

bool write_replacement(replacement* r, const unsigned char* bytes, std::size_t count) noexcept
{
    return write_all(r->fd, bytes, count);
}

bool commit_replacement(replacement* r) noexcept
{
    if (fsync(r->fd) != 0) {
        end(r);
        return false;
    }
    bool ok = false;
    {
        const blocked_signals quiet;
        if (!r->unnamed || name_it(r)) {
            const int fd = r->fd;
            r->fd = -1;
            ok = close(fd) == 0 && rename(r->temp, r->target) == 0;
            if (ok) {
                r->temp[0] = '\0'; // it is the file now
                disarm();
            }
        }
    }
    if (ok) {
        // The rename itself lasts once the folder is synced.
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
