// A copy into a file in place, kept as a journal that a later run finishes.
//
// Where a new file cannot simply be renamed over the old one (it has other
// names, or rights a new file cannot be given), its new contents are copied
// into it. The copy goes in steps, each synced before the next:
//   1. the whole new contents, in a file of their own beside it (the copy),
//      named ".NAME.txbhog-copy.NONCE" and ending in a trailer that holds
//      the nonce, the contents' size and checksum, the birth of the file
//      they are for and the mode and capability to set again there;
//   2. the record's header, past both the old file's end and the new
//      contents' end: from here a record cut short (a power cut, a kill
//      between the pages of a write) is known by it, and the file is read
//      up to its old end;
//   3. the rest of the record, ending in a footer with a checksum of the
//      whole: from here the change is made, whatever stops the run;
//   4. the new contents written over the old, their first bytes last (they
//      are zeros until then, so that no other program reads a half-written
//      file as whole), the record marked "copied", the file cut to its new
//      size, which takes the record away with it, the capability and the
//      set-ID bits that the writes and the cut cleared set again, and only
//      then the copy removed: a run stopped before that finds the copy,
//      which no record names, and sets them from its trailer.
// The record sits in the file itself, so a run that reaches the file by any
// of its names finds it. Nothing in it is taken on trust: a record is acted
// on only where its checksums hold, a copy is used only where its name,
// nonce, size and checksum are the record's, and either is removed only
// where both are bound to the files they were made in (their inode and
// birth), under the file's exclusive lock. A file that merely ends in
// such bytes (a download, a copy made with cp) is finished from a verified
// copy at most, and its copy left for the file it was made for.
#ifndef TXB_CLI_JOURNAL_HPP
#define TXB_CLI_JOURNAL_HPP

#include <cstddef>
#include <cstdint>

#include "files.hpp"

