// Internal: the group loop shared by the word and SSE2 kernels.
//
// A group of W input bytes is transformed at once and stored. Line breaks
// (decoding: each LF becomes CR LF) and carriage returns (encoding: each CR
// is dropped) shift the rest of the group by one byte; each one is handled
// by converting the group again from that byte on and storing it at the
// shifted place. Later stores overwrite whatever an earlier store wrote past
// its own segment, so no byte is moved twice by hand.
//
// The loop runs while at least 2W input bytes are left, which keeps every
// load inside the input and every store inside the output's capacity; the
// caller converts the short tail with a narrower kernel.
//
// A group dense with line breaks or CRs costs one store per such byte; past
// `dense` of them the group is converted byte by byte instead, which keeps
// the worst cases (every byte a line break, every other byte a CR) at the
// speed of the scalar loop.
//
// The includer defines TXB_TARGET as the target attribute of its
// instruction set (or as nothing) first; each kernel file gets its own copy
// (the unnamed namespace), built for its own instruction set.
//
// V provides: width, vec, load, store, decode, encode (the byte transforms
// with the LF lanes kept as LF), lf_mask, cr_mask (a mask of the matching
// lanes), first_lane (the place of the first matching lane of a mask) and
// without_first (the mask without that lane).
#ifndef TXB_SRC_GROUP_LOOP_HPP
#define TXB_SRC_GROUP_LOOP_HPP

#include <cstddef>

#include "kernels.hpp"

#ifndef TXB_TARGET
#error "define TXB_TARGET before including group_loop.hpp"
#endif

namespace txb_detail {
// NOLINTNEXTLINE(cert-dcl59-cpp,google-build-namespaces): one copy per kernel file, see above
namespace {

inline constexpr int dense = 4;

// More than `dense` lanes set in m. Without a popcount instruction (older
// processors lack it) the test is kept cheap for the common masks of none
// or one lane.
template <class M> TXB_TARGET bool is_dense(M m) noexcept
{
#ifdef __POPCNT__
    return __builtin_popcountll(m) > dense;
#else
    if ((m & (m - 1)) == 0) {
        return false;
    }
    for (int j = 0; j < dense; ++j) {
        m &= m - 1;
    }
    return m != 0;
#endif
}

// Converts groups while at least 2W input bytes are left; sets `consumed`
// to the input taken and returns the output written.
template <bool Decoding, class V>
TXB_TARGET std::size_t convert_groups(const unsigned char* in, std::size_t n, unsigned char* out,
                                      std::size_t& consumed) noexcept
{
    constexpr std::size_t w = V::width;
    // Decoding: the last store of a group ends at most w + dense bytes past
    // the group's output, which starts at most 2i into the output: within
    // its capacity 2n while n - i >= 2w. Encoding stores end before the
    // group's own input does.
    static_assert(dense < static_cast<int>(w));
    std::size_t i = 0;
    std::size_t o = 0;
    while (n - i >= 2 * w) {
        const typename V::vec x = V::load(in + i);
        auto m = Decoding ? V::lf_mask(x) : V::cr_mask(x);
        if (is_dense(m)) {
            o += (Decoding ? decode_scalar : encode_scalar)(in + i, w, out + o);
            i += w;
            continue;
        }
        V::store(out + o, Decoding ? V::decode(x) : V::encode(x));
        std::size_t shift = 0;
        for (; m != 0; m = V::without_first(m)) {
            const std::size_t p = V::first_lane(m);
            if constexpr (Decoding) {
                // A CR before the LF, and the rest of the group one on.
                out[o + p + shift] = txb_carriage_return;
                ++shift;
                V::store(out + o + p + shift, V::decode(V::load(in + i + p)));
            } else {
                // The CR dropped, and the rest of the group one back.
                ++shift;
                V::store(out + o + p + 1 - shift, V::encode(V::load(in + i + p + 1)));
            }
        }
        i += w;
        o = Decoding ? o + w + shift : o + w - shift;
    }
    consumed = i;
    return o;
}

} // namespace
} // namespace txb_detail

#endif // TXB_SRC_GROUP_LOOP_HPP
