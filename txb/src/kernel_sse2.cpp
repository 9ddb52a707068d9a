// The SSE2 kernels: the group loop over 16 lanes. Every x86-64 processor
// has SSE2; a 32-bit x86 build uses them where the processor has it.
#include "kernels.hpp"

#ifdef TXB_X86_KERNELS

#include <immintrin.h>

#include <cstddef>
#include <cstring>

namespace txb_detail {

bool sse2_supported() noexcept
{
#ifdef __SSE2__
    return true; // every processor this build runs on
#else
    __builtin_cpu_init();
    return static_cast<bool>(__builtin_cpu_supports("sse2")); // int with g++, bool with clang++
#endif
}

} // namespace txb_detail

// Every function from here on is built for SSE2, each carrying the target
// itself (see kernel_avx2.cpp).
#define TXB_TARGET __attribute__((target("sse2")))
#include "group_loop.hpp"
#include "vector_ops.hpp"

namespace txb_detail {

namespace {

// The groups, then the short tail through the word kernel.
template <bool Decoding>
TXB_TARGET std::size_t sse2(const byte* in, std::size_t n, byte* out) noexcept
{
    std::size_t i = 0;
    const std::size_t o = convert_groups<Decoding, vector_ops<16>>(in, n, out, i);
    return o + (Decoding ? decode_word : encode_word)(in + i, n - i, out + o);
}

} // namespace

std::size_t decode_sse2(const byte* in, std::size_t n, byte* out) noexcept
{
    return sse2<true>(in, n, out);
}

std::size_t encode_sse2(const byte* in, std::size_t n, byte* out) noexcept
{
    return sse2<false>(in, n, out);
}

} // namespace txb_detail

#endif // TXB_X86_KERNELS
