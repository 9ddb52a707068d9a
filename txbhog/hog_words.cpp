// What txbhog and the page say of an archive's damage. Put together by
// hand: the page's module carries no printf.
#include <cstring>
#include <string_view>

#include "hog_words.hpp"

namespace txbhog {

// Builds the phrase for a damage status in the caller's array, each piece appended at the running
// length n, which is also the result.
std::size_t damage_words(hog_status status, std::uint32_t size,
                         char (&out)[damage_words_room]) noexcept
{
    std::size_t n = 0;
    const auto put = [&](std::string_view piece) {
        // One byte stays free for the NUL: with n at 90, at most 5 more are copied.
        const std::size_t k = piece.size() < sizeof out - 1 - n ? piece.size() : sizeof out - 1 - n;
        std::memcpy(out + n, piece.data(), k);
        n += k;
    };
    switch (status) {
    case hog_status::header_cut_short: put("the file ends inside an entry's header"); break;
    case hog_status::size_past_end: {
        // Enough for the largest 32-bit size, 4294967295.
        char digits[10];
        std::size_t at = sizeof digits;
        // Digits come lowest first, so they fill from the end; a size of 0 still gives "0".
        do {
            digits[--at] = static_cast<char>('0' + size % 10);
            size /= 10;
        } while (size != 0);
        put("its size, ");
        put({digits + at, sizeof digits - at});
        put(" bytes, runs past the end of the file");
        break;
    }
    case hog_status::name_without_nul: put("an entry's name field holds no NUL"); break;
    case hog_status::bad_name: put("the name holds a control character or a path separator"); break;
    // Nothing is put, so the text is empty and 0 returned.
    default: break;
    }
    out[n] = '\0';
    return n;
}

} // namespace txbhog
