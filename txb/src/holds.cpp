// What a file holds: TXB, plain text or binary data, by its content.
#include <cstring>

#include <txb/txb.hpp>

namespace {

// Classifies a sample by counting byte classes in it twice, as it stands and as it would decode,
// and comparing the counts with percentage thresholds. A .txb or .ctb name that decodes well
// settles the matter first; then come byte-order marks, then the text test, and what is left is
// TXB or binary. The order matters, since each test relies on the earlier ones having failed. No
// state is kept between calls.
constexpr unsigned char tab = 0x09;
constexpr unsigned char form_feed = 0x0C;

// The thresholds, in hundredths.
constexpr std::size_t text_ascii = 70;
constexpr std::size_t text_not_control = 99;
constexpr std::size_t txb_printable = 95;
constexpr std::size_t txb_ascii = 75;
constexpr std::size_t raw_txb_ascii = 60;

constexpr bool is_ascii_text(unsigned char b) noexcept
{
    return b == tab || b == txb_line_break || b == txb_carriage_return || b == form_feed ||
           (b >= 0x20 && b < 0x7F);
}

bool at_least(std::size_t part, std::size_t percent, std::size_t whole) noexcept
{
    // Cross-multiplied to stay in integers, with the limit itself included: 70 of 100 gives 7000
    // >= 7000, which passes. A `whole` of zero passes too.
    return part * 100 >= percent * whole;
}

enum class utf8_form { not_utf8, ascii, utf8 };

// Well-formed UTF-8 with or without multi-byte characters; a sequence cut
// by the end of a sample counts as whole when `cut_allowed`.
utf8_form utf8_of(std::span<const unsigned char> bytes, bool cut_allowed) noexcept
{
    bool multi = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        // Zero marks a byte that cannot start a character: a stray continuation byte (0x80 to
        // 0xBF), 0xC0 and 0xC1, or anything above 0xF4.
        const std::size_t length = b >= 0xC2 && b <= 0xDF   ? 2
                                   : b >= 0xE0 && b <= 0xEF ? 3
                                   : b >= 0xF0 && b <= 0xF4 ? 4
                                                            : 0;
        if (length == 0) {
            return utf8_form::not_utf8;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= bytes.size()) {
                // The cut character itself does not set `multi`, so a sample whose only multi-byte
                // character is cut reports as ascii.
                return !cut_allowed ? utf8_form::not_utf8
                       : multi      ? utf8_form::utf8
                                    : utf8_form::ascii;
            }
            const unsigned char c = bytes[i + k];
            // The second byte's range excludes overlong forms, surrogates
            // and code points beyond U+10FFFF.
            const unsigned char low = k == 1 && b == 0xE0   ? 0xA0
                                      : k == 1 && b == 0xF0 ? 0x90
                                                            : 0x80;
            const unsigned char high = k == 1 && b == 0xED   ? 0x9F
                                       : k == 1 && b == 0xF4 ? 0x8F
                                                             : 0xBF;
            if (c < low || c > high) {
                return utf8_form::not_utf8;
            }
        }
        multi = true;
        i += length;
    }
    return multi ? utf8_form::utf8 : utf8_form::ascii;
}

bool reads_as_text(std::span<const unsigned char> sample, bool whole) noexcept
{
    std::size_t ascii = 0;
    std::size_t high = 0;
    for (const unsigned char b : sample) {
        ascii += is_ascii_text(b) ? 1U : 0U;
        high += b >= 0x80 ? 1U : 0U;
    }
    // Of 100 bytes, 70 ASCII, 29 high and one control byte just pass.
    if (at_least(ascii, text_ascii, sample.size()) &&
        at_least(ascii + high, text_not_control, sample.size())) {
        return true;
    }
    // Catches UTF-8 in scripts with little ASCII: ten two-byte letters and two spaces are only 9%
    // ASCII, yet read as text. A single control byte rules this route out.
    return ascii + high == sample.size() && utf8_of(sample, !whole) == utf8_form::utf8;
}

