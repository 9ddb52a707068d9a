// The list that `unpack` writes beside an archive's entries and `new` reads
// back: the entries' order, their files, and their name fields where the
// file's name does not tell them.
#include <cstdlib>
#include <cstring>

#include "txbhog.hpp"

namespace txbhog {

namespace {

int hex_digit(char c) noexcept
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

} // namespace

char* path_in(const char* folder, const char* file) noexcept
{
    const std::size_t a = std::strlen(folder);
    const std::size_t b = std::strlen(file);
    auto* p = static_cast<char*>(std::malloc(a + b + 2));
    if (p != nullptr) {
        const bool slash = a > 0 && (folder[a - 1] == '/' || folder[a - 1] == '\\');
        (void)std::snprintf(p, a + b + 2, "%s%s%s", folder, slash ? "" : "/", file);
    }
    return p;
}

bool write_list_line(std::FILE* to, const unpacked& u,
                     const unsigned char (&field)[hog_name_field_size]) noexcept
{
    char line[list_line_room];
    const std::size_t n = list_line_of(u, field, line);
    return std::fwrite(line, 1, n, to) == n;
}

bool read_list_line(char* line, list_line& l) noexcept
{
    l = {};
    std::size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) {
        line[--n] = '\0';
    }
    // The mark of a TXB entry of plain text, after the last tab.
    if (char* const last = std::strrchr(line, '\t');
        last != nullptr && plain_text_mark == last + 1) {
        *last = '\0';
        l.plain_text = true;
    }
    char* const tab = std::strchr(line, '\t');
    l.file = line;
    if (tab == nullptr) {
        return true;
    }
    *tab = '\0';
    l.has_field = true;
    std::size_t at = 0;
    for (const char* p = tab + 1; *p != '\0'; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c == '\\') {
            if (p[1] == '\\') {
                ++p;
            } else if (p[1] == 'x' && hex_digit(p[2]) >= 0 && hex_digit(p[3]) >= 0) {
                c = static_cast<unsigned char>(hex_digit(p[2]) * 16 + hex_digit(p[3]));
                p += 3;
            } else {
                return false;
            }
        }
        if (at == hog_name_field_size) {
            return false;
        }
        l.field[at++] = c;
    }
    // The name must end within its field, as every archive's reader expects.
    return std::memchr(l.field, 0, hog_name_field_size) != nullptr;
}

} // namespace txbhog
