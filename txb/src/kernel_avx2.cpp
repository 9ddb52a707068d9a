// The AVX2 kernels: blocks of 64 bytes, converted in two passes over a run
// of the input, for processors with AVX2 (and the popcount and first
// bit-manipulation instructions that every such processor has).
//
// The first pass converts the run into a small buffer that stays in the
// first-level cache and notes, for each block, the bit mask of its LFs
// (decoding) or CRs (encoding), taken from the bytes as read. The second
// pass moves the converted bytes to their places with plain loads and
// stores, one half-block of 32 bytes at a time: the half is stored whole,
// then the rest of it from its LF or CR on is stored again, shifted by
// one byte. The later store overwrites what the earlier one wrote past its
// own segment, and without an LF or CR it lands just past the half's own
// output, where the next half's stores come later. Text has a line break
// every few dozen bytes, so almost every block has at most one per half and
// takes this path without a branch going astray; any other block goes
// through byte shuffles, which cost the same whatever the number.
#include "kernels.hpp"

#ifdef TXB_X86_KERNELS

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace txb_detail {

bool avx2_supported() noexcept
{
    __builtin_cpu_init();
    // The built-in gives int with g++ and bool with clang++.
    return static_cast<bool>(__builtin_cpu_supports("avx2")) &&
           static_cast<bool>(__builtin_cpu_supports("popcnt")) &&
           static_cast<bool>(__builtin_cpu_supports("bmi"));
}

} // namespace txb_detail

// Every function from here on is built for AVX2 and runs only where
// avx2_supported() says so. Each carries the target itself, so that the
// standard templates it calls are not built for AVX2 in turn: the linker
// may keep any file's copy of those, for every caller.
#define TXB_TARGET __attribute__((target("avx2,popcnt,bmi")))
#include "vector_ops.hpp"

namespace txb_detail {
// NOLINTNEXTLINE(cert-dcl59-cpp,google-build-namespaces): this file's own
namespace {

using ops = vector_ops<32>;

constexpr std::size_t block = 64;
constexpr std::size_t half = block / 2;
constexpr std::size_t run_size = 4096;
// Bytes converted past the end of a run: the shifted stores of its last
// block read that far.
constexpr std::size_t run_ahead = 64;
// The shifted load of the second half starts at most a half, the LF's or
// CR's place (a half when it has none) and one byte past the block's start,
// and reads a half.
static_assert(run_ahead >= half + half + 1 + half - block);
static_assert(run_size % block == 0 && run_ahead % ops::width == 0);

struct staged_run {
    alignas(32) unsigned char bytes[run_size + run_ahead];
    std::uint64_t marks[run_size / block];
};

template <bool Decoding> TXB_TARGET ops::vec convert(ops::vec x) noexcept
{
    return Decoding ? ops::decode(x) : ops::encode(x);
}

template <bool Decoding> TXB_TARGET std::uint64_t marks(ops::vec x) noexcept
{
    return Decoding ? ops::lf_mask(x) : ops::cr_mask(x);
}

// First pass over in[0, len + run_ahead); len is a multiple of the block.
template <bool Decoding>
TXB_TARGET void stage(const unsigned char* in, std::size_t len, staged_run& r) noexcept
{
    for (std::size_t b = 0; b < len; b += block) {
        const ops::vec lo = ops::load(in + b);
        const ops::vec hi = ops::load(in + b + half);
        ops::store(r.bytes + b, convert<Decoding>(lo));
        ops::store(r.bytes + b + half, convert<Decoding>(hi));
        r.marks[b / block] = marks<Decoding>(lo) | std::uint64_t{marks<Decoding>(hi)} << half;
    }
    for (std::size_t b = len; b < len + run_ahead; b += ops::width) {
        ops::store(r.bytes + b, convert<Decoding>(ops::load(in + b)));
    }
}

// The shuffles: each 8 converted bytes go through a byte shuffle chosen by
// their 8-bit mask, which inserts a CR before each LF (decoding) or squeezes
// the CRs out (encoding). Unused shuffle lanes (0x80) come out as zero.
struct shuffle_tables {
    alignas(16) unsigned char expand[256][16];
    alignas(16) unsigned char compress[256][16];
};

constexpr shuffle_tables make_shuffle_tables()
{
    shuffle_tables t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned e = 0;
        unsigned c = 0;
        for (unsigned j = 0; j < 8; ++j) {
            if (((m >> j) & 1U) != 0) {
                t.expand[m][e++] = 8; // lane 8 holds a CR
            } else {
                t.compress[m][c++] = static_cast<unsigned char>(j);
            }
            t.expand[m][e++] = static_cast<unsigned char>(j);
        }
        for (; e < 16; ++e) {
            t.expand[m][e] = 0x80;
        }
        for (; c < 16; ++c) {
            t.compress[m][c] = 0x80;
        }
    }
    return t;
}

constexpr shuffle_tables tables = make_shuffle_tables();

TXB_TARGET __m128i control(const unsigned char (&row)[16]) noexcept
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(row));
}

