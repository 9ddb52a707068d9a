// The word kernels: eight bytes at a time in a 64-bit word, in portable
// C++, on every system of either byte order.
#include <bit>
#include <cstdint>
#include <cstring>

#include "kernels.hpp"

#define TXB_TARGET // the compiler's own target
#include "group_loop.hpp"

namespace txb_detail {

namespace {

// Eight lanes of one byte in a 64-bit word, loaded from memory as it lies:
// the first byte in memory is the lowest lane on little-endian systems and
// the highest on big-endian ones. A lane mask has 0x80 set in each matching
// lane.
struct word_ops {
    static constexpr std::size_t width = 8;
    using vec = std::uint64_t;
    static constexpr bool little = std::endian::native == std::endian::little;
    static_assert(little || std::endian::native == std::endian::big);

    static constexpr vec lanes(unsigned v) noexcept { return 0x0101010101010101ULL * v; }

    static vec load(const byte* p) noexcept
    {
        vec v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void store(byte* p, vec v) noexcept { std::memcpy(p, &v, sizeof v); }

    // 0x80 in exactly the lanes of x that equal c. No carry crosses a lane:
    // 0x7F + 0x7F stays below 0x100.
    static vec equal(vec x, unsigned c) noexcept
    {
        const vec v = x ^ lanes(c);
        return ~(((v & lanes(0x7F)) + lanes(0x7F)) | v | lanes(0x7F));
    }
    static vec lf_mask(vec x) noexcept { return equal(x, txb_line_break); }
    static vec cr_mask(vec x) noexcept { return equal(x, txb_carriage_return); }

    // The place in memory of the first matching lane of a mask, and the mask
    // without it.
    static std::size_t first_lane(vec m) noexcept
    {
        return static_cast<std::size_t>(little ? std::countr_zero(m) : std::countl_zero(m)) / 8;
    }
    static vec without_first(vec m) noexcept
    {
        return little ? m & (m - 1) : m ^ (vec{1} << (63 - std::countl_zero(m)));
    }

    // The byte transforms lane by lane; an LF lane comes out as LF.
    static vec decode(vec x) noexcept
    {
        const vec t =
            (((x << 2U) & lanes(0xFC)) | ((x >> 6U) & lanes(0x03))) ^ lanes(txb_decode_xor);
        return t ^ ((lf_mask(x) >> 7U) * (txb_decode_byte(txb_line_break) ^ txb_line_break));
    }
    static vec encode(vec x) noexcept
    {
        const vec t =
            (((x >> 2U) & lanes(0x3F)) | ((x << 6U) & lanes(0xC0))) ^ lanes(txb_encode_xor);
        return t ^ ((lf_mask(x) >> 7U) * (txb_encode_byte(txb_line_break) ^ txb_line_break));
    }
};

// The groups, then the short tail byte by byte.
template <bool Decoding> std::size_t word(const byte* in, std::size_t n, byte* out) noexcept
{
    std::size_t i = 0;
    const std::size_t o = convert_groups<Decoding, word_ops>(in, n, out, i);
    return o + (Decoding ? decode_scalar : encode_scalar)(in + i, n - i, out + o);
}

} // namespace

std::size_t decode_word(const byte* in, std::size_t n, byte* out) noexcept
{
    return word<true>(in, n, out);
}

std::size_t encode_word(const byte* in, std::size_t n, byte* out) noexcept
{
    return word<false>(in, n, out);
}

} // namespace txb_detail
