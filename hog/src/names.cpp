// Entry names: which may be given to a new entry, which the game finds,
// and how two compare.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <txb/hog.hpp>

namespace {

constexpr bool is_letter(unsigned char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr bool is_digit(unsigned char c) noexcept
{
    return c >= '0' && c <= '9';
}

// Folds to upper case without the locale, so bytes from 0x80 up stay distinct. The direction also
// sets the sort order: '_' (0x5F) comes after the letters.
constexpr unsigned char folded(unsigned char c) noexcept
{
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// The characters of a DOS name besides letters and digits.
constexpr std::string_view dos_punctuation = "!#$%&'()-@^_`{}~";

constexpr bool dos_character(unsigned char c) noexcept
{
    return is_letter(c) || is_digit(c) ||
           dos_punctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

std::size_t hog_stored_name_fault(std::string_view name) noexcept
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters without this cast.
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') {
            return i;
        }
    }
    return name.size();
}

std::size_t hog_name_bad_character(std::string_view name) noexcept
{
    // What a stored name may not hold, and what Windows keeps out of its
    // file names, so that every entry can be written as a file.
    constexpr std::string_view refused = ":*?\"<>|";
    // Searching only before the stored fault yields whichever bad byte comes first: "a?b/c" gives
    // 1 (fault at 3), and "a/b?" gives 1 too.
    const std::size_t stored = hog_stored_name_fault(name);
    for (std::size_t i = 0; i < stored; ++i) {
        if (refused.find(name[i]) != std::string_view::npos) {
            return i;
        }
    }
    return stored;
}

hog_name_check hog_check_name(std::string_view name) noexcept
{
    if (name.empty()) {
        return hog_name_check::empty;
    }
    if (name.size() > hog_max_name_length) {
        return hog_name_check::too_long;
    }
    return hog_name_bad_character(name) < name.size() ? hog_name_check::bad_character
                                                      : hog_name_check::ok;
}

bool hog_is_dos_name(std::string_view name) noexcept
{
    // Cut by hand: substr could throw, and the module needs no C++ runtime.
    const std::size_t dot = name.find('.');
    // The first dot splits the name. Any later dot falls into the extension and is refused there,
    // as dos_character does not accept it: "a.b.c" fails on "b.c".
    const bool has_dot = dot != std::string_view::npos;
    const std::string_view base(name.data(), has_dot ? dot : name.size());
    const std::string_view ext =
        has_dot ? std::string_view(name.data() + dot + 1, name.size() - dot - 1)
                : std::string_view{};
    // A dot needs something on both sides, so "level." and ".rdl" are refused, while "level"
    // passes.
    if (base.empty() || base.size() > 8 || ext.size() > 3 || (has_dot && ext.empty())) {
        return false;
    }
    for (const std::string_view part : {base, ext}) {
        for (const char c : part) {
            if (!dos_character(static_cast<unsigned char>(c))) {
                return false;
            }
        }
    }
    return true;
}

bool hog_same_name(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (folded(static_cast<unsigned char>(a[i])) != folded(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Works in two passes: the first decides how the whole of `typed` is to be read, the second
// writes. When the room runs out, `out` already holds the bytes that fitted, so its content counts
// only with a returned length.
std::size_t hog_typed_name(std::string_view typed, char* out, std::size_t room) noexcept
{
    // Whether `typed` is UTF-8, and whether a character of it lies beyond
    // U+00FF (a sequence of three or four bytes, or two led by C4 or more).
    bool utf8 = true;
    bool wide = false;
    for (std::size_t i = 0; i < typed.size() && utf8;) {
        const auto c = static_cast<unsigned char>(typed[i]);
        // Length of the sequence that this lead byte announces. 0 marks a byte that cannot lead
        // one: a stray continuation byte, C0, C1, or F5 and up.
        const std::size_t length = c < 0x80                 ? 1
                                   : c >= 0xC2 && c <= 0xDF ? 2
                                   : c >= 0xE0 && c <= 0xEF ? 3
                                   : c >= 0xF0 && c <= 0xF4 ? 4
                                                            : 0;
        // Checked before the continuation bytes are read, so a sequence cut off at the end of
        // `typed` is not read past.
        utf8 = length != 0 && i + length <= typed.size();
        for (std::size_t k = 1; utf8 && k < length; ++k) {
            utf8 = (static_cast<unsigned char>(typed[i + k]) & 0xC0U) == 0x80;
        }
        wide = wide || length > 2 || (length == 2 && c > 0xC3);
        i += length == 0 ? 1 : length;
    }
    // `wide` counts only if all of `typed` proved to be UTF-8. A lone E9 sets it too, but its
    // sequence is cut short, so the byte is taken as it stands.
    if (utf8 && wide) {
        return hog_no_name;
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < typed.size(); ++i, ++n) {
        if (n == room) {
            return hog_no_name;
        }
        auto c = static_cast<unsigned char>(typed[i]);
        // With wide characters ruled out, the lead byte is C2 or C3, and its low two bits become
        // the top two of the result. C3 A9 gives 0xC0 | 0x29 = 0xE9; the extra ++i steps over the
        // continuation byte.
        if (utf8 && c >= 0xC2) {
            c = static_cast<unsigned char>(((c & 0x03U) << 6U) |
                                           (static_cast<unsigned char>(typed[++i]) & 0x3FU));
        }
        out[n] = static_cast<char>(c);
    }
    return n;
}

std::size_t hog_find_typed(std::span<const hog_entry> entries, std::string_view typed) noexcept
{
    // The whole 13 bytes rather than 12, because hog_entry::name() returns 13 where the field has
    // no NUL.
    char bytes[hog_name_field_size];
    const std::size_t length = hog_typed_name(typed, bytes, sizeof bytes);
    // Every entry is tried against the converted name before any is tried against the raw bytes,
    // so a converted match wins even when it stands later in the archive. A failed conversion
    // becomes an empty name, which the inner loop skips; an empty `typed` therefore matches
    // nothing.
    for (const std::string_view name :
         {length == hog_no_name ? std::string_view{} : std::string_view(bytes, length), typed}) {
        for (std::size_t i = 0; i < entries.size() && !name.empty(); ++i) {
            if (hog_same_name(entries[i].name(), name)) {
                return i;
            }
        }
    }
    return entries.size();
}

int hog_compare_names(std::string_view a, std::string_view b) noexcept
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const unsigned char x = folded(static_cast<unsigned char>(a[i]));
        const unsigned char y = folded(static_cast<unsigned char>(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    // All shared positions are equal here, so the shorter name goes first: "LEVEL" before
    // "level1".
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool hog_count_names(std::span<const std::string_view> names, std::size_t* counts) noexcept
{
    const std::size_t n = names.size();
    if (n == 0) {
        return true;
    }
    if (n > SIZE_MAX / sizeof(std::size_t)) {
        return false;
    }
    // In order, so that the names of a huge archive take no longer than
    // they must.
    auto* order = static_cast<std::size_t*>(std::calloc(n, sizeof(std::size_t)));
    if (order == nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        order[i] = i;
    }
    // Sorts positions rather than names, so each count can go back to its name's own place. The
    // comparison folds case as hog_same_name does, which puts equal names side by side for the
    // loop below.
    std::sort(order, order + n, [&](std::size_t x, std::size_t y) {
        return hog_compare_names(names[x], names[y]) < 0;
    });
    // Each run of equal names gets its length as the count: "a.txt", "B", "A.TXT" sort into runs
    // of 2 and 1, giving counts 2, 1, 2.
    for (std::size_t run = 0; run < n;) {
        std::size_t end = run + 1;
        while (end < n && hog_same_name(names[order[run]], names[order[end]])) {
            ++end;
        }
        for (std::size_t i = run; i < end; ++i) {
            counts[order[i]] = end - run;
        }
        run = end;
    }
    std::free(order);
    return true;
}

void hog_make_name_field(std::string_view name,
                         unsigned char (&field)[hog_name_field_size]) noexcept
{
    // At most 12 bytes are copied over the zeros, so the 13th stays NUL, which hog_next requires;
    // a longer name is cut.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, name.data(),
                name.size() < hog_max_name_length ? name.size() : hog_max_name_length);
}
