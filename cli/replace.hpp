// A file's new contents, written beside it and put in its place whole.
//
// The new contents go to a file of their own in the same folder. Only when
// every byte is written, the file synced and closed, is it renamed over the
// old one, which stays as it was until then, whatever fails. On any
// failure, and on every signal that can be caught, the new file is
// removed; on Linux it has no name until it is whole, so not even SIGKILL
// leaves it behind. A file reached through a symbolic link is replaced at
// the link's target, and the link stays. The new file keeps the old one's
// permissions (on POSIX systems its mode, and its owner where it may).
#ifndef TXB_CLI_REPLACE_HPP
#define TXB_CLI_REPLACE_HPP

#include <cstddef>
#include <cstdint>

namespace txb_cli {

// The system's own state of a replacement under way.
struct replacement;

enum class replace_failure {
    none,
    read_only,     // the file is write-protected
    cannot_create, // the folder takes no new file (read-only, or no access)
    write_failed,  // writing, syncing or renaming failed (a full disk, say)
};

// Starts new contents of `name`, an existing file, of `size` bytes (set
// aside on the disk up front where the system can, so that a full disk
// shows at once). Null when it cannot, with the reason in `why`.
replacement* begin_replacement(const char* name, std::uint64_t size, replace_failure& why) noexcept;

// Appends `count` bytes; false when the write fails.
bool write_replacement(replacement* r, const unsigned char* bytes, std::size_t count) noexcept;

// Puts the new contents in place, and ends the replacement. False when it
// fails: the old file is as it was, and the new contents are gone. The old
// file must not be open then (Windows renames nothing over an open file).
bool commit_replacement(replacement* r) noexcept;

// Drops the new contents, and ends the replacement.
void abandon_replacement(replacement* r) noexcept;

} // namespace txb_cli

#endif // TXB_CLI_REPLACE_HPP
