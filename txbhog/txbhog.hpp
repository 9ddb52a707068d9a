// txbhog: the entries of a HOG archive out, and in again. What the commands
// share: the archive and its index, messages, exit statuses.
#ifndef TXB_TXBHOG_HPP
#define TXB_TXBHOG_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <txb/hog.hpp>

#include "files.hpp"
#include "tool.hpp"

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
// The same with a number amid the words: "<before><n><after> (<name>)".
void say_number(const char* before, std::uint64_t n, const char* after, const char* name) noexcept;
// A name as `say` shows it, on standard error.
void print_shown(std::string_view name) noexcept;

// An archive opened for reading, and its index as far as it could be read.
struct archive {
    const char* name = nullptr; // as typed
    txb_cli::input_file file;
    hog_reader reader;
    hog_entry* entries = nullptr; // in archive order, from malloc
    std::size_t count = 0;
    hog_status status = hog_status::ok; // why the index ends early, if it does
    hog_entry damaged;                  // the header it ends on, as far as read
};

// Opens `name`, locks it (shared to read it, exclusive to change it) and
// reads its index. Returns status_ok, or reports why the archive can't be
// read at all (it can't be opened, isn't a regular file, is of another
// kind, or the index couldn't be read) and returns the status; a damaged
// archive opens, with `status` telling the damage.
int open_archive(archive& a, const char* name, txb_cli::lock_kind lock) noexcept;
void close_archive(archive& a) noexcept;

// Reports where and why the archive is damaged, or of what kind it is.
void report_damage(const archive& a) noexcept;

// The first entry called `typed` (whatever the case, by hog_typed_name),
// or `a.count`; says so on standard error when the archive holds the name
// more than once.
std::size_t find_entry(const archive& a, const char* typed) noexcept;

// The commands. Each takes the arguments after the command's name, whose
// number `main` has checked, and returns the exit status.
int list(char** args) noexcept;
int extract(char** args) noexcept;
int unbrief(char** args) noexcept;
int put(char** args) noexcept;
int enbrief(char** args) noexcept;
int remove(char** args) noexcept;

} // namespace txbhog

#endif // TXB_TXBHOG_HPP
