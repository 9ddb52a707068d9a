// What each system gives the replacement's policy (replace.cpp): the steps
// themselves, each done in the system's own way. Not for the programs.
#ifndef TXB_CLI_REPLACE_SYSTEM_HPP
#define TXB_CLI_REPLACE_SYSTEM_HPP

#include <cstdint>

#include "replace.hpp"

namespace txb_cli::system_replace {

// A replacement of `name`, with nothing open yet; null without memory.
replacement* started(const char* name, bool creating) noexcept;
// Ends it, undoing what its stage calls for.
void end(replacement* r) noexcept;
// Whether it makes a new file, rather than replacing one.
bool is_creation(const replacement* r) noexcept;

// The file the name leads to (links followed), its folder and the names
// beside it; for a new file, the folder the name is in.
bool locate(replacement* r) noexcept;
bool locate_new(replacement* r) noexcept;
// Whether something has the name already (a dangling link too).
bool name_taken(const char* name) noexcept;

// What the old file is and carries, from `read` (the caller's open file)
// or else as opened here: `none`, or why not (`changed`: `read` is no
// longer the file the name leads to).
replace_failure read_old(replacement* r, const input_file* read) noexcept;
// Whether no one may write the old file, root too, with the reason.
bool write_protected(const replacement* r, int& code) noexcept;
// Whether the name, and the file it leads to, are still the file read.
bool still_old(const replacement* r) noexcept;
// Locks the old file exclusively, where the caller did not give it locked,
// waiting for up to `wait_seconds`: a copy into it in place is then made,
// from naming its copy to the cut, while no other run can finish or write
// it. False where another run kept it locked.
bool lock_old(replacement* r, unsigned wait_seconds) noexcept;

// Removes the temporary files beside the file that stopped runs left.
void sweep(const replacement* r, void (*removed)(const char* name) noexcept) noexcept;

// The new file beside the old one, and the room for `size` bytes.
bool open_new(replacement* r) noexcept;
bool set_aside(replacement* r, std::uint64_t size) noexcept;
// Its bytes on the disk.
bool sync_new(replacement* r) noexcept;

// Holds every signal off for as long as it lives, where there are any.
struct held_signals;
held_signals* hold_signals() noexcept;
void release_signals(held_signals* held) noexcept;

// Puts the new file in place: a new file under a free name only, or in the
// old one's place.
bool publish(replacement* r, replace_error& why) noexcept;
bool put_in_place(replacement* r, replace_error& why) noexcept;

} // namespace txb_cli::system_replace

#endif // TXB_CLI_REPLACE_SYSTEM_HPP
