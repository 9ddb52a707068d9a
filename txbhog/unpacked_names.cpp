// How `unpack` names each entry's file, and the list's line for it.
#include <cstring>

#include "unpacked_names.hpp"

namespace txbhog {

namespace {

// Works out, without touching a file, what each entry's file is called and how its list line
// reads. unpacked_file turns the name into UTF-8, keeps it where it can be a file's and is not
// taken, and otherwise builds a numbered one, noting whether the list must give the name field.
// The caller may then set plain_text, by way of plain_text_in_txb, before list_line_of turns the
// record and the same field into a line.
bool is_plain(unsigned char c) noexcept
{
    // The backslash is left out because it starts an escape in the list; tab and newline, which
    // separate fields and lines, fall below 0x20.
    return c >= 0x20 && c < 0x7F && c != '\\';
}

// Names Windows keeps for its devices, with any extension.
bool reserved_on_windows(std::string_view name) noexcept
{
    // Cut at the first dot, not the last: nul.tar.gz counts as NUL, while CONSOLE passes, since
    // the whole base is compared.
    const std::size_t dot = name.find('.');
    const std::string_view base(name.data(), dot == std::string_view::npos ? name.size() : dot);
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
        if (hog_same_name(base, device)) {
            return true;
        }
    }
    const std::string_view three(base.data(), base.size() < 3 ? base.size() : 3);
    // COM1 to COM9 and LPT1 to LPT9 are refused; COM0 and COM10 pass. The length test comes first,
    // so base[3] exists when it is read.
    return base.size() == 4 && (hog_same_name(three, "COM") || hog_same_name(three, "LPT")) &&
           base[3] >= '1' && base[3] <= '9';
}

} // namespace

std::size_t file_name_of(std::string_view name, char (&out)[entry_file_room]) noexcept
{
    std::size_t n = 0;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out[n++] = ch;
        } else {
            // Byte 0xE9 becomes 0xC3 0xA9. Nothing checks the room here: a 12-byte name takes at
            // most 24 bytes and the NUL, well within `out`.
            out[n++] = static_cast<char>(0xC0U | (c >> 6U));
            out[n++] = static_cast<char>(0x80U | (c & 0x3FU));
        }
    }
    out[n] = '\0';
    return n;
}

bool can_be_file_name(std::string_view name) noexcept
{
    // The empty test must stay first, as back() on an empty view is undefined.
    if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ' ||
        reserved_on_windows(name)) {
        return false;
    }
    return hog_name_bad_character(name) == name.size();
}

void safe_file_name(std::size_t number, std::string_view name,
                    char (&out)[entry_file_room]) noexcept
{
    // Longer than any entry's name can be, so that it is never one.
    const std::size_t dot = name.rfind('.');
    std::string_view extension;
    // A dot and one to three characters: .txb is kept, while .jpeg or a lone final dot is dropped.
    // One character that is not an ASCII letter or digit drops the whole extension.
    if (dot != std::string_view::npos && name.size() - dot >= 2 && name.size() - dot <= 4) {
        extension = std::string_view(name.data() + dot, name.size() - dot);
        for (const char c : std::string_view(extension.data() + 1, extension.size() - 1)) {
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
                extension = {};
                break;
            }
        }
    }
    // The start, the number in three digits at least, the extension; by
    // hand, as the page's module has no printf.
    std::size_t n = std::strlen(safe_name_start);
    std::memcpy(out, safe_name_start, n);
    char digits[20];
    std::size_t count = 0;
    // Digits come out last first and are turned round below; 7 gives 007 and 1234 stays 1234. At
    // the longest, 13 characters of start, 20 digits, 4 of extension and the NUL make 38, within
    // the room of 40.
    for (; number != 0 || count < 3; number /= 10) {
        digits[count++] = static_cast<char>('0' + number % 10);
    }
    while (count > 0) {
        out[n++] = digits[--count];
    }
    for (const char c : extension) {
        out[n++] = c;
    }
    out[n] = '\0';
}

unpacked unpacked_file(std::size_t number, std::string_view name,
                       const unsigned char (&field)[hog_name_field_size], bool twice) noexcept
{
    unpacked u;
    (void)file_name_of(name, u.file);
    u.apart = twice || !can_be_file_name(u.file);
    if (u.apart) {
        char shown[entry_file_room];
        // A copy is needed because safe_file_name writes over u.file while its extension still
        // views the name passed in.
        std::memcpy(shown, u.file, sizeof shown);
        safe_file_name(number, shown, u.file);
    }
    unsigned char plain[hog_name_field_size];
    hog_make_name_field(name, plain);
    // The field is rebuilt from the name alone; any difference, such as bytes after the NUL, would
    // be lost unless the list gave the stored field.
    u.with_field = u.apart || std::memcmp(plain, field, sizeof plain) != 0;
    return u;
}

bool plain_text_in_txb(std::string_view name, txb_form form) noexcept
{
    char c_name[hog_name_field_size + 1] = {};
    // The length is checked before the copy below, and the zeroed array supplies the closing NUL.
    if (form != txb_form::text || name.size() > hog_max_name_length) {
        return false;
    }
    std::memcpy(c_name, name.data(), name.size());
    return txb_is_txb_name(c_name);
}

// Returns the length and adds no NUL, so callers must use the count.
std::size_t list_line_of(const unpacked& u, const unsigned char (&field)[hog_name_field_size],
                         char (&out)[list_line_room]) noexcept
{
    std::size_t n = std::strlen(u.file);
    std::memcpy(out, u.file, n);
    if (u.with_field) {
        std::size_t last = hog_name_field_size;
        // Only NULs at the end are dropped. A field of A, NUL, B and then zeros is written as
        // A\x00B, keeping what follows the first NUL.
        while (last > 0 && field[last - 1] == 0) {
            --last;
        }
        out[n++] = '\t';
        // An empty name is written as its NUL, so that a field left empty
        // by hand is told from it.
        last = last == 0 ? 1 : last;
        for (std::size_t i = 0; i < last; ++i) {
            if (is_plain(field[i])) {
                out[n++] = static_cast<char>(field[i]);
            } else {
                constexpr const char* hex = "0123456789ABCDEF";
                out[n++] = '\\';
                out[n++] = 'x';
                out[n++] = hex[field[i] >> 4U];
                out[n++] = hex[field[i] & 0xFU];
            }
        }
    }
    if (u.plain_text) {
        out[n++] = '\t';
        std::memcpy(out + n, plain_text_mark.data(), plain_text_mark.size());
        n += plain_text_mark.size();
    }
    out[n++] = '\n';
    return n;
}

} // namespace txbhog
