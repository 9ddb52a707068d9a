// What the library's tests and the fuzz targets share: the format stated
// apart from the library, byte by byte from its definition, and a runner
// that catches a kernel writing past its bound.
#ifndef TXB_TEST_SUPPORT_HPP
#define TXB_TEST_SUPPORT_HPP

#include <cstddef>
#include <vector>

#include <txb/txb.hpp>

#include "kernels.hpp"

namespace txb_test {

using bytes = std::vector<unsigned char>;

// The byte transform from its definition: bit i of the text byte is bit
// (i - 2) mod 8 of the TXB byte, then the result is XORed with 0xA7.
inline unsigned char decode_by_bits(unsigned char b)
{
    unsigned r = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (((b >> i) & 1U) != 0) {
            r |= 1U << ((i + 2) % 8);
        }
    }
    return static_cast<unsigned char>(r ^ 0xA7U);
}

// Its inverse, found by search.
inline unsigned char encode_by_bits(unsigned char t)
{
    unsigned v = 0;
    while (v < 255 && decode_by_bits(static_cast<unsigned char>(v)) != t) {
        ++v;
    }
    return static_cast<unsigned char>(v);
}

// The conversions from their definition: the line-break tests look at the
// byte as read.
inline bytes reference_to_text(const bytes& txb)
{
    bytes text;
    for (const unsigned char b : txb) {
        if (b == 0x0A) {
            text.push_back(0x0D);
            text.push_back(0x0A);
        } else {
            text.push_back(decode_by_bits(b));
        }
    }
    return text;
}

inline bytes reference_to_txb(const bytes& text)
{
    bytes txb;
    for (const unsigned char t : text) {
        if (t != 0x0D) {
            txb.push_back(t == 0x0A ? t : encode_by_bits(t));
        }
    }
    return txb;
}

// The block conversions of the public header, into outputs of their
// capacity bound.
inline bytes block_to_text(const bytes& in)
{
    bytes out(txb_to_text_capacity(in.size()));
    out.resize(txb_to_text(in, out));
    return out;
}

inline bytes block_to_txb(const bytes& in)
{
    bytes out(text_to_txb_capacity(in.size()));
    out.resize(text_to_txb(in, out));
    return out;
}

// A kernel run into an output of exactly its capacity bound, followed by
// guard bytes that must stay as they are.
struct guarded_run {
    bytes out;         // what the kernel reports it wrote
    bool within_bound; // it reported no more than the bound and touched no guard
};

inline guarded_run run_guarded(txb_detail::kernel_fn fn, const unsigned char* in, std::size_t n,
                               bool decoding)
{
    constexpr unsigned char guard = 0x5A;
    constexpr std::size_t guard_size = 64;
    const std::size_t cap = decoding ? txb_to_text_capacity(n) : text_to_txb_capacity(n);
    bytes out(cap + guard_size, guard);
    const std::size_t written = fn(in, n, out.data());
    bool within = written <= cap;
    for (std::size_t i = cap; i < out.size(); ++i) {
        within = within && out[i] == guard;
    }
    out.resize(written <= cap ? written : cap);
    return {out, within};
}

} // namespace txb_test

#endif // TXB_TEST_SUPPORT_HPP