// Whether the sample, decoded, is printable text whose line breaks are
// CR LF; a lone CR or LF is noise.
bool decodes_to_text(std::span<const unsigned char> sample) noexcept
{
    std::size_t length = 0;
    std::size_t printable = 0;
    std::size_t ascii = 0;
    bool pending_cr = false;
    // A CR adds to `length` at once but to the other counts only when an LF follows directly, so
    // CR LF scores 2 of 2 and a lone CR 0 of 1.
    const auto take = [&](unsigned char d) {
        ++length;
        if (d == txb_carriage_return) {
            pending_cr = true; // an earlier one pending was noise
            return;
        }
        if (d == txb_line_break) {
            if (pending_cr) {
                printable += 2;
                ascii += 2;
            }
            pending_cr = false;
            return;
        }
        pending_cr = false;
        if (is_ascii_text(d)) {
            ++printable;
            ++ascii;
        } else if (d >= 0xA0) {
            // Decoded bytes from 0x80 to 0x9F, like control bytes, add to `length` alone and so
            // lower both shares.
            ++printable;
        }
    };
    for (const unsigned char b : sample) {
        if (b == txb_line_break) {
            take(txb_carriage_return);
            take(txb_line_break);
        } else {
            take(txb_decode_byte(b));
        }
    }
    return at_least(printable, txb_printable, length) && at_least(ascii, txb_ascii, length);
}

bool has_prefix(std::span<const unsigned char> bytes, const char* prefix) noexcept
{
    const std::size_t n = std::strlen(prefix);
    return bytes.size() >= n && std::memcmp(bytes.data(), prefix, n) == 0;
}

} // namespace

bool txb_is_txb_name(const char* name) noexcept
{
    const std::size_t n = std::strlen(name);
    // The length test comes first because `n - 4` would wrap around for a shorter name. A bare
    // ".txb" is accepted.
    if (n < 4 || name[n - 4] != '.') {
        return false;
    }
    char ext[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const char c = name[n - 3 + i];
        ext[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return std::memcmp(ext, "txb", 3) == 0 || std::memcmp(ext, "ctb", 3) == 0;
}

txb_holds txb_what_holds(std::span<const unsigned char> sample, bool whole, bool named_txb) noexcept
{
    txb_holds h;
    if (sample.empty()) {
        return h;
    }
    if (sample.size() > txb_holds_sample) {
        sample = sample.first(txb_holds_sample);
        // A character may now be cut at the limit, which must not count as malformed UTF-8.
        whole = false;
    }
    std::size_t raw_ascii = 0;
    for (const unsigned char b : sample) {
        raw_ascii += is_ascii_text(b) ? 1U : 0U;
    }
    const bool txb = decodes_to_text(sample) &&
                     (named_txb || !at_least(raw_ascii, raw_txb_ascii, sample.size()));
    if (named_txb && txb) {
        h.form = txb_form::txb;
        return h;
    }
    h.form = txb_form::text;
    h.by_content = named_txb;
    // Marks are tested before the byte shares because UTF-16 would fail those: plain letters in it
    // are half zero bytes.
    if (has_prefix(sample, "\xEF\xBB\xBF")) {
        h.encoding = txb_text_encoding::utf8_bom;
        return h;
    }
    if (has_prefix(sample, "\xFF\xFE")) {
        h.encoding = txb_text_encoding::utf16le;
        return h;
    }
    if (has_prefix(sample, "\xFE\xFF")) {
        h.encoding = txb_text_encoding::utf16be;
        return h;
    }
    if (reads_as_text(sample, whole)) {
        h.encoding = utf8_of(sample, !whole) == utf8_form::utf8 ? txb_text_encoding::utf8
                                                                : txb_text_encoding::latin1;
        return h;
    }
    // Drops the provisional text verdict. `txb` can be true here only without a TXB name, as the
    // named case returned above, so content overrules the name; binary leaves `by_content` false.
    h = {};
    h.form = txb ? txb_form::txb : txb_form::binary;
    h.by_content = txb;
    return h;
}