// One converted block through the shuffles, eight bytes at a time. Each
// piece's store reaches 16 bytes (decoding) or 8 (encoding) past where the
// piece's output starts.
template <bool Decoding>
TXB_TARGET std::size_t shuffle_block(const unsigned char* from, std::uint64_t m,
                                     unsigned char* to) noexcept
{
    const __m128i cr = _mm_set1_epi8(static_cast<char>(txb_carriage_return));
    std::size_t o = 0;
    for (std::size_t k = 0; k < block / 8; ++k) {
        const auto mb = static_cast<unsigned>((m >> (8 * k)) & 0xFFU);
        const __m128i piece = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + 8 * k));
        if constexpr (Decoding) {
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(to + o),
                _mm_shuffle_epi8(_mm_unpacklo_epi64(piece, cr), control(tables.expand[mb])));
            o += 8 + static_cast<std::size_t>(__builtin_popcount(mb));
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(to + o),
                             _mm_shuffle_epi8(piece, control(tables.compress[mb])));
            o += 8 - static_cast<std::size_t>(__builtin_popcount(mb));
        }
    }
    return o;
}

// One half-block with at most one LF or CR (mask m) into `out`.
template <bool Decoding>
TXB_TARGET std::size_t place_half(const unsigned char* t, unsigned m, unsigned char* out) noexcept
{
    // `half` when there is none: the bit above makes the count defined for
    // a mask of zero without a test, which would become a branch.
    const auto at = static_cast<std::size_t>(__builtin_ctzll(m | std::uint64_t{1} << half));
    const auto one = static_cast<std::size_t>(__builtin_popcount(m));
    ops::store(out, ops::load(t));
    if constexpr (Decoding) {
        out[at] = txb_carriage_return;
        ops::store(out + at + 1, ops::load(t + at));
        return half + one;
    } else {
        ops::store(out + at, ops::load(t + at + 1));
        return half - one;
    }
}

// How far past the start of a block's output its stores reach, at most:
// the shuffles of its last piece, or the shifted store of its second half.
constexpr std::size_t store_reach(bool decoding)
{
    const std::size_t pieces = decoding ? 7 * 16 + 16 : 7 * 8 + 8;
    const std::size_t halves = decoding ? (half + 1) + half + 1 + half : half + half + half;
    return std::max(pieces, halves);
}

// Second pass: the blocks of a staged run into `out`; returns the bytes
// written.
template <bool Decoding>
TXB_TARGET std::size_t place(const staged_run& r, std::size_t len, unsigned char* out) noexcept
{
    std::size_t o = 0;
    for (std::size_t b = 0; b < len; b += block) {
        const std::uint64_t m = r.marks[b / block];
        const unsigned char* const t = r.bytes + b;
        const auto lo = static_cast<unsigned>(m);
        const auto hi = static_cast<unsigned>(m >> half);
        if (((lo & (lo - 1)) | (hi & (hi - 1))) != 0) [[unlikely]] {
            o += shuffle_block<Decoding>(t, m, out + o);
            continue;
        }
        o += place_half<Decoding>(t, lo, out + o);
        o += place_half<Decoding>(t + half, hi, out + o);
    }
    return o;
}

// Runs are taken while block + run_ahead input bytes are left. A block's
// output starts at most 2i (decoding) or i (encoding) into the output, and
// its stores reach store_reach() past that: within the capacity bound
// while that much input is left.
constexpr std::size_t min_left = block + run_ahead;
static_assert(store_reach(true) <= 2 * min_left);
static_assert(store_reach(false) <= min_left);

// The runs, then the short tail through the word kernel.
template <bool Decoding>
TXB_TARGET std::size_t avx2(const unsigned char* in, std::size_t n, unsigned char* out) noexcept
{
    staged_run r;
    std::size_t i = 0;
    std::size_t o = 0;
    while (n - i >= min_left) {
        const std::size_t len = std::min(run_size, (n - i - run_ahead) / block * block);
        stage<Decoding>(in + i, len, r);
        o += place<Decoding>(r, len, out + o);
        i += len;
    }
    return o + (Decoding ? decode_word : encode_word)(in + i, n - i, out + o);
}

} // namespace

std::size_t decode_avx2(const byte* in, std::size_t n, byte* out) noexcept
{
    return avx2<true>(in, n, out);
}

std::size_t encode_avx2(const byte* in, std::size_t n, byte* out) noexcept
{
    return avx2<false>(in, n, out);
}

} // namespace txb_detail

#endif // TXB_X86_KERNELS
