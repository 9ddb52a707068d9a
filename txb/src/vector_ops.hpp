// Internal: the x86 vector operations that the SSE2 and AVX2 kernels share,
// written once with the compiler's vector types for 16 or 32 lanes.
//
// The includer defines TXB_TARGET as the target attribute of its
// instruction set first. Each kernel file gets its own copy (the unnamed
// namespace), built for its own instruction set, so no code built for wider
// instructions can be shared with any other file. Nothing here instantiates
// a standard template with a vector type: such a copy would be built
// without the instruction set.
#ifndef TXB_SRC_VECTOR_OPS_HPP
#define TXB_SRC_VECTOR_OPS_HPP

#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include <txb/txb.hpp>

#ifndef TXB_TARGET
#error "define TXB_TARGET before including vector_ops.hpp"
#endif

namespace txb_detail {
// NOLINTNEXTLINE(cert-dcl59-cpp,google-build-namespaces): one copy per kernel file, see above
namespace {

// The vector types of each width, spelled out: the compiler takes a vector
// size only as a constant, not from a template parameter.
template <std::size_t Lanes> struct vector_types;
template <> struct vector_types<16> {
    using vec = unsigned char __attribute__((vector_size(16)));
    using wide = unsigned short __attribute__((vector_size(16)));
};
template <> struct vector_types<32> {
    using vec = unsigned char __attribute__((vector_size(32)));
    using wide = unsigned short __attribute__((vector_size(32)));
};

template <std::size_t Lanes> struct vector_ops {
    static constexpr std::size_t width = Lanes;
    using vec = typename vector_types<Lanes>::vec;
    using wide = typename vector_types<Lanes>::wide;

    TXB_TARGET static vec load(const unsigned char* p) noexcept
    {
        vec v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    TXB_TARGET static void store(unsigned char* p, vec v) noexcept { std::memcpy(p, &v, sizeof v); }

    // Byte shifts through 16-bit lanes; the masks drop the bits that cross.
    template <unsigned N> TXB_TARGET static vec shl(vec x) noexcept
    {
        return __builtin_bit_cast(vec, __builtin_bit_cast(wide, x) << N) &
               static_cast<unsigned char>(0xFFU << N);
    }
    template <unsigned N> TXB_TARGET static vec shr(vec x) noexcept
    {
        return __builtin_bit_cast(vec, __builtin_bit_cast(wide, x) >> N) &
               static_cast<unsigned char>(0xFFU >> N);
    }
    TXB_TARGET static vec equal(vec x, unsigned char c) noexcept
    {
        return __builtin_bit_cast(vec, x == c);
    }

    // Bit i set for each lane i whose top bit is set.
    TXB_TARGET static unsigned mask(vec m) noexcept
    {
        if constexpr (Lanes == 16) {
            __m128i r;
            std::memcpy(&r, &m, sizeof r);
            return static_cast<unsigned>(_mm_movemask_epi8(r));
        } else {
            __m256i r;
            std::memcpy(&r, &m, sizeof r);
            return static_cast<unsigned>(_mm256_movemask_epi8(r));
        }
    }
    TXB_TARGET static unsigned lf_mask(vec x) noexcept { return mask(equal(x, txb_line_break)); }
    TXB_TARGET static unsigned cr_mask(vec x) noexcept
    {
        return mask(equal(x, txb_carriage_return));
    }
    static std::size_t first_lane(unsigned m) noexcept
    {
        return static_cast<std::size_t>(__builtin_ctz(m)); // m is not zero
    }
    static unsigned without_first(unsigned m) noexcept { return m & (m - 1); }

    // The byte transforms lane by lane; an LF lane comes out as LF.
    TXB_TARGET static vec decode(vec x) noexcept
    {
        constexpr unsigned char fix = txb_decode_byte(txb_line_break) ^ txb_line_break;
        const vec t = (shl<2>(x) | shr<6>(x)) ^ txb_decode_xor;
        return t ^ (equal(x, txb_line_break) & fix);
    }
    TXB_TARGET static vec encode(vec x) noexcept
    {
        constexpr unsigned char fix = txb_encode_byte(txb_line_break) ^ txb_line_break;
        const vec t = (shr<2>(x) | shl<6>(x)) ^ txb_encode_xor;
        return t ^ (equal(x, txb_line_break) & fix);
    }
};

} // namespace
} // namespace txb_detail

#endif // TXB_SRC_VECTOR_OPS_HPP
