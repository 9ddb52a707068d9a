// txbhog: the entries of a HOG archive out, and in again. What the commands
// share: the archive and its index, messages, exit statuses.
#ifndef TXB_TXBHOG_HPP
#define TXB_TXBHOG_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <txb/hog.hpp>
#include <txb/txb.hpp>

#include "files.hpp"
#include "tool.hpp"
#include "unpacked_names.hpp"

namespace txbhog {

using txb_cli::status_cannot_open;
using txb_cli::status_damaged;
using txb_cli::status_io_failed;
using txb_cli::status_ok;
using txb_cli::status_usage;

// How long a change waits for another run to finish with the archive.
constexpr unsigned lock_wait_seconds = 120;

// Messages go to standard error, every one, so that what `list` prints and
// what `extract` writes to a pipe stay clean: "<words> (<name>)", the name
// with every byte that would not show written by its code (\xNN).
void say(const char* words, const char* name) noexcept;
// The same, ended by the system's reason for the failure, `code` (from
// txb_cli::last_error()): ": <reason>"; none when `code` is 0.
void say_why(const char* words, const char* name, int code) noexcept;
// "Not NOUN but a FIFO (a named pipe) (NAME)", or a socket or a device; "Not
// NOUN (NAME)" where it is none of them.
void say_not_a(const char* noun, txb_cli::special_file kind, const char* name) noexcept;
// The same with a number amid the words: "<before><n><after> (<name>)".
void say_number(const char* before, std::uint64_t n, const char* after, const char* name) noexcept;
// A name as `say` shows it, on standard error.
void print_shown(std::string_view name) noexcept;

// Where messages go: standard error, or nowhere once keep_messages_out_of
// found that standard error is the very file `name` (an archive, an input
// or an output given as `2>> file`), which a message would damage; the exit
// status still tells.
std::FILE* messages() noexcept;
void keep_messages_out_of(const char* name) noexcept;

// What a stopped run left, said: a temporary file removed (beside the
// archive, or beside an output); a copy in place
// finished (of the archive, or of an output); one that can't be finished
// (before a change, or as a change ends); one read around, from its copy;
// a record of a change never begun, cut away or read around; a copy left
// for the file it was made for; a new archive kept beside, put in place or
// left; and a file system that keeps no locks.
void say_removed(const char* name) noexcept;
void say_output_removed(const char* name) noexcept;
void say_finished(const char* name) noexcept;
void say_output_finished(const char* name) noexcept;
void say_cannot_finish(const char* name, int code) noexcept;
void say_unfinished(const char* name, int code) noexcept;
void say_output_unfinished(const char* name, int code) noexcept;
void say_reading_copy(const char* name, const char* copy) noexcept;
void say_cut(const char* name, std::uint64_t bytes) noexcept;
void say_cannot_believe(const char* name) noexcept;
void say_reading_old_end(const char* name, std::uint64_t bytes) noexcept;
void say_copy_left(const char* copy, int code) noexcept;
void say_adopted(const char* name) noexcept;
void say_kept_aside_left(const char* kept) noexcept;
void say_unlocked(const char* name) noexcept;
// Another run kept the archive, or an output, locked past the wait.
void say_gave_up(const char* name, bool output) noexcept;

// A file read through a hog_reader, with why its read failed, kept there.
struct read_source {
    std::FILE* file = nullptr;
    txb_cli::read_failure why;
};
bool read_source_at(void* source, std::uint64_t offset, unsigned char* to,
                    std::size_t count) noexcept;
// "<words> (<name>): <reason>", the reason the read's own, or that the
// file ended early.
void say_cannot_read(const char* words, const char* name,
                     const txb_cli::read_failure& why) noexcept;

// An archive opened for reading, and its index as far as it could be read.
struct archive {
    const char* name = nullptr; // as typed
    txb_cli::input_file file;
    read_source source; // what `reader` reads through
    hog_reader reader;
    hog_entry* entries = nullptr; // in archive order, from malloc
    std::size_t count = 0;
    hog_status status = hog_status::ok; // why the index ends early, if it does
    hog_entry damaged;                  // the header it ends on, as far as read
    bool unlocked = false;              // its file system keeps no locks
};

// Opens `name`, locks it (shared to read it, exclusive to change it) and
// reads its index. Returns status_ok, or reports why the archive can't be
// read at all (it can't be opened, isn't a regular file, is of another
// kind, or the index couldn't be read) and returns the status; a damaged
// archive opens, with `status` telling the damage. A copy in place that a
// stopped run began is finished first; where this run may not finish it (it
// only reads, and may not write), the whole new archive is read instead.
int open_archive(archive& a, const char* name, txb_cli::lock_kind lock) noexcept;
void close_archive(archive& a) noexcept;
// Lets go of the archive's file, and with it the lock, once its index is
// read: before anything is printed to what may be a pipe into a pager,
// which no change should wait on.
void let_go(archive& a) noexcept;

// Reports where and why the archive is damaged, or of what kind it is.
void report_damage(const archive& a) noexcept;

// The first entry called `typed` (whatever the case, by hog_typed_name),
// or `a.count`; says so on standard error when the archive holds the name
// more than once.
std::size_t find_entry(const archive& a, const char* typed) noexcept;

// Says why `typed` is not a name an entry can have, by the rule it breaks
// (edit_plan's judge_name, the one the page's Add is judged by too), naming
// `shown`; false where it is one.
bool refuse_name(const char* shown, std::string_view typed) noexcept;
// The bytes that `typed` stands for as a new entry's name into `bytes`,
// and how many; hog_no_name, said, where it is no name an entry can have.
std::size_t new_entry_name(const char* typed, char (&bytes)[hog_name_field_size]) noexcept;

// Says, after `not_done`, that the text `name` holds characters that no
// byte can hold, and each kind of them that `r` met.
void refuse_characters(const txb_text_reader& r, const char* name, const char* not_done) noexcept;

// ---- The list of an unpacked archive ---------------------------------------
//
// `unpack` writes every entry to a file of its own and, beside them, a list
// named `list_file_name`: a line per entry, in the archive's order, holding
// the entry's file, and, after a tab, its name field as stored where the
// file's name does not tell it (bytes after the NUL, or a file named apart
// because the entry's name cannot be a file's); `new` reads it back. The
// first line, which starts with "#", says so.

// The names and the list lines themselves: "unpacked_names.hpp".

// `folder`/`file`, from malloc; null without memory.
char* path_in(const char* folder, const char* file) noexcept;

bool write_list_line(std::FILE* to, const unpacked& u,
                     const unsigned char (&field)[hog_name_field_size]) noexcept;

struct list_line {
    const char* file = nullptr; // within the line read
    bool has_field = false;
    unsigned char field[hog_name_field_size] = {};
    bool plain_text = false; // marked as a .txb or .ctb entry that held plain text
};
// Reads a line of the list in place (ends cut off); false where its field
// is not one.
bool read_list_line(char* line, list_line& l) noexcept;

// The archive's warnings, said after `before`: names held twice, names the
// game will not find, more entries than it loads.
void warn_of_names(const hog_entry* entries, std::size_t count, const char* archive_name,
                   const char* before) noexcept;
// "Warning: the archive [now] holds N entries, and the original game loads
// no more than 250 (archive)": put's, new's and the archive's own warning.
void say_past_limit(std::size_t count, const char* archive_name, bool now) noexcept;
// "Warning: not a DOS 8.3 name, so the original game will not find the
// entry (name)".
void warn_not_dos(const char* name) noexcept;

// The bytes of an output, a block at a time: `next` points `bytes` at the
// next `n` of them (n = 0 at the end), and returns false where its read
// failed.
struct output_feed {
    bool (*next)(void* context, const unsigned char*& bytes, std::size_t& n) noexcept;
    void* context;
};
// Writes the output `out_name` ("-" for standard output), `there` being
// what look_up found at that name, whole: a regular file there already is
// replaced as the archive is, and stays as it was on any failure. Returns
// status_ok, or says why the output was not written and returns the
// status; where the feed's read failed, it says nothing, sets `read_failed`
// and returns status_io_failed, for the caller who knows what was read.
int write_output(const char* out_name, const txb_cli::input_file& there, std::uint64_t size_hint,
                 output_feed feed, bool& read_failed) noexcept;

// The commands. Each takes the arguments after the command's name, whose
// number `main` has checked, and returns the exit status.
int list(char** args) noexcept;
int extract(char** args) noexcept;
int unbrief(char** args) noexcept;
int put(char** args) noexcept;
int enbrief(char** args) noexcept;
int remove(char** args) noexcept;
int rename(char** args) noexcept;
int make(char** args, int count) noexcept; // new, whose sources vary in number
int unpack(char** args) noexcept;
int check(char** args, int count) noexcept; // check, of one mission file or more
int encode(char** args) noexcept;
int decode(char** args) noexcept;

// What check returns where a mission file has problems (warnings alone
// leave status_ok).
constexpr int status_findings = 1;

// Checks the mission file `name` against its archive; prints the findings
// and returns check's status. With `say_clean`, a mission with no problem
// is said on standard output, with what was checked.
int check_mission(const char* name, bool say_clean) noexcept;

} // namespace txbhog

#endif // TXB_TXBHOG_HPP
