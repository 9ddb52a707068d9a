// A copy in place kept as a journal, on POSIX systems: made, and finished
// by a later run that finds it bound to the file it is in.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/random.h>
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "attributes.hpp"
#include "checksum.hpp"
#include "journal.hpp"
#include "replace.hpp"
#include "signals.hpp"

namespace txb_cli {

bool pwrite_all(int fd, const unsigned char* bytes, std::size_t count, std::uint64_t at) noexcept
{
    while (count > 0) {
        const ssize_t w = pwrite(fd, bytes, count, static_cast<off_t>(at));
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
        at += static_cast<std::uint64_t>(w);
        count -= static_cast<std::size_t>(w);
    }
    return true;
}

namespace {

// How many of the new contents' first bytes are zeros until the end.
constexpr std::uint64_t first_bytes = 16;

// Bytes [begin, end) of `from` into the same place in `to`.
bool copy_range(int from, int to, std::uint64_t begin, std::uint64_t end) noexcept
{
    static unsigned char block[std::size_t{1} << 20];
    while (begin < end) {
        const std::uint64_t want = end - begin < sizeof block ? end - begin : sizeof block;
        const ssize_t got =
            pread(from, block, static_cast<std::size_t>(want), static_cast<off_t>(begin));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got == 0) {
                errno = EIO; // the copy is shorter than it was
            }
            return false;
        }
        if (!pwrite_all(to, block, static_cast<std::size_t>(got), begin)) {
            return false;
        }
        begin += static_cast<std::uint64_t>(got);
    }
    return true;
}

// The end of a copy whose every byte is in `to`, synced: marked so, and the
// file cut to its size, which removes the record. The mark comes first, so
// that a run stopped before the cut still knows that only the cut is left.
// The copy stays until what the writes cleared is set again (its trailer
// holds the mode, for a run stopped before that).
bool end_copy(int to, const pending_copy& p) noexcept
{
    if (!p.copied && (!pwrite_all(to, &journal_copied, 1, p.state_at) || fsync(to) != 0)) {
        return false;
    }
    return ftruncate(to, static_cast<off_t>(p.size)) == 0 && fsync(to) == 0;
}

// The copy's end, once the file is whole: removed where it is bound to this
// file, else left and said.
void end_of_copy(const char* copy, bool remove, finish_result& r) noexcept
{
    if (copy == nullptr) {
        return;
    }
    const int code = remove ? remove_done_copy(copy) : 0;
    if (!remove || (code != 0 && code != ENOENT)) {
        std::memcpy(r.left, copy, std::strlen(copy) + 1);
        r.left_code = code;
    }
}

// The whole new contents from `from` into `to`: the first bytes zeros
// until every other byte is in, and synced.
bool copy_contents(int from, int to, std::uint64_t size) noexcept
{
    static const unsigned char zeros[first_bytes] = {};
    const std::uint64_t head = size < first_bytes ? size : first_bytes;
    return pwrite_all(to, zeros, static_cast<std::size_t>(head), 0) &&
           copy_range(from, to, head, size) && copy_range(from, to, 0, head) && fsync(to) == 0;
}

bool cut_back(int to, std::uint64_t size) noexcept
{
    return ftruncate(to, static_cast<off_t>(size)) == 0 && fsync(to) == 0;
}

} // namespace

std::uint64_t fresh_nonce() noexcept
{
    std::uint64_t n = 0;
#if defined(__linux__)
    if (getrandom(&n, sizeof n, 0) == static_cast<ssize_t>(sizeof n) && n != 0) {
        return n;
    }
#endif
    if (const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC); fd >= 0) {
        const ssize_t got = read(fd, &n, sizeof n);
        (void)close(fd);
        if (got == static_cast<ssize_t>(sizeof n) && n != 0) {
            return n;
        }
    }
    // No source of randomness: the moment, the process and a place in
    // memory, which still differ between any two runs on one machine.
    timespec t{};
    (void)clock_gettime(CLOCK_REALTIME, &t);
    std::uint64_t mix =
        static_cast<std::uint64_t>(t.tv_sec) * 1000000007U ^ static_cast<std::uint64_t>(t.tv_nsec) ^
        static_cast<std::uint64_t>(getpid()) << 40U ^ reinterpret_cast<std::uintptr_t>(&mix);
    mix = checksum_of(reinterpret_cast<const unsigned char*>(&mix), sizeof mix);
    return mix == 0 ? 1 : mix;
}

