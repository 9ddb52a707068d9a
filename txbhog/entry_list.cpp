// The list that `unpack` writes beside an archive's entries and `new` reads
// back: the entries' order, their files, and their name fields where the
// file's name does not tell them.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "txbhog.hpp"

namespace txbhog {

namespace {

bool is_plain(unsigned char c) noexcept
{
    return c >= 0x20 && c < 0x7F && c != '\\';
}

int hex_digit(char c) noexcept
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

// Names Windows keeps for its devices, with any extension.
bool reserved_on_windows(std::string_view name) noexcept
{
    const std::size_t dot = name.find('.');
    const std::string_view base(name.data(), dot == std::string_view::npos ? name.size() : dot);
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
        if (hog_same_name(base, device)) {
            return true;
        }
    }
    const std::string_view three(base.data(), base.size() < 3 ? base.size() : 3);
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
            out[n++] = static_cast<char>(0xC0U | (c >> 6U));
            out[n++] = static_cast<char>(0x80U | (c & 0x3FU));
        }
    }
    out[n] = '\0';
    return n;
}

bool can_be_file_name(std::string_view name) noexcept
{
    if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ' ||
        reserved_on_windows(name)) {
        return false;
    }
    constexpr std::string_view refused = "/\\:*?\"<>|";
    return std::none_of(name.begin(), name.end(), [&](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7F || refused.find(ch) != std::string_view::npos;
    });
}

void safe_file_name(std::size_t number, std::string_view name,
                    char (&out)[entry_file_room]) noexcept
{
    // Longer than any entry's name can be, so that it is never one.
    const std::size_t dot = name.rfind('.');
    std::string_view extension;
    if (dot != std::string_view::npos && name.size() - dot >= 2 && name.size() - dot <= 4) {
        extension = std::string_view(name.data() + dot, name.size() - dot);
        for (const char c : std::string_view(extension.data() + 1, extension.size() - 1)) {
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
                extension = {};
                break;
            }
        }
    }
    (void)std::snprintf(out, sizeof out, "%s%03zu%.*s", safe_name_start, number,
                        static_cast<int>(extension.size()), extension.data());
}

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

bool write_list_line(std::FILE* to, const char* file,
                     const unsigned char (&field)[hog_name_field_size], bool with_field) noexcept
{
    bool ok = std::fputs(file, to) >= 0;
    if (with_field) {
        std::size_t last = hog_name_field_size;
        while (last > 0 && field[last - 1] == 0) {
            --last;
        }
        ok = ok && std::fputc('\t', to) != EOF;
        for (std::size_t i = 0; ok && i < last; ++i) {
            ok = is_plain(field[i]) ? std::fputc(field[i], to) != EOF
                                    : std::fprintf(to, "\\x%02X", field[i]) > 0;
        }
    }
    return ok && std::fputc('\n', to) != EOF;
}

bool read_list_line(char* line, list_line& l) noexcept
{
    l = {};
    std::size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) {
        line[--n] = '\0';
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
