// The scalar reference kernels and the portable 64-bit word kernels.
#include <bit>
#include <cstdint>
#include <cstring>

#include <txb/txb.hpp>

#include "kernel_loop.inc"
#include "kernels.hpp"

namespace txb_detail {

std::size_t decode_scalar(const byte* in, std::size_t n, byte* out) noexcept
{
    std::size_t o = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const byte b = in[i];
        if (b == txb_line_break) {
            out[o++] = txb_carriage_return;
            out[o++] = txb_line_break;
        } else {
            out[o++] = txb_decode_byte(b);
        }
    }
    return o;
}

std::size_t encode_scalar(const byte* in, std::size_t n, byte* out) noexcept
{
    std::size_t o = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const byte b = in[i];
        if (b == txb_carriage_return) {
            continue;
        }
        out[o++] = b == txb_line_break ? txb_line_break : txb_encode_byte(b);
    }
    return o;
}

namespace {

// Eight lanes of one byte in a 64-bit word. A lane mask has 0x80 set in
// each matching lane; the lowest lane is the first byte in memory, which
// holds on little-endian machines only.
struct word_ops {
    static constexpr std::size_t width = 8;
    using vec = std::uint64_t;
    static constexpr vec lanes(unsigned v) noexcept { return 0x0101010101010101ULL * v; }

    static vec load(const byte* p) noexcept
    {
        vec v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void store(byte* p, vec v) noexcept { std::memcpy(p, &v, sizeof v); }

    // 0x80 in exactly the lanes of x that equal c.
    static vec equal(vec x, unsigned c) noexcept
    {
        const vec v = x ^ lanes(c);
        return ~(((v & lanes(0x7F)) + lanes(0x7F)) | v | lanes(0x7F));
    }
    static vec lf_mask(vec x) noexcept { return equal(x, txb_line_break); }
    static vec cr_mask(vec x) noexcept { return equal(x, txb_carriage_return); }
    static std::size_t first_lane(vec m) noexcept
    {
        return static_cast<std::size_t>(std::countr_zero(m)) / 8;
    }

    // The byte transforms lane by lane; an LF lane comes out as LF.
    static vec decode(vec x) noexcept
    {
        const vec t = (((x << 2U) & lanes(0xFC)) | ((x >> 6U) & lanes(0x03))) ^ lanes(0xA7);
        return t ^ ((lf_mask(x) >> 7U) * (txb_decode_byte(txb_line_break) ^ txb_line_break));
    }
    static vec encode(vec x) noexcept
    {
        const vec t = (((x >> 2U) & lanes(0x3F)) | ((x << 6U) & lanes(0xC0))) ^ lanes(0xE9);
        return t ^ ((lf_mask(x) >> 7U) * (txb_encode_byte(txb_line_break) ^ txb_line_break));
    }
};

constexpr bool words_usable = std::endian::native == std::endian::little;

} // namespace

std::size_t decode_swar(const byte* in, std::size_t n, byte* out) noexcept
{
    std::size_t i = 0;
    std::size_t o = 0;
    if constexpr (words_usable) {
        o = decode_groups<word_ops>(in, n, out, i);
    }
    return o + decode_scalar(in + i, n - i, out + o);
}

std::size_t encode_swar(const byte* in, std::size_t n, byte* out) noexcept
{
    std::size_t i = 0;
    std::size_t o = 0;
    if constexpr (words_usable) {
        o = encode_groups<word_ops>(in, n, out, i);
    }
    return o + encode_scalar(in + i, n - i, out + o);
}

} // namespace txb_detail
