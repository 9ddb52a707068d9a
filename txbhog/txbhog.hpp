// txbhog: the entries of a HOG archive out, and in again. What the commands
// share: the archive and its index, messages, exit statuses.
#ifndef TXB_TXBHOG_HPP
#define TXB_TXBHOG_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <txb/hog.hpp>

#include "files.hpp"

namespace txbhog {

// Exit statuses: the converters' table, and one of the program's own.
enum status : int {
    status_ok = 0,
    status_usage = 1,       // wrong arguments, or a name no entry can have
    status_cannot_open = 2, // a file can't be opened, or the entry isn't there
    status_io_failed = 3,   // a read or a write failed
    status_damaged = 4,     // a damaged archive, or a file of another kind
};

// Messages go to standard error, every one, so that what `list` prints and
// what `extract` writes to a pipe stay clean: "<words> (<name>)".
void say(const char* words, const char* name) noexcept;
// The same with a number amid the words: "<before><n><after> (<name>)".
void say_number(const char* before, std::uint64_t n, const char* after, const char* name) noexcept;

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

// Opens `name` and reads its index. Returns status_ok, or reports why the
// archive can't be read at all (it can't be opened, isn't a regular file,
// is of another kind, or the index couldn't be read) and returns the
// status; a damaged archive opens, with `status` telling the damage.
int open_archive(archive& a, const char* name) noexcept;
void close_archive(archive& a) noexcept;

// Reports where and why the archive is damaged, or of what kind it is.
void report_damage(const archive& a) noexcept;

// The first entry called `name` (whatever the case), or `a.count`; says
// so on standard error when the archive holds the name more than once.
std::size_t find_entry(const archive& a, const char* name) noexcept;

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
