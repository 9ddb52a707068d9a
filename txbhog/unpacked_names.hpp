// How `unpack` names the file of each entry, and the line of the list it
// writes for it: the rules `txbhog` and the page share, apart from any
// file, so that the page's "Extract all" writes what `unpack` writes.
#ifndef TXBHOG_UNPACKED_NAMES_HPP
#define TXBHOG_UNPACKED_NAMES_HPP

#include <cstddef>
#include <string_view>

#include <txb/hog.hpp>
#include <txb/txb.hpp>

namespace txbhog {

// Longer than an entry's name can be, so that no entry is ever called so.
constexpr const char* list_file_name = "txbhog-list.txt";
constexpr const char* list_heading =
    "# txbhog: the entries in order, a line each: the file, then, after a tab, its name field "
    "as stored where the file's name does not tell it\n";
// What ends the line of a .txb or .ctb entry that holds plain text, after a
// tab: new takes such a file back as it is only where its line says so.
constexpr std::string_view plain_text_mark = "(plain text)";
// How the files named apart start: again too long for an entry's name.
constexpr const char* safe_name_start = "txbhog-entry-";
// Room for a file's name: an entry's 12 bytes in UTF-8, or a name made apart.
constexpr std::size_t entry_file_room = 40;

// The file name of an entry called `name` (bytes, one a character, as
// Latin-1 maps them), in UTF-8, which hog_typed_name takes back to them.
std::size_t file_name_of(std::string_view name, char (&out)[entry_file_room]) noexcept;
// Whether a file may have that name on every system the archive may go to:
// none of / \ : * ? " < > |, no control character, not . or .., no end in a
// dot or a space, no name Windows keeps for a device (CON, NUL, COM1, ...).
bool can_be_file_name(std::string_view name) noexcept;
// The name of entry `number` (from 1) written apart: its extension kept.
void safe_file_name(std::size_t number, std::string_view name,
                    char (&out)[entry_file_room]) noexcept;

// Where `unpack` writes an entry: its file, whether that file is named
// apart (`twice`: an earlier entry has its name, whatever the case; else
// its name cannot be a file's), and whether the list must give its name
// field (named apart, or bytes after the NUL).
struct unpacked {
    char file[entry_file_room] = {};
    bool apart = false;
    bool with_field = false;
    bool plain_text = false; // a .txb or .ctb entry holding plain text: marked so
};

// Whether an entry or a file called `name`, which holds `form` (as
// txb_what_holds reads it, not told by its name), is a .txb or .ctb file of
// plain text, which the game would show scrambled.
bool plain_text_in_txb(std::string_view name, txb_form form) noexcept;
unpacked unpacked_file(std::size_t number, std::string_view name,
                       const unsigned char (&field)[hog_name_field_size], bool twice) noexcept;

// The entry's line of the list, its newline included, and its length.
constexpr std::size_t list_line_room =
    entry_file_room + 2 + 4 * hog_name_field_size + 1 + plain_text_mark.size() + 1;
std::size_t list_line_of(const unpacked& u, const unsigned char (&field)[hog_name_field_size],
                         char (&out)[list_line_room]) noexcept;

} // namespace txbhog

#endif // TXBHOG_UNPACKED_NAMES_HPP
