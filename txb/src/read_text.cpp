// Reading a text file's bytes: which encoding it is in, and the one byte
// each of its characters stands for.
#include <cstring>

#include <txb/txb.hpp>

namespace {

// Above 0xFF, so put() refuses it instead of writing a byte: malformed UTF-8 or UTF-16 is counted
// exactly like a genuine U+FFFD in the text.
constexpr char32_t replacement_character = 0xFFFD;

bool starts_with(const txb_text_scan& s, const char* mark, std::size_t n) noexcept
{
    return s.seen >= n && std::memcmp(s.start, mark, n) == 0;
}

// How many bytes a UTF-8 character that starts with `lead` takes (0: none
// starts so), and the range of its second byte, which rules out overlong
// forms, surrogates and code points beyond U+10FFFF.
unsigned utf8_length(unsigned char lead, unsigned char& low, unsigned char& high) noexcept
{
    low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of values below
    // 0x80.
    return lead >= 0xC2 && lead <= 0xDF   ? 2
           : lead >= 0xE0 && lead <= 0xEF ? 3
           : lead >= 0xF0 && lead <= 0xF4 ? 4
                                          : 0;
}

void refuse(txb_text_reader& r, char32_t c) noexcept
{
    for (std::size_t i = 0; i < r.kinds; ++i) {
        if (r.refused[i].code_point == c) {
            ++r.refused[i].count;
            return;
        }
    }
    if (r.kinds == txb_refused_room) {
        ++r.more;
        return;
    }
    r.refused[r.kinds++] = {c, 1, r.line, r.column};
}

// One character of the text: its byte into `out`, or refused.
void put(txb_text_reader& r, char32_t c, unsigned char*& out) noexcept
{
    // The position moves before any refusal is recorded, so the first character after an LF is in
    // column 1. The LF itself is still written below.
    if (c == txb_line_break) {
        ++r.line;
        r.column = 0;
    } else {
        ++r.column;
    }
    if (c <= 0xFF) {
        *out++ = static_cast<unsigned char>(c);
    } else {
        refuse(r, c);
    }
}

void read_utf8(txb_text_reader& r, unsigned char b, unsigned char*& out) noexcept
{
    if (r.need != 0) {
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // Only the second byte has a narrowed range: after 0xE0, 0x80 is rejected, while as a
        // third byte it is accepted.
        if (r.have == 1) {
            (void)utf8_length(r.unit[0], low, high);
        }
        if (b >= low && b <= high) {
            r.unit[r.have++] = b;
            if (--r.need == 0) {
                const unsigned n = r.have;
                // The mask drops the length bits of the lead: 0x1F, 0x0F or 0x07 for 2, 3 or 4
                // bytes. C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
                char32_t c = r.unit[0] & (0x7FU >> n);
                for (unsigned i = 1; i < n; ++i) {
                    c = (c << 6U) | (r.unit[i] & 0x3FU);
                }
                r.have = 0;
                put(r, c, out);
            }
            return;
        }
        // A character cut short: it stands for U+FFFD, and this byte
        // starts anew.
        r.need = 0;
        r.have = 0;
        put(r, replacement_character, out);
    }
    if (b < 0x80) {
        put(r, b, out);
        return;
    }
    unsigned char low = 0;
    unsigned char high = 0;
    const unsigned n = utf8_length(b, low, high);
    if (n == 0) {
        put(r, replacement_character, out);
        return;
    }
    r.unit[0] = b;
    r.have = 1;
    r.need = n - 1;
}

// A lone first byte waits in r.unit, so a code unit may be split between two calls.
void read_utf16(txb_text_reader& r, unsigned char b, unsigned char*& out) noexcept
{
    r.unit[r.have++] = b;
    if (r.have < 2) {
        return;
    }
    r.have = 0;
    const char32_t u = r.encoding == txb_text_encoding::utf16le
                           ? static_cast<char32_t>(r.unit[0] | (r.unit[1] << 8U))
                           : static_cast<char32_t>((r.unit[0] << 8U) | r.unit[1]);
    const bool high = u >= 0xD800 && u <= 0xDBFF;
    const bool low = u >= 0xDC00 && u <= 0xDFFF;
    if (r.high_surrogate != 0) {
        const char32_t first = r.high_surrogate;
        r.high_surrogate = 0;
        if (low) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            put(r, 0x10000 + ((first - 0xD800) << 10U) + (u - 0xDC00), out);
            return;
        }
        // The high surrogate had no partner. The present unit is still handled below and may
        // itself open a new pair.
        put(r, replacement_character, out);
    }
    if (high) {
        r.high_surrogate = u;
    } else {
        put(r, low ? replacement_character : u, out);
    }
}

} // namespace

