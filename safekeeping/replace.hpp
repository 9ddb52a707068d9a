// A file's new contents, written beside it and put in its place whole.
//
// The new contents go to a file of their own in the same folder, whose name
// starts with the old file's (".mission.hog.txbhog-..."), so that anything
// left over says whose it is. Only when every byte is written and synced
// does the new file take the old one's place, which stays as it was until
// then, whatever fails. A file reached through a symbolic link is replaced
// at the link's target, and the link stays.
//
// It takes the old file's place in one of two ways:
// - exchanged with it, when the new file can carry exactly what the old one
//   has (attributes.hpp): the file swapped out must be the one that was
//   read, or it is swapped back and nothing is changed;
// - otherwise copied into the old file, which keeps its inode, its links,
//   its owner and its rights: when the owner or group cannot be given (a
//   shared folder, another user's file), when an attribute cannot be made
//   the same, or when the file has more than one name (hard links). The copy
//   is a journal (journal.hpp): once it has begun, any later run finishes
//   it, whichever name it comes by.
//
// The stages of a replacement, and what each leaves should the run stop:
//   writing    new contents, unnamed (O_TMPFILE) or named and removed on
//              any signal that can be caught: nothing
//   named      given a name beside the file, signals held: nothing but, on
//              SIGKILL, a temporary file the next change removes
//   journaled  copying in place, recorded in the old file: the copy, which
//              the next run finishes
//   done       in place: nothing
// On Windows the new file is deleted when its handle closes, unless it was
// put in place. A file that no one may write (no write permission for
// anyone, or Windows' read-only attribute) is never replaced, whoever runs
// the program.
#ifndef TXB_CLI_REPLACE_HPP
#define TXB_CLI_REPLACE_HPP

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "files.hpp"
#include "journal.hpp"

namespace txb_cli {

// The system's own state of a replacement under way.
struct replacement;

enum class replace_failure {
    none,
    read_only,     // the file is write-protected
    cannot_create, // the folder takes no new file (read-only, or no access)
    write_failed,  // writing, syncing or renaming failed (a full disk, say)
    changed,       // another program replaced or changed the file meanwhile
    unfinished,    // the copy in place stopped part way; the next run finishes it
    exists,        // a new file's name was taken meanwhile
    // The file has rights that its change, copied in place, would clear
    // (set-ID bits, a file capability) and this user may not put back:
    // nothing was changed.
    rights_kept_out,
    // The new contents are in, but rights the change cleared could not be
    // put back.
    rights_lost,
    // Another run kept the file locked while it was to be finished or put
    // in place: nothing was changed.
    busy,
};

struct replace_error {
    replace_failure what = replace_failure::none;
    int code = 0; // the system's reason, where it gave one (last_error())
};

// Whether `tail`, what follows the prefix of a temporary name beside a file
// (".mission.hog.txbhog-"), is one of this program's own temporary files:
// a process number and a count, or mkstemp's six letters and digits, never
// "new" (the complete new file, which may be the only whole copy) and never
// a dot, so that the temporary files of another file whose name starts as
// this one's does (".mission.hog.txbhog-x.txbhog-...") never match.
template <class Char> constexpr bool is_temporary_tail(const Char* tail) noexcept
{
    if (tail[0] == 'n' && tail[1] == 'e' && tail[2] == 'w' && tail[3] == 0) {
        return false;
    }
    std::size_t n = 0;
    for (; tail[n] != 0; ++n) {
        const Char c = tail[n];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              c == '-')) {
            return false;
        }
    }
    return n > 0;
}

// The longest name a folder's entry may have, in the system's characters
// (bytes, or UTF-16 units on Windows).
constexpr std::size_t longest_file_name = 255;