bool birth_of_descriptor(int fd, file_birth& b) noexcept
{
    b = {};
#if defined(__linux__) && defined(STATX_BTIME)
    struct statx sx {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) == 0 &&
        (sx.stx_mask & STATX_INO) != 0) {
        b.inode = sx.stx_ino;
        if ((sx.stx_mask & STATX_BTIME) != 0) {
            b.seconds = sx.stx_btime.tv_sec;
            b.nanoseconds = sx.stx_btime.tv_nsec;
            b.known = 1;
        }
        return true;
    }
#endif
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return false;
    }
    b.inode = static_cast<std::uint64_t>(st.st_ino);
#if defined(__APPLE__) || defined(__FreeBSD__) || defined(__NetBSD__)
    b.seconds = st.st_birthtimespec.tv_sec;
    b.nanoseconds = static_cast<std::uint32_t>(st.st_birthtimespec.tv_nsec);
    b.known = 1;
#endif
    return true;
}

bool birth_of(std::FILE* f, file_birth& b) noexcept
{
    return f != nullptr && birth_of_descriptor(fileno(f), b);
}

int lock_busy_code() noexcept
{
    return EWOULDBLOCK;
}

input_file open_copy_candidate(const char* path) noexcept
{
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    input_file f = describe_descriptor(fd);
    if (!f.regular) {
        (void)close(fd);
        return {};
    }
    f.stream = fdopen(fd, "rb");
    if (f.stream == nullptr) {
        (void)close(fd);
        return {};
    }
    (void)std::setvbuf(f.stream, nullptr, _IONBF, 0);
    return f;
}

int remove_done_copy(const char* copy) noexcept
{
    if (unlink(copy) != 0) {
        return errno;
    }
    (void)sync_folder_of(copy);
    return 0;
}

bool set_rights_again(int fd, const pending_copy& p) noexcept
{
    // What to put back: the capability, as root, where the file has none
    // now; the set-ID bits, as the owner or root, where the mode is the
    // recorded one but for them.
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return false;
    }
    cleared_rights r;
    r.mode = st.st_mode & 07777;
#if defined(__linux__)
    r.capability = p.capability_size > 0 && p.capability_size <= capability_room &&
                   geteuid() == 0 && fgetxattr(fd, "security.capability", nullptr, 0) < 0 &&
                   errno == ENODATA;
    if (r.capability) {
        r.capability_size = p.capability_size;
        std::memcpy(r.capability_value, p.capability, p.capability_size);
    }
#endif
    constexpr mode_t set_id = S_ISUID | S_ISGID;
    const auto wanted = static_cast<mode_t>(p.mode & 07777);
    if ((p.mode & recorded_mode) != 0 && (geteuid() == 0 || geteuid() == st.st_uid) &&
        (r.mode & ~set_id) == (wanted & ~set_id) && (r.mode & ~wanted) == 0) {
        r.mode = wanted;
    }
    const bool any = r.capability || r.mode != (st.st_mode & 07777);
    if (any) {
        (void)put_back(fd, r); // checked: a right that did not take shows as it is
    }
    return any;
}

int ready_copy(int from, std::uint64_t size, int to, std::uint64_t old_size,
               const std::uint64_t* sum, pending_copy& p) noexcept
{
    const pending_copy rights = p;
    p = {};
    p.kind = journal_kind::record;
    p.mode = rights.mode;
    p.capability_size = rights.capability_size;
    std::memcpy(p.capability, rights.capability, sizeof p.capability);
    p.size = size;
    p.old_size = old_size;
    p.record_at = record_place(old_size, size);
    p.nonce = fresh_nonce();
    if (!birth_of_descriptor(to, p.file) || !birth_of_descriptor(from, p.copy_file)) {
        return errno;
    }
    static unsigned char block[std::size_t{1} << 20];
    checksum taken;
    for (std::uint64_t at = sum != nullptr ? size : 0; at < size;) {
        const std::size_t want =
            size - at < sizeof block ? static_cast<std::size_t>(size - at) : sizeof block;
        const ssize_t got = pread(from, block, want, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0 ? EIO : errno;
        }
        taken.add(block, static_cast<std::size_t>(got));
        at += static_cast<std::uint64_t>(got);
    }
    p.copy_checksum = sum != nullptr ? *sum : taken.value();
    unsigned char trailer[copy_trailer_size];
    make_copy_trailer(p, trailer);
    if (!pwrite_all(from, trailer, sizeof trailer, size) || fsync(from) != 0) {
        return errno;
    }
    return 0;
}

