// What a file carries besides its bytes, given to the new file that takes
// its place: exactly, or, for a copy kept aside, as far as it can be and
// never wider.
#ifndef TXB_CLI_ATTRIBUTES_HPP
#define TXB_CLI_ATTRIBUTES_HPP

#include <sys/stat.h>

#include <cstddef>

#include "journal.hpp"

namespace txb_cli {

// Makes `to`, a new file whose bytes are all written, carry exactly what
// `from` (the old file, whose status is `st`) carries: its owner and group,
// its extended attributes, the access control list among them, and none
// that `from` lacks (a folder's default list is inherited by a new file);
// on Linux its file attributes (chattr) and project ID; last its mode, the
// set-ID bits included, which a write would clear. False when any of it
// cannot be made the same, or `from` has more than one name: then the old
// file must keep its inode, and take the new bytes in place.
bool carry_exactly(int to, int from, const struct stat& st) noexcept;

// The file attributes that are best set while `to` is still empty (copy on
// write, compression): as `from` has them, where `to` can take them. What
// could not be set shows when carry_exactly checks.
void carry_early(int to, int from) noexcept;

// Gives `to`, which holds new contents while they are copied into `from`,
// the old file's rights as far as this user can give them and never wider,
// so that whoever may write the old file may finish the copy: the owner
// and group where they can be given, else no rights for the group; the
// access control list only with the group; no set-ID bits; and for its
// owner at least reading and writing, since its owner is writing it.
void carry_rights(int to, int from, const struct stat& st) noexcept;

// Gives `to`, a new file in `folder` that is to take a name there, the
// folder's project ID where the folder passes its own on (XFS, ext4: a
// folder that does refuses a name to a file of another project).
void take_folder_project(int to, const char* folder) noexcept;

// What the system clears when a process without the privilege writes or
// cuts a file: its set-ID bits, and its file capability
// (security.capability, which any write drops). Read before a copy in
// place writes the old file, and put back after its last write.
struct cleared_rights {
    mode_t mode = 0; // with the set-ID bits
    bool capability = false;
    unsigned char capability_value[capability_room] = {};
    std::size_t capability_size = 0;
};
cleared_rights rights_a_write_clears(int fd, const struct stat& st) noexcept;
// Whether this process may put them back: set-ID bits only the owner or
// root may set, a file capability root alone.
bool may_put_back(const cleared_rights& r, const struct stat& st) noexcept;
// Puts them back, and checks that they are: false where they are not.
bool put_back(int fd, const cleared_rights& r) noexcept;

} // namespace txb_cli

#endif // TXB_CLI_ATTRIBUTES_HPP
