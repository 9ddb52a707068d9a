// Replacing a file on POSIX systems: a new file in the same folder, synced,
// then exchanged with the old one, or copied into it where the exchange
// would lose something the old file carries. On Linux the new file is opened
// unnamed (O_TMPFILE) and given a name only once it is whole, just before
// the exchange; where the file system refuses that, it is a named file from
// the start, removed on every signal that can be caught.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <type_traits>

#include "attributes.hpp"
#include "checksum.hpp"
#include "replace.hpp"
#include "replace_system.hpp"
#include "signals.hpp"

namespace txb_cli {

// Room for a folder's path, a slash and a temporary file's name.
constexpr std::size_t path_room = PATH_MAX + 64;
static_assert(beside_room >= path_room);

// Where a replacement is, and so what is left to undo should it stop.
enum class stage {
    writing,   // the new file, unnamed or named and armed: removed on failure
    named,     // named beside the old file, signals held: removed on failure
    journaled, // being copied into the old file, which records it: stays
    done,      // in place
};

struct replacement {
    stage at = stage::writing;
    int fd = -1;                 // the new contents
    std::uint64_t written = 0;   // how many bytes of them
    int old_fd = -1;             // the old file as read: the caller's, or opened here
    bool own_old_fd = false;     // opened here, and closed here
    bool unnamed = false;        // opened with O_TMPFILE: no name yet
    bool creating = false;       // a new file, which takes only a free name
    const char* name = nullptr;  // as the caller gave it
    input_file old;              // the old file as it was when the change began
    struct stat old_status {};   // the same, as fstat gave it
    char target[path_room] = {}; // the file replaced, links followed
    char folder[path_room] = {};
    char prefix[path_room] = {}; // `folder`/.base.txbhog-, which every temporary name starts with
    char temp[path_room] = {};   // the new file's name, once it has one
    // The checksum of the new contents, taken as they are written where the
    // change will likely be a copy in place (which records it), so that the
    // copy is not read again for it; other changes do without.
    bool summing = false;
    checksum sum;
};

namespace {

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
    static_assert(NAME_MAX >= longest_file_name);
    const int n = std::snprintf(r.prefix, path_room, "%s/", r.folder);
    return n > 0 && static_cast<std::size_t>(n) < path_room &&
           temporary_prefix(base, r.prefix + n, path_room - 32 - static_cast<std::size_t>(n)) != 0;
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

// Whether the file at `path` is the copy of a copy in place into the file
// born `here`, made by a run stopped before its record was whole or once
// the file was whole again: its trailer says so, and the file, whose own
// record was finished before, names no copy. `t` gets what the trailer
// holds.
bool is_orphan_copy(const char* path, const file_birth& here, pending_copy& t) noexcept
{
    const input_file f = open_copy_candidate(path);
    if (f.stream == nullptr) {
        return false;
    }
    unsigned char trailer[copy_trailer_size];
    const bool orphan = f.size >= copy_trailer_size &&
                        read_at(f.stream, f.size - copy_trailer_size, trailer, sizeof trailer) &&
                        read_copy_trailer(trailer, t) && t.file == here &&
                        is_copy_name(path, t.nonce);
    (void)std::fclose(f.stream); // only read
    return orphan;
}

// Calls `each` with the full path of every file beside `r`'s whose name has
// its prefix (".base.txbhog-") and then `tail`'s start, and with what
// follows the prefix; with `any_name`, the prefix of any file's name beside
// it (a dot, a name, ".txbhog-"). False where the folder can't be read.
template <class Each>
bool each_beside(const replacement& r, const char* tail, bool any_name, Each each) noexcept
{
    DIR* const dir = opendir(r.folder);
    if (dir == nullptr) {
        return false;
    }
    const char* const start = std::strrchr(r.prefix, '/') + 1;
    const std::size_t length = std::strlen(start);
    const std::size_t tail_length = std::strlen(tail);
    constexpr char mark[] = ".txbhog-";
    while (const dirent* e = readdir(dir)) {
        const char* after = nullptr;
        if (!any_name) {
            after = std::strncmp(e->d_name, start, length) == 0 ? e->d_name + length : nullptr;
        } else if (e->d_name[0] == '.') {
            after = std::strstr(e->d_name + 1, mark);
            after = after != nullptr ? after + sizeof mark - 1 : nullptr;
        }
        if (after != nullptr && std::strncmp(after, tail, tail_length) == 0) {
            char path[path_room];
            const int n = std::snprintf(path, sizeof path, "%s/%s", r.folder, e->d_name);
            if (n > 0 && static_cast<std::size_t>(n) < sizeof path) {
                each(path, after);
            }
        }
    }
    (void)closedir(dir);
    return true;
}

// Removes the temporary files of runs that were stopped (never the
// complete new file, which may be the only whole copy).
void remove_stale(const replacement& r, void (*removed)(const char* name) noexcept) noexcept
{
    (void)each_beside(r, "", false, [&](const char* path, const char* tail) {
        if (is_temporary_tail(tail) && unlink(path) == 0 && removed != nullptr) {
            removed(path);
        }
    });
}

// Ends the replacement, undoing what its stage calls for.
void end(replacement* r) noexcept
{
    if (r->fd >= 0) {
        (void)close(r->fd);
    }
    if (r->own_old_fd && r->old_fd >= 0) {
        (void)close(r->old_fd);
    }
    if ((r->at == stage::writing || r->at == stage::named) && r->temp[0] != '\0') {
        (void)unlink(r->temp);
    }
    disarm();
    static_assert(std::is_trivially_destructible_v<replacement>);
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

// A name for the new file beside the old one: the one it has, or one given.
bool named(replacement* r) noexcept
{
    if (r->unnamed && !name_it(r)) {
        return false;
    }
    r->unnamed = false; // named now, as a file opened with a name is
    r->at = stage::named;
    return true;
}

// True when the file a name leads to is still `old`, as it was read.
bool still(const char* name, const input_file& old) noexcept
{
    return look_up(name).unchanged(old);
}

// The new file, named, takes the old one's name, and the old one its: then
// the file swapped out must be the one that was read, or they are swapped
// back. Where the file system cannot exchange, a rename right after the
// checks.
bool exchange(replacement* r, replace_error& why) noexcept
{
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    if (renameat2(AT_FDCWD, r->temp, AT_FDCWD, r->target, RENAME_EXCHANGE) == 0) {
        const input_file out = look_up(r->temp);
        if (!(out.identified && out.id == r->old.id && out.size == r->old.size &&
              out.modified == r->old.modified)) {
            const bool back =
                renameat2(AT_FDCWD, r->temp, AT_FDCWD, r->target, RENAME_EXCHANGE) == 0;
            // Swapped back, the new file goes as ever; else the other
            // program's file keeps the name beside, and is not removed.
            if (!back) {
                r->at = stage::done;
            }
            return fail(why, replace_failure::changed, 0);
        }
        (void)unlink(r->temp); // the old file, under the new one's name now
        r->at = stage::done;
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return fail(why, replace_failure::write_failed);
    }
#endif
    if (rename(r->temp, r->target) != 0) {
        return fail(why, replace_failure::write_failed);
    }
    r->at = stage::done;
    return true;
}

// Gives the new file, readied as the copy of a copy in place, the copy's
// name beside the old file (which the sweep never takes).
bool name_copy(replacement* r, std::uint64_t nonce) noexcept
{
    char tail[copy_tail_length + 1];
    copy_tail(nonce, tail);
    char name[path_room];
    const int n = std::snprintf(name, sizeof name, "%s%s", r->prefix, tail);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof name) {
        errno = ENAMETOOLONG;
        return false;
    }
    if (r->unnamed) {
        if (!link_unnamed(r->fd, name)) {
            return false;
        }
    } else if (link(r->temp, name) != 0 || unlink(r->temp) != 0) {
        return false;
    }
    std::memcpy(r->temp, name, static_cast<std::size_t>(n) + 1);
    r->unnamed = false;
    r->at = stage::named;
    return true;
}

// The new contents copied into the old file, which keeps its inode, as a
// journal that a later run finishes.
bool copy_in(replacement* r, replace_error& why) noexcept
{
    // What the writes will clear, and who may set it again: refused before
    // a byte changes where this user may not.
    const cleared_rights keep = rights_a_write_clears(r->old_fd, r->old_status);
    const bool clears = (keep.mode & (S_ISUID | S_ISGID)) != 0 || keep.capability;
    if (clears && !may_put_back(keep, r->old_status)) {
        return fail(why, replace_failure::rights_kept_out, 0);
    }
    carry_rights(r->fd, r->old_fd, r->old_status);
    disarm(); // signals are held until the copy ends
    const int to = open(r->target, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (to < 0 || !describe_descriptor(to).unchanged(r->old)) {
        const int code = errno;
        if (to >= 0) {
            (void)close(to);
        }
        return fail(why, to < 0 ? replace_failure::read_only : replace_failure::changed,
                    to < 0 ? code : 0);
    }
    // The copy is a new file of the folder's, whatever project the old
    // file's may be.
    take_folder_project(r->fd, r->folder);
    // What the writes clear, for a run that finishes the copy or finds it
    // stopped once the file was whole: the mode, set-ID bits and all, and
    // the capability.
    pending_copy p;
    if ((keep.mode & (S_ISUID | S_ISGID)) != 0) {
        p.mode = keep.mode | recorded_mode;
    }
    if (keep.capability && keep.capability_size <= capability_room) {
        p.capability_size = static_cast<std::uint32_t>(keep.capability_size);
        std::memcpy(p.capability, keep.capability_value, keep.capability_size);
    }
    const std::uint64_t sum = r->sum.value();
    int code = ready_copy(r->fd, r->written, to, r->old.size, r->summing ? &sum : nullptr, p);
    if (code == 0 && !name_copy(r, p.nonce)) {
        code = errno;
    }
    if (code != 0) {
        (void)close(to);
        return fail(why, replace_failure::write_failed, code);
    }
    std::memcpy(p.copy, r->temp, std::strlen(r->temp) + 1);
    bool touched = false;
    code = copy_in_place(to, r->fd, p, r->folder, touched);
    // After the last write and the cut, which cleared them; and where the
    // copy stopped before a byte changed, after the room and the record's
    // writes, which may have.
    const bool put = !clears || (code != 0 && touched) || put_back(to, keep);
    const int lost = put ? 0 : errno;
    if (code == 0) {
        // Only now: a run stopped before this finds the copy, and sets the
        // bits from its trailer.
        (void)remove_done_copy(r->temp);
        r->at = stage::done;
        if (!put) {
            (void)close(to);
            return fail(why, replace_failure::rights_lost, lost);
        }
    }
    if (close(to) != 0 && code == 0) {
        code = errno;
        touched = true;
    }
    if (code == 0) {
        r->at = stage::done;
        return true;
    }
    if (touched) {
        r->at = stage::journaled; // the copy stays, for the next run
        return fail(why, replace_failure::unfinished, code);
    }
    return fail(why, replace_failure::write_failed, code);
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

} // namespace

bool find_kept_aside(const char* name, char (&beside)[beside_room]) noexcept
{
    replacement r;
    struct stat st {};
    if (!place(r, name) && !place_new(r, name)) {
        return false;
    }
    const int n = std::snprintf(beside, sizeof beside, "%snew", r.prefix);
    return n > 0 && static_cast<std::size_t>(n) < sizeof beside && lstat(beside, &st) == 0 &&
           S_ISREG(st.st_mode);
}

bool adopt_kept_aside(const char* kept, const char* name) noexcept
{
    // A second name, which fails on a name that is taken, then the first
    // one gone.
    if (link(kept, name) != 0) {
        return false;
    }
    (void)unlink(kept);
    (void)sync_folder_of(name);
    return true;
}

bool settle_orphan_copies(const char* name, std::FILE* f,
                          void (*removed)(const char* name) noexcept) noexcept
{
    replacement r;
    file_birth here;
    if (f == nullptr || !place(r, name) || !birth_of_descriptor(fileno(f), here)) {
        return false;
    }
    bool set = false;
    // Beside any name of the folder: the file may have other names there,
    // and a copy made beside one of them is this file's all the same.
    (void)each_beside(r, "copy.", true, [&](const char* path, const char* /*tail*/) {
        static pending_copy t; // large, and one sweep at a time
        if (is_orphan_copy(path, here, t)) {
            // A run stopped once the file was whole, before it set again
            // what its writes had cleared; or before its record was whole,
            // after the room set aside for it cleared them.
            set = set_rights_again(fileno(f), t) || set;
            if (unlink(path) == 0 && removed != nullptr) {
                removed(path);
            }
        }
    });
    return set;
}

bool write_replacement(replacement* r, const unsigned char* bytes, std::size_t count) noexcept
{
    if (!pwrite_all(r->fd, bytes, count, r->written)) {
        return false;
    }
    if (r->summing) {
        r->sum.add(bytes, count);
    }
    r->written += count;
    return true;
}

namespace system_replace {

replacement* started(const char* name, bool creating) noexcept
{
    auto* const r = static_cast<replacement*>(std::malloc(sizeof(replacement)));
    if (r == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    // Its members' own first values (the checksum's lanes among them), not
    // zeros: malloc's bytes make an object of a type this plain.
    static_assert(std::is_trivially_copyable_v<replacement>);
    *r = replacement{};
    r->fd = -1;
    r->old_fd = -1;
    r->name = name;
    r->creating = creating;
    return r;
}

void end(replacement* r) noexcept
{
    txb_cli::end(r);
}

bool is_creation(const replacement* r) noexcept
{
    return r->creating;
}

bool locate(replacement* r) noexcept
{
    return place(*r, r->name);
}

bool locate_new(replacement* r) noexcept
{
    return place_new(*r, r->name);
}

bool name_taken(const char* name) noexcept
{
    struct stat st {};
    return lstat(name, &st) == 0 || errno != ENOENT;
}

replace_failure read_old(replacement* r, const input_file* read) noexcept
{
    // What the old file is and carries comes from the descriptor read.
    if (read != nullptr && read->stream != nullptr) {
        r->old_fd = fileno(read->stream);
    } else {
        r->old_fd = open(r->target, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        r->own_old_fd = true;
    }
    if (r->old_fd < 0 || fstat(r->old_fd, &r->old_status) != 0) {
        return replace_failure::cannot_create;
    }
    r->old = describe_descriptor(r->old_fd);
    return (read != nullptr && !r->old.unchanged(*read)) || !still(r->target, r->old)
               ? replace_failure::changed
               : replace_failure::none;
}

bool write_protected(const replacement* r, int& code) noexcept
{
    // Write-protected means for everyone, root too. A file system mounted
    // read-only refuses the new file too; only a file of its own marked so
    // is write-protected.
    code = 0;
    if ((r->old_status.st_mode & 0222) == 0) {
        return true;
    }
    if (access(r->target, W_OK) != 0 && errno != EROFS) {
        code = errno;
        return true;
    }
#if defined(__linux__)
    if (int flags = 0; ioctl(r->old_fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                       (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) {
        code = EPERM;
        return true;
    }
#endif
    return false;
}

bool still_old(const replacement* r) noexcept
{
    return still(r->name, r->old) && still(r->target, r->old);
}

bool lock_old(replacement* r, unsigned wait_seconds) noexcept
{
    if (!r->own_old_fd) {
        return true; // the caller holds the file's lock
    }
    const std::time_t start = std::time(nullptr);
    while (flock(r->old_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == ENOLCK || errno == EOPNOTSUPP) {
            return true; // no locks here: the checks before the change still hold
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            std::time(nullptr) - start >= static_cast<std::time_t>(wait_seconds)) {
            return false;
        }
        const timespec step{0, 20'000'000};
        (void)nanosleep(&step, nullptr);
    }
    return true; // until the old file's descriptor closes, as the replacement ends
}

void sweep(const replacement* r, void (*removed)(const char* name) noexcept) noexcept
{
    remove_stale(*r, removed);
}

bool open_new(replacement* r) noexcept
{
    // A new file's rights are 0666 less the umask; a replacement's stay
    // its owner's alone until it is given the old file's.
    if (!open_temp(r, r->creating ? 0666 : 0600)) {
        return false;
    }
    if (!r->creating) {
        carry_early(r->fd, r->old_fd);
        r->summing = r->old_status.st_nlink > 1 || r->old_status.st_uid != geteuid();
    }
    return true;
}

bool set_aside(replacement* r, std::uint64_t size) noexcept
{
#if defined(__linux__)
    // All the space up front: a full disk shows now, not part-way.
    return size == 0 || fallocate(r->fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0 ||
           (errno != ENOSPC && errno != EDQUOT && errno != EFBIG);
#else
    (void)r;
    (void)size;
    return true;
#endif
}

bool sync_new(replacement* r) noexcept
{
    return fsync(r->fd) == 0;
}

struct held_signals {
    sigset_t old;
};

held_signals* hold_signals() noexcept
{
    static held_signals held{}; // one replacement at a time
    block_every_signal(held.old);
    return &held;
}

void release_signals(held_signals* held) noexcept
{
    restore_signals(held->old);
}

bool publish(replacement* r, replace_error& why) noexcept
{
    if (!publish_new(r, why)) {
        return false;
    }
    r->at = stage::done;
    (void)sync_folder(r->folder);
    return true;
}

bool put_in_place(replacement* r, replace_error& why) noexcept
{
    bool ok = false;
    if (!carry_exactly(r->fd, r->old_fd, r->old_status)) {
        ok = copy_in(r, why);
    } else if (fsync(r->fd) != 0) {
        fail(why, replace_failure::write_failed);
    } else if (!named(r) || !exchange(r, why)) {
        if (why.what == replace_failure::none) {
            fail(why, replace_failure::write_failed);
        }
        if (why.what == replace_failure::write_failed && why.code == EXDEV) {
            // The folder keeps a file of the old one's project from taking
            // a name there (an XFS or ext4 project that the folder passes
            // on): copied in place, the old file keeps its own.
            ok = copy_in(r, why);
        }
    } else {
        ok = true;
    }
    if (ok) {
        // The new name itself lasts once the folder is synced.
        (void)sync_folder(r->folder);
    }
    return ok;
}

} // namespace system_replace

} // namespace txb_cli