int copy_in_place(int to, int from, const pending_copy& readied, const char* folder,
                  bool& touched) noexcept
{
    touched = false;
    pending_copy p = readied;
    static unsigned char record[journal_record_room];
    const std::size_t length = make_journal_record(p, record, sizeof record);
    if (length == 0) {
        return ENAMETOOLONG;
    }
    {
        // The writer's record goes through the readers' check.
        pending_copy back;
        check_journal(record, length, p.record_at + length, back);
        if (back.kind != journal_kind::record || back.nonce != p.nonce ||
            back.state_at != p.record_at + length - record_footer_size) {
            return EINVAL;
        }
        p.state_at = back.state_at;
    }
    // The copy's name lasts before the record names it.
    if (!sync_folder(folder)) {
        return errno;
    }
#if defined(__linux__)
    // The room first, so that a full disk or a file-size limit shows before
    // a byte of the old file changes.
    if (fallocate(to, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(p.record_at + length)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        return errno;
    }
#endif
    // The header, then the rest of the record, past both ends: the old
    // bytes are all as they were until the record is whole and synced, and
    // the change is made from then on. A record cut short is known by its
    // header, synced first, and read around.
    if (!pwrite_all(to, record, record_header_size, p.record_at) || fsync(to) != 0 ||
        !pwrite_all(to, record + record_header_size, length - record_header_size,
                    p.record_at + record_header_size) ||
        fsync(to) != 0) {
        const int code = errno;
        if (!cut_back(to, p.old_size)) {
            touched = true; // the old bytes are whole, but a part of a record may follow them
        }
        return code;
    }
    touched = true;
    if (!copy_contents(from, to, p.size) || !end_copy(to, p)) {
        return errno;
    }
    return 0;
}

finish_result finish_pending_copy(const char* name, const input_file& f, const pending_copy& p,
                                  whole_check whole) noexcept
{
    finish_result r;
    const blocked_signals quiet;
    // Write-protected means for everyone, root too: such a file is read
    // around, and never finished.
    struct stat st {};
    if (stat(name, &st) == 0 && (st.st_mode & 0222) == 0) {
        r.code = EACCES;
        return r;
    }
    if (p.kind == journal_kind::legacy && whole == nullptr) {
        r.code = ENOTSUP;
        return r;
    }
    const int to = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (to < 0 || describe_descriptor(to).id != f.id) {
        r.code = to < 0 ? errno : EAGAIN;
        if (to >= 0) {
            (void)close(to);
        }
        return r;
    }
    file_birth here;
    const bool bound = (p.kind == journal_kind::record || p.kind == journal_kind::torn) &&
                       birth_of_descriptor(to, here) && here == p.file;
    const bool legacy = p.kind == journal_kind::legacy;
    reading_around plan = read_around(name, f, p, whole);
    bool ok = false;
    const char* copy = nullptr; // the copy to end, once the file is whole
    bool remove = false;
    found_copy c;
    errno = 0; // where nothing is tried: no copy that verifies
    switch (plan.how) {
    case reading_around::old_end:
        // The change never began: the old end back, and the record goes
        // with what followed it.
        ok = cut_back(to, plan.size);
        r.cut = true;
        r.cut_to = plan.size;
        break;
    case reading_around::new_end: {
        // Only the cut is left; the copy goes if it is still there and
        // bound (an earlier version's is left to the sweep, as it was).
        if (!legacy && find_verified_copy(name, p, c)) {
            (void)std::fclose(c.file.stream); // only read
            copy = c.name;
            remove = bound && c.bound;
        }
        ok = end_copy(to, p);
        break;
    }
    case reading_around::from_copy: {
        // An earlier version's copy goes only where it is this name's own.
        char own[beside_room];
        const bool legacy_own = legacy && own_temporary_prefix(name, own) &&
                                std::strncmp(plan.copy.name, own, std::strlen(own)) == 0;
        ok = copy_contents(fileno(plan.copy.file.stream), to, p.size) && end_copy(to, p);
        copy = plan.copy.name;
        remove = (bound && plan.copy.bound) || legacy_own;
        break;
    }
    case reading_around::cannot:
    case reading_around::as_is: break;
    }
    r.code = ok ? 0 : errno;
    if (ok && bound) {
        // The capability and set-ID bits that the writes and the cut
        // cleared, from the record of this very file.
        (void)set_rights_again(to, p);
    }
    if (ok) {
        end_of_copy(copy, remove, r);
    }
    if (plan.how == reading_around::from_copy) {
        (void)std::fclose(plan.copy.file.stream); // only read
    }
    if (close(to) != 0 && ok) {
        ok = false;
        r.code = errno;
    }
    r.done = ok;
    if (!ok) {
        r.left[0] = '\0';
    }
    return r;
}

} // namespace txb_cli
