// A copy in place kept as a journal, on POSIX systems: made, and finished
// by whichever run finds it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "journal.hpp"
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

void sync_folder_of(const char* path) noexcept
{
    char folder[beside_room];
    const char* slash = std::strrchr(path, '/');
    const std::size_t n = slash == nullptr ? 0
                          : slash == path  ? 1
                                           : static_cast<std::size_t>(slash - path);
    if (n == 0 || n >= sizeof folder) {
        return;
    }
    std::memcpy(folder, path, n);
    folder[n] = '\0';
    const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)fsync(dir);
        (void)close(dir);
    }
}

// The end of a copy whose every byte is in `to`, synced: marked so, the copy
// removed, and the file cut to its size, which removes the record. The mark
// comes first, so that a run stopped after the copy is gone still knows
// that only the cut is left; the cut comes last, so that the record is there
// for as long as anything is left to do.
bool end_copy(int to, const pending_copy& p) noexcept
{
    if (!p.copied) {
        if (!pwrite_all(to, &journal_copied, 1, p.state_at) || fsync(to) != 0) {
            return false;
        }
        if (unlink(p.copy) != 0 && errno != ENOENT) {
            return false;
        }
        sync_folder_of(p.copy);
    } else if (unlink(p.copy) == 0) {
        sync_folder_of(p.copy); // stopped after the cut, before the copy went
    }
    return ftruncate(to, static_cast<off_t>(p.size)) == 0 && fsync(to) == 0;
}

} // namespace

int copy_in_place(int to, std::uint64_t old_size, int from, const char* copy, const char* folder,
                  bool& touched) noexcept
{
    touched = false;
    struct stat st {};
    if (fstat(from, &st) != 0) {
        return errno;
    }
    pending_copy p;
    p.size = static_cast<std::uint64_t>(st.st_size);
    p.record_at = old_size > p.size ? old_size : p.size;
    static unsigned char record[journal_record_room];
    std::size_t state_offset = 0;
    const std::size_t length =
        make_journal_record(copy, p.size, record, sizeof record, state_offset);
    if (length == 0) {
        return ENAMETOOLONG;
    }
    p.state_at = p.record_at + state_offset;
    std::memcpy(p.copy, copy, std::strlen(copy) + 1);
    // The copy's name lasts before the record names it.
    const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool named = dir >= 0 && fsync(dir) == 0;
    const int named_error = errno;
    if (dir >= 0) {
        (void)close(dir);
    }
    if (!named) {
        return named_error;
    }
#if defined(__linux__)
    // The room first, so that a full disk or a file-size limit shows before
    // a byte of the old file changes.
    if (fallocate(to, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(p.record_at + length)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        return errno;
    }
#endif
    // The record past both ends: the old bytes are all as they were until
    // it is whole and synced, and the change is made from then on.
    if (!pwrite_all(to, record, length, p.record_at) || fsync(to) != 0) {
        const int code = errno;
        if (ftruncate(to, static_cast<off_t>(old_size)) != 0 || fsync(to) != 0) {
            touched = true; // the old bytes are whole, but a part of a record may follow them
        }
        return code;
    }
    touched = true;
    static const unsigned char zeros[first_bytes] = {};
    const std::uint64_t head = p.size < first_bytes ? p.size : first_bytes;
    if (!pwrite_all(to, zeros, static_cast<std::size_t>(head), 0) ||
        !copy_range(from, to, head, p.size) || !copy_range(from, to, 0, head) || fsync(to) != 0 ||
        !end_copy(to, p)) {
        return errno;
    }
    return 0;
}

bool finish_pending_copy(const char* name, const input_file& f, const pending_copy& p,
                         int& code) noexcept
{
    code = 0;
    const blocked_signals quiet;
    // Write-protected means for everyone, root too: such a file is read
    // around, from the copy, and never finished.
    struct stat st {};
    if (stat(name, &st) == 0 && (st.st_mode & 0222) == 0) {
        code = EACCES;
        return false;
    }
    const int to = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (to < 0 || describe_descriptor(to).id != f.id) {
        code = to < 0 ? errno : EAGAIN;
        if (to >= 0) {
            (void)close(to);
        }
        return false;
    }
    bool ok = true;
    if (p.earlier || !p.copied) {
        const int from = open(p.copy, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        const input_file copy = from < 0 ? input_file{} : describe_descriptor(from);
        const std::uint64_t size = p.earlier ? copy.size : p.size;
        ok = from >= 0 && copy.regular && copy.size == size && copy_range(from, to, 0, size) &&
             fsync(to) == 0;
        if (!ok && from >= 0 && (!copy.regular || copy.size != size)) {
            errno = EIO; // not the whole new contents
        }
        code = errno;
        if (from >= 0) {
            (void)close(from);
        }
        if (ok && p.earlier) {
            // An earlier version's copy, which kept no record.
            ok = ftruncate(to, static_cast<off_t>(size)) == 0 && fsync(to) == 0 &&
                 (unlink(p.copy) == 0 || errno == ENOENT);
            sync_folder_of(p.copy);
            code = errno;
        }
    }
    if (ok && !p.earlier) {
        ok = end_copy(to, p);
        code = errno;
    }
    if (close(to) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok) {
        code = 0;
    }
    return ok;
}

} // namespace txb_cli