// The name every temporary file beside `base`, a file's name, starts with:
// ".BASE.txbhog-", where BASE is the whole name or, where that would leave
// too little room for what follows (23 characters), its start and "~" and a
// hash of the whole (FNV-1a over its characters), so that two names cut
// alike stay apart. Into `to` (`room` characters with the NUL); its length,
// or 0 where it does not fit.
template <class Char>
constexpr std::size_t temporary_prefix(const Char* base, Char* to, std::size_t room) noexcept
{
    constexpr std::size_t longest_base = longest_file_name - 32;
    constexpr std::size_t hash_digits = 16;
    constexpr const char* tail = ".txbhog-";
    std::size_t length = 0;
    while (base[length] != 0) {
        ++length;
    }
    const bool cut = length > longest_base;
    const std::size_t kept = cut ? longest_base - hash_digits - 1 : length;
    std::size_t n = 0;
    const auto put = [&](Char c) {
        if (n + 1 < room) {
            to[n] = c;
        }
        ++n;
    };
    put('.');
    for (std::size_t i = 0; i < kept; ++i) {
        put(base[i]);
    }
    if (cut) {
        std::uint64_t hash = 0xcbf29ce484222325U;
        for (std::size_t i = 0; i < length; ++i) {
            hash = (hash ^ static_cast<std::make_unsigned_t<Char>>(base[i])) * 0x100000001b3U;
        }
        put('~');
        for (std::size_t d = hash_digits; d > 0; --d) {
            put(static_cast<Char>("0123456789abcdef"[(hash >> (4 * (d - 1))) & 0xFU]));
        }
    }
    for (const char* t = tail; *t != 0; ++t) {
        put(static_cast<Char>(*t));
    }
    if (n >= room) {
        return 0;
    }
    to[n] = 0;
    return n;
}

// What a replacement says it did on the way, for the program to tell.
struct replace_notices {
    // A temporary file of a stopped run, removed.
    void (*removed)(const char* name) noexcept = nullptr;
    // A copy in place that a stopped run began, finished first.
    void (*finished)(const char* name) noexcept = nullptr;
    // The copy it was finished from, which stays: `code` is the system's
    // reason it could not be removed, or 0 where it belongs to another file.
    void (*left)(const char* copy, int code) noexcept = nullptr;
};

// Starts new contents of `name`, an existing file, of `size` bytes (set
// aside on the disk up front where the system can, so that a full disk
// shows at once). `read` is the file as the caller read it, still open and
// locked, or null: the file must still be that file when the new contents
// take its place, and what it carries is taken from that descriptor. The
// caller that passes `read` has finished any copy in place the file holds;
// otherwise it is finished here. `sole_writer`: the caller holds the file's
// exclusive lock, so that any temporary file of its own beside it is a
// stopped run's, and is removed. Null when it cannot start, with the reason
// in `why`.
replacement* begin_replacement(const char* name, const input_file* read, bool sole_writer,
                               std::uint64_t size, replace_error& why,
                               const replace_notices& notices) noexcept;

// Starts a new file `name`, where nothing has that name: written beside
// it as a replacement is, and given the name when committed only if the
// name is still free (else `exists`); an existing name is refused at once.
// Its rights are a new file's (0666 less the umask).
replacement* begin_creation(const char* name, replace_error& why) noexcept;

// Appends `count` bytes; false when the write fails.
bool write_replacement(replacement* r, const unsigned char* bytes, std::size_t count) noexcept;

// Puts the new contents in place, and ends the replacement. False when it
// fails, with the reason in `why`: the old file is as it was, and the new
// contents are gone; or, with `unfinished`, a copy in place stopped part
// way, and the old file's record of it leads the next run to finish it.
// The old file may still be open, and locked, for reading (on Windows,
// shared for deletion, as open_locked opens it).
bool commit_replacement(replacement* r, replace_error& why) noexcept;

// Drops the new contents, and ends the replacement.
void abandon_replacement(replacement* r) noexcept;

} // namespace txb_cli

#endif // TXB_CLI_REPLACE_HPP
