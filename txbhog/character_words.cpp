// What txbhog says of the characters of a text that no byte can hold:
// each kind, shown (or, where it would not show, named by its code alone),
// how often, and where first.
#include <cstdint>
#include <cstdio>

#include "txbhog.hpp"

namespace txbhog {

// Tells the user that a text cannot be stored as TXB, then lists the kinds of character at fault
// from the reader's refused array, each with its code, its count and the place it first occurs.
// The reader must have gone through the text already, as this function just reports what it
// recorded.
void refuse_characters(const txb_text_reader& r, const char* name, const char* not_done) noexcept
{
    txb_cli::print(messages(), not_done);
    if (r.kinds == 1) {
        txb_cli::print(messages(), ": the text holds a character that no byte can hold, and "
                                   "a TXB file keeps one byte per character; replace it, then try "
                                   "again");
    } else {
        (void)std::fprintf(messages(),
                           ": the text holds %zu%s kinds of character that no byte can "
                           "hold, and a TXB file keeps one byte per character; replace them, then "
                           "try again",
                           r.kinds, r.more != 0 ? " or more" : "");
    }
    say("", name);
    // Only the first r.kinds elements of refused are read; occurrences of other kinds are in
    // r.more, reported last.
    for (std::size_t i = 0; i < r.kinds; ++i) {
        const txb_refused& k = r.refused[i];
        const auto c = static_cast<std::uint32_t>(k.code_point);
        // Spaces, joiners and marks that would not show are named by their code alone.
        const bool invisible = (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
                               (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0xFEFF ||
                               (c >= 0xFFF0 && c != 0xFFFD && c <= 0xFFFF) ||
                               (c >= 0x0300 && c <= 0x036F);
        // Room for four bytes and a terminator. For an invisible character it stays empty, so the
        // line starts at U+.
        char utf8[5] = {};
        if (!invisible) {
            // There is no one-byte form, so c must be 0x80 or more. U+0141 becomes C5 81.
            if (c < 0x800) {
                utf8[0] = static_cast<char>(0xC0U | (c >> 6U));
                utf8[1] = static_cast<char>(0x80U | (c & 0x3FU));
            } else if (c < 0x10000) {
                // U+20AC becomes E2 82 AC: the top four bits, then six and six.
                utf8[0] = static_cast<char>(0xE0U | (c >> 12U));
                utf8[1] = static_cast<char>(0x80U | ((c >> 6U) & 0x3FU));
                utf8[2] = static_cast<char>(0x80U | (c & 0x3FU));
            } else {
                // U+1F600 becomes F0 9F 98 80.
                utf8[0] = static_cast<char>(0xF0U | (c >> 18U));
                utf8[1] = static_cast<char>(0x80U | ((c >> 12U) & 0x3FU));
                utf8[2] = static_cast<char>(0x80U | ((c >> 6U) & 0x3FU));
                utf8[3] = static_cast<char>(0x80U | (c & 0x3FU));
            }
        }
        const auto count = static_cast<unsigned long long>(k.count);
        // The largest 64-bit count has 20 digits, so with " times" and the terminator it takes 27
        // bytes.
        char times[32];
        (void)std::snprintf(times, sizeof times, "%llu times", count);
        (void)std::fprintf(messages(), "  %s%s%sU+%04X%s: %s, first at line %llu, column %llu\n",
                           invisible ? "" : "\"", utf8, invisible ? "" : "\" (",
                           static_cast<unsigned>(c), invisible ? "" : ")",
                           count == 1   ? "once"
                           : count == 2 ? "twice"
                                        : times,
                           static_cast<unsigned long long>(k.line),
                           static_cast<unsigned long long>(k.column));
    }
    if (r.more != 0) {
        (void)std::fprintf(messages(), "  and %llu more of other kinds\n",
                           static_cast<unsigned long long>(r.more));
    }
}

} // namespace txbhog
