// Internal: the conversion kernels behind the block and stream conversions.
//
// Every kernel converts in[0, n) into out and returns the number of bytes
// written. `out` holds at least the capacity bound of the direction
// (2n for decoding, n for encoding) and does not overlap `in`. The scalar
// kernels are the reference that every faster kernel must equal.
#ifndef TXB_SRC_KERNELS_HPP
#define TXB_SRC_KERNELS_HPP

#include <array>
#include <cstddef>
#include <cstdio>
#include <span>

#include <txb/txb.hpp>

namespace txb_detail {

using byte = unsigned char;
using kernel_fn = std::size_t (*)(const byte* in, std::size_t n, byte* out) noexcept;

std::size_t decode_scalar(const byte* in, std::size_t n, byte* out) noexcept;
std::size_t encode_scalar(const byte* in, std::size_t n, byte* out) noexcept;

// Eight bytes at a time in a 64-bit word; portable C++.
std::size_t decode_swar(const byte* in, std::size_t n, byte* out) noexcept;
std::size_t encode_swar(const byte* in, std::size_t n, byte* out) noexcept;

#if defined(__x86_64__) || defined(_M_X64)
#define TXB_HAVE_X86_KERNELS 1
std::size_t decode_sse2(const byte* in, std::size_t n, byte* out) noexcept;
std::size_t encode_sse2(const byte* in, std::size_t n, byte* out) noexcept;
// Only to be called where kernels() marks them usable.
std::size_t decode_avx2(const byte* in, std::size_t n, byte* out) noexcept;
std::size_t encode_avx2(const byte* in, std::size_t n, byte* out) noexcept;
#endif

struct kernel {
    const char* name;
    kernel_fn decode;
    kernel_fn encode;
    bool usable; // false when this processor lacks the instructions
};

#ifdef TXB_HAVE_X86_KERNELS
inline constexpr std::size_t kernel_count = 4;
#else
inline constexpr std::size_t kernel_count = 2;
#endif

// Every kernel built into the library, the scalar reference first.
std::array<kernel, kernel_count> kernels() noexcept;

// The fastest usable kernel on this processor.
const kernel& best_kernel() noexcept;

// The stream loop behind the stream conversions, with the buffers given:
// `out_buf` must hold at least a page (4096 bytes) plus the capacity bound
// of a full `in_buf`.
struct direction {
    kernel_fn convert;
    std::size_t (*capacity)(std::size_t) noexcept;
};
txb_status pump(std::FILE* in, std::FILE* out, direction d, std::span<unsigned char> in_buf,
                std::span<unsigned char> out_buf) noexcept;

} // namespace txb_detail

#endif // TXB_SRC_KERNELS_HPP
