// A copy into a file in place, kept as a journal that any later run finishes.
//
// Where a new file cannot simply be renamed over the old one (it has other
// names, or rights a new file cannot be given), its new contents are copied
// into it. The copy goes in three steps, each synced before the next:
//   1. the whole new contents, in a file of their own beside it (the copy);
//   2. a record appended to the old file, past both its own end and the new
//      contents' end, naming the copy and the new size: from here the change
//      is made, whatever stops the run;
//   3. the new contents written over the old, their first bytes last (they
//      are zeros until then, so that no other program reads a half-written
//      file as whole), the record marked "copied", the copy removed, and
//      the file cut to its new size, which takes the record away with it.
// The record sits in the file itself, so a run that reaches the file by any
// of its names finds it; it is found by its last bytes, which only it ends
// with. A run that finds it finishes the copy before anything else (or,
// where it may not write the file, reads the copy instead).
#ifndef TXB_CLI_JOURNAL_HPP
#define TXB_CLI_JOURNAL_HPP

#include <cstddef>
#include <cstdint>

#include "files.hpp"

namespace txb_cli {

// Room for the name of a file beside another.
constexpr std::size_t beside_room = 4096 + 64;

// A copy into a file that a run began and did not finish.
struct pending_copy {
    char copy[beside_room] = {}; // the whole new contents, as a full path
    std::uint64_t size = 0;      // how long they are
    std::uint64_t record_at = 0; // where the record starts in the file
    std::uint64_t state_at = 0;  // where its "copied" mark is
    bool copied = false;         // every byte is in: only the cut to `size` is left
    // An earlier version's copy, ".NAME.txbhog-new" beside the file, which
    // kept no record: whole, and to be copied in.
    bool earlier = false;
};

// The record for a copy from `copy` of `size` bytes into `to`; its length,
// or 0 where `room` is too small. `state_offset` is where, from the record's
// start, the "copied" mark is.
std::size_t make_journal_record(const char* copy, std::uint64_t size, unsigned char* to,
                                std::size_t room, std::size_t& state_offset) noexcept;
constexpr std::size_t journal_record_room = beside_room + 256;
// The mark written at `state_offset` once every byte is in.
constexpr unsigned char journal_copied = 'T';

// Whether `f`, opened as `name`, is part way through a copy: then `p` says
// from where and how far it got.
bool find_pending_copy(const char* name, const input_file& f, pending_copy& p) noexcept;

// Finishes the copy into `f`, the file `name` leads to, which the caller has
// locked against other runs: the file gets the new contents, the copy is
// removed, and the record goes. False, with the system's reason in `code`,
// when it cannot (the file may not be written, say); the file is then no
// worse than it was, and the copy stays.
bool finish_pending_copy(const char* name, const input_file& f, const pending_copy& p,
                         int& code) noexcept;

// Finishes a copy in place that the file `name` holds, for a caller that
// holds no lock on it (an output): true where it holds none, or it is
// finished (`finished` is then called with the name); false, with the
// system's reason in `code`, where it cannot be.
bool settle_pending_copy(const char* name, void (*finished)(const char* name) noexcept,
                         int& code) noexcept;

// The name an earlier version gave the whole new contents beside `name`,
// and whether a file has it. Defined per system.
bool find_earlier_copy(const char* name, char (&beside)[beside_room]) noexcept;

#if !defined(_WIN32)
// Writes all `count` bytes at `at` of `fd`: false when it can't, with errno
// saying why.
bool pwrite_all(int fd, const unsigned char* bytes, std::size_t count, std::uint64_t at) noexcept;

// Copies the new contents, whole and synced in `from` (named `copy`, in
// `folder`), into `to`, the old file, `old_size` bytes long, as the journal
// above says. 0 once done, with the copy removed; else the system's reason,
// and `touched` tells whether the old file's bytes had begun to change: if
// not, the old file is as it was (the copy is the caller's to remove); if
// so, the record names the copy, which stays for the next run to finish.
int copy_in_place(int to, std::uint64_t old_size, int from, const char* copy, const char* folder,
                  bool& touched) noexcept;
#endif

} // namespace txb_cli

#endif // TXB_CLI_JOURNAL_HPP