namespace txb_cli {

// Room for the name of a file beside another.
constexpr std::size_t beside_room = 4096 + 64;
// Room for a file capability (security.capability: struct vfs_cap_data of
// 20 or 24 bytes).
constexpr std::size_t capability_room = 64;

// Which file a record or a copy was made in: its number on its file system
// and the moment it was made, which a file made again under the same
// number does not share (the device is left out: it changes when a disk
// is mounted again).
struct file_birth {
    std::uint64_t inode = 0;
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    std::uint32_t known = 0; // 1 where the system told the moment
    bool operator==(const file_birth&) const = default;
};

// What a file's last bytes say of a copy into it that a run began.
enum class journal_kind {
    none,
    record, // a whole record: the copy is to be finished
    torn,   // only the record's header: the change never began
    legacy, // the text record of version 1.x, before records were bound
};

struct pending_copy {
    journal_kind kind = journal_kind::none;
    char copy[beside_room] = {}; // the copy's name, as the record gives it
    std::uint64_t record_at = 0; // where the record starts in the file
    std::uint64_t old_size = 0;  // the file's size before the change (not legacy)
    std::uint64_t size = 0;      // the new contents' size (not torn)
    std::uint64_t state_at = 0;  // where the "copied" mark is
    bool copied = false;         // every byte is in: only the cut to `size` is left
    std::uint64_t nonce = 0;
    std::uint64_t copy_checksum = 0;
    file_birth file; // the file the record was written into
    file_birth copy_file;
    // The file's mode, set-ID bits and all, for the run that finishes the
    // copy to set again (the writes clear them), with `recorded_mode`; 0
    // where there is none to set.
    std::uint32_t mode = 0;
    // The file's capability (security.capability), which any write drops,
    // for a run as root to set again; none where `capability_size` is 0.
    std::uint32_t capability_size = 0;
    unsigned char capability[capability_room] = {};
};
constexpr std::uint32_t recorded_mode = 0x10000;

// ---- The formats (journal_record.cpp) ------------------------------------

// The header, the footer and the copy's trailer are of fixed sizes; a
// record starts at a multiple of `record_alignment`, so that its header
// never straddles a disk sector or a page.
constexpr std::size_t record_header_size = 256;
constexpr std::size_t record_footer_size = 32;
constexpr std::size_t record_alignment = 256;
constexpr std::size_t copy_trailer_size = 136;
constexpr std::size_t journal_record_room = record_header_size + beside_room + record_footer_size;
// How far from a file's end a record's header can lie.
constexpr std::size_t journal_tail_room =
    (journal_record_room + record_alignment - 1) / record_alignment * record_alignment;

// The marks at `state_at`: while copying, and once every byte is in.
constexpr unsigned char journal_copying = 'C';
constexpr unsigned char journal_copied = 'T';

// Where a record starts for a file of `old_size` bytes getting `new_size`.
std::uint64_t record_place(std::uint64_t old_size, std::uint64_t new_size) noexcept;

// The record `p` describes (its `copy`, sizes, nonce, births, checksum and
// `record_at`) into `to`; its length, or 0 where `room` is too small.
std::size_t make_journal_record(const pending_copy& p, unsigned char* to,
                                std::size_t room) noexcept;

// The one check every record goes through, the writer's own included:
// `tail`, the last `count` bytes of a file of `file_size` bytes, read for
// a record. Sets `p` (its kind `none` where there is none) from a whole
// record, a header alone (torn) or an earlier version's text record, each
// only where its checksums and places hold.
void check_journal(const unsigned char* tail, std::size_t count, std::uint64_t file_size,
                   pending_copy& p) noexcept;

// The copy's trailer for `p`, into `to` (copy_trailer_size bytes).
void make_copy_trailer(const pending_copy& p, unsigned char* to) noexcept;
// Whether `trailer` is a copy's for `p` (nonce, size, checksum); and what
// any copy's trailer holds: its nonce, the birth of the file the copy was
// made for (in `file`), and the mode and capability to set again there.
bool check_copy_trailer(const unsigned char* trailer, const pending_copy& p) noexcept;
bool read_copy_trailer(const unsigned char* trailer, pending_copy& t) noexcept;

// The name a copy takes: "copy." and the nonce in 16 hex digits, after the
// prefix every temporary file beside the file has (replace.hpp). The sweep
// of temporary files never takes it.
constexpr std::size_t copy_tail_length = 5 + 16;
void copy_tail(std::uint64_t nonce, char (&to)[copy_tail_length + 1]) noexcept;
// The last part of `path`, after its folder.
const char* last_part(const char* path) noexcept;
// Whether the last part of `path` is such a name for `nonce`.
bool is_copy_name(const char* path, std::uint64_t nonce) noexcept;

// ---- Finding and finishing (journal.cpp, journal_posix.cpp) ---------------

// Whether `f`, opened as `name`, holds a record of a copy into it: then `p`
// says which. Nothing beside the file is looked at.
bool find_pending_copy(const input_file& f, pending_copy& p) noexcept;

// Whether `f` begins with the zeros a copy in place writes first.
bool copy_begun(const input_file& f) noexcept;

// A copy found for a record: open, its bytes verified against the record.
struct found_copy {
    input_file file;
    char name[beside_room] = {};
    bool bound = false; // its birth is the record's: it may be removed
};

// Looks for the copy `p` names: at its recorded path, else beside `name`
// (the folder moved), and opens it only where it has a copy's name for the
// record's nonce and is no link; true where its trailer and every byte's
// checksum are the record's. The caller closes `c.file.stream`.
bool find_verified_copy(const char* name, const pending_copy& p, found_copy& c) noexcept;

// An earlier version's record (journal_kind::legacy) is finished only from
// a copy that `whole` says is a whole file of the recorded size.
using whole_check = bool (*)(std::FILE* f, std::uint64_t size) noexcept;

// What finishing a copy came to.
struct finish_result {
    bool done = false; // the file is whole: new, or cut back to its old end
    bool cut = false;  // the change had never begun: cut back to `cut_to`
    std::uint64_t cut_to = 0;
    int code = 0; // where not done: the system's reason (0: no copy that verifies)
    // The copy, where it stays: `left_code` says why (0: it belongs to the
    // file the record was written into, and this is another).
    char left[beside_room] = {};
    int left_code = 0;
};

// Finishes the copy into `f`, the file `name` leads to, which the caller
// has locked exclusively: the file gets the new contents (or, where the
// change never began, its old end back), the record goes, and the copy
// goes where it is bound to this file. `whole` is null where legacy
// records are not to be finished (an output). Where it cannot, the file is
// no worse than it was.
finish_result finish_pending_copy(const char* name, const input_file& f, const pending_copy& p,
                                  whole_check whole) noexcept;

struct replace_notices;

// What a file with a record holds, and so how a run that does not finish
// it reads it, and what a run that does finishes it to.
struct reading_around {
    enum kind {
        from_copy, // `copy`, up to `size`: the whole new contents
        old_end,   // the file up to `size`: the change never began
        new_end,   // the file up to `size`: every new byte is in
        cannot,    // the new bytes began to go in, and no copy verifies
        as_is,     // an earlier version's record that can't be believed: the whole file
    };
    kind how = cannot;
    std::uint64_t size = 0;
    found_copy copy; // open for from_copy: the caller closes it
};
reading_around read_around(const char* name, const input_file& f, const pending_copy& p,
                           whole_check whole) noexcept;

// Finishes a copy in place that the file `name` holds, for a caller that
// has not opened it (an output), under the file's own exclusive lock,
// waited for up to `settle_wait_seconds`: true where it holds none or it is
// finished (`notices.finished` is then called with the name); false, with
// the system's reason in `code`, where it cannot be.
constexpr unsigned settle_wait_seconds = 30;
bool settle_pending_copy(const char* name, const replace_notices& notices, int& code) noexcept;

// The system's code for a lock another run holds.
int lock_busy_code() noexcept;

// Ends the copies in the folder of `name`, beside it or beside another of
// the file's names there, that runs stopped before their record was whole,
// or once the file was whole again, made for the file open as `f`,
// which the caller has locked exclusively and which holds no record: the
// capability and set-ID bits the copy's trailer holds set again where the
// run's writes cleared them (set_rights_again), and the copy removed
// (`removed` is told each one). True where it set any. Nothing where the
// system copies nothing in place.
bool settle_orphan_copies(const char* name, std::FILE* f,
                          void (*removed)(const char* name) noexcept) noexcept;

#if defined(_WIN32)
constexpr bool is_windows_build = true;
#else
constexpr bool is_windows_build = false;
#endif

// A file of a copy's name opened for reading, where it is no link: the
// stream is null otherwise. Defined per system.
input_file open_copy_candidate(const char* path) noexcept;

// The last part of `path` beside `name`, as a path: into `to`; false where
// it does not fit.
bool beside_name(const char* name, const char* path, char (&to)[beside_room]) noexcept;

// The prefix of every temporary file beside `name` (replace.hpp), as a
// path beside it; false where it does not fit.
bool own_temporary_prefix(const char* name, char (&to)[beside_room]) noexcept;

// The birth of the file open as `f`; false where the system can't tell.
bool birth_of(std::FILE* f, file_birth& b) noexcept;

// The name Windows gives the whole new contents beside `name`, where it
// could not put them in place, and whether a file has it. Defined per
// system.
bool find_kept_aside(const char* name, char (&beside)[beside_room]) noexcept;
// Gives `kept`, such a file, the name `name`, only where `name` leads to no
// file: false with last_error() where it can't.
bool adopt_kept_aside(const char* kept, const char* name) noexcept;

#if !defined(_WIN32)
// Writes all `count` bytes at `at` of `fd`: false when it can't, with errno
// saying why.
bool pwrite_all(int fd, const unsigned char* bytes, std::size_t count, std::uint64_t at) noexcept;

// A random value for a record and its copy.
std::uint64_t fresh_nonce() noexcept;
// The birth of the file open as `fd`; false where the system can't tell.
bool birth_of_descriptor(int fd, file_birth& b) noexcept;

// Readies `from`, the whole new contents (`size` bytes), as the copy for a
// copy in place into `to`: `p` gets its nonce, sizes, births and checksum
// (`*sum` where it was taken as the contents were written, else read here),
// keeping the mode and capability the caller gave it, and the trailer is
// written after the contents and synced. 0 or the system's reason.
int ready_copy(int from, std::uint64_t size, int to, std::uint64_t old_size,
               const std::uint64_t* sum, pending_copy& p) noexcept;

// Copies the new contents, whole and synced in `from` (named `readied.copy`, in
// `folder`, `readied` by ready_copy), into `to`, the old file, as the journal
// above says. 0 once every byte is in and the record cut away: the caller
// then sets again what the writes cleared, and only then removes the copy
// (remove_done_copy). Else the system's reason, and `touched` tells
// whether the old file's bytes had begun to change: if not, the old file
// is as it was (the copy is the caller's to remove); if so, the record
// names the copy, which stays for the next run to finish.
int copy_in_place(int to, int from, const pending_copy& readied, const char* folder,
                  bool& touched) noexcept;

// Removes `copy`, a copy in place's copy whose work is done, and makes its
// going last: 0 or the system's reason.
int remove_done_copy(const char* copy) noexcept;

// Sets again on `fd` what a copy in place cleared, as `p` (a record, or a
// copy's trailer) holds it: the capability, only as root and only where
// the file has none now; the set-ID bits of the mode, only where this user
// may (the owner, or root) and where the file's mode is the recorded one
// but for those bits (nobody changed it since), through put_back. True
// where it set any, or tried to.
bool set_rights_again(int fd, const pending_copy& p) noexcept;
#endif

} // namespace txb_cli

#endif // TXB_CLI_JOURNAL_HPP