// State is kept in s, so a file may be scanned in pieces. After invalid UTF-8 the scan goes on
// only until s.start is full, since the byte order marks are looked for there.
void txb_scan_text(txb_text_scan& s, std::span<const unsigned char> bytes) noexcept
{
    for (const unsigned char b : bytes) {
        if (s.seen < sizeof s.start) {
            s.start[s.seen] = b;
        } else if (!s.valid) {
            return; // nothing more to learn
        }
        ++s.seen;
        if (!s.valid) {
            continue;
        }
        if (s.need != 0) {
            s.valid = b >= s.low && b <= s.high;
            --s.need;
            // The narrowed range from the lead byte held for the second byte only.
            s.low = 0x80;
            s.high = 0xBF;
        } else if (b >= 0x80) {
            const unsigned n = utf8_length(b, s.low, s.high);
            s.valid = n != 0;
            s.need = n == 0 ? 0 : n - 1;
            s.multibyte = true;
        }
    }
}

txb_text_encoding txb_text_encoding_of(const txb_text_scan& s) noexcept
{
    if (starts_with(s, "\xEF\xBB\xBF", 3)) {
        return txb_text_encoding::utf8_bom;
    }
    if (starts_with(s, "\xFF\xFE", 2)) {
        return txb_text_encoding::utf16le;
    }
    if (starts_with(s, "\xFE\xFF", 2)) {
        return txb_text_encoding::utf16be;
    }
    // Plain ASCII counts as Latin-1, which gives the same bytes. So does text that ends inside a
    // character: a lone 0xE9 leaves s.need at 2.
    return s.valid && s.need == 0 && s.multibyte ? txb_text_encoding::utf8
                                                 : txb_text_encoding::latin1;
}

txb_text_reader txb_begin_text(txb_text_encoding encoding) noexcept
{
    txb_text_reader r;
    r.encoding = encoding;
    return r;
}

// An input byte yields at most one output byte, as a replacement character writes none, so
// in.size() is room enough. With less room, the reader is left unchanged.
std::size_t txb_read_text(txb_text_reader& r, std::span<const unsigned char> in,
                          std::span<unsigned char> out) noexcept
{
    if (out.size() < in.size()) {
        return txb_npos;
    }
    if (r.encoding == txb_text_encoding::latin1) {
        // An empty span may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!in.empty()) {
            std::memcpy(out.data(), in.data(), in.size());
        }
        r.offset += in.size();
        return in.size();
    }
    const std::uint64_t mark = r.encoding == txb_text_encoding::utf8_bom ? 3
                               : r.encoding == txb_text_encoding::utf8   ? 0
                                                                         : 2;
    unsigned char* to = out.data();
    for (const unsigned char b : in) {
        // The offset runs on across calls, so a mark split between two pieces is still skipped
        // whole.
        if (r.offset++ < mark) {
            continue;
        }
        if (r.encoding == txb_text_encoding::utf8 || r.encoding == txb_text_encoding::utf8_bom) {
            read_utf8(r, b, to);
        } else {
            read_utf16(r, b, to);
        }
    }
    return static_cast<std::size_t>(to - out.data());
}

// Whatever is left unfinished counts as one U+FFFD, even a high surrogate followed by half a unit.
// The state is cleared, so a second call adds nothing.
void txb_end_text(txb_text_reader& r) noexcept
{
    // Only there to give put() a valid pointer; the replacement character is refused, so nothing
    // is stored.
    unsigned char none[1];
    unsigned char* to = none;
    if (r.need != 0 || r.have != 0 || r.high_surrogate != 0) {
        r.need = 0;
        r.have = 0;
        r.high_surrogate = 0;
        put(r, replacement_character, to);
    }
}
