// Internal: the conversion kernels and the table they are chosen from.
//
// Every kernel converts in[0, n) into out and returns the number of bytes
// written. `out` holds at least the capacity bound of the direction
// (2n for decoding, n for encoding) and does not overlap `in`. The scalar
// kernels are the reference that every faster kernel must equal.
#ifndef TXB_SRC_KERNELS_HPP
#define TXB_SRC_KERNELS_HPP

#include <cstddef>
#include <span>
#include <string_view>

#include <txb/txb.hpp>

// The x86 vector kernels are built wherever the compiler targets x86 and
// offers the vector extensions they are written in; each is compiled for
// its own instruction set and used only where the processor has it.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define TXB_X86_KERNELS 1
#endif

namespace txb_detail {

using byte = unsigned char;
using kernel_fn = std::size_t (*)(const byte* in, std::size_t n, byte* out) noexcept;

// One byte at a time: the reference.
std::size_t decode_scalar(const byte* in, std::size_t n, byte* out) noexcept;
std::size_t encode_scalar(const byte* in, std::size_t n, byte* out) noexcept;

// Eight bytes at a time in a 64-bit word; portable C++.
std::size_t decode_word(const byte* in, std::size_t n, byte* out) noexcept;
std::size_t encode_word(const byte* in, std::size_t n, byte* out) noexcept;

#ifdef TXB_X86_KERNELS
// Only to be called where sse2_supported() and avx2_supported() say so.
bool sse2_supported() noexcept;
std::size_t decode_sse2(const byte* in, std::size_t n, byte* out) noexcept;
std::size_t encode_sse2(const byte* in, std::size_t n, byte* out) noexcept;
bool avx2_supported() noexcept;
std::size_t decode_avx2(const byte* in, std::size_t n, byte* out) noexcept;
std::size_t encode_avx2(const byte* in, std::size_t n, byte* out) noexcept;
#endif

struct kernel {
    const char* name;
    kernel_fn decode;
    kernel_fn encode;
    bool (*supported)() noexcept; // whether this processor has the instructions
};

// Every kernel built into the library, slowest first: the scalar reference,
// then each faster one.
std::span<const kernel> kernels() noexcept;

// The fastest kernel in the list that this processor supports, asked anew.
const kernel& fastest_supported_kernel() noexcept;

// The kernel that every conversion uses: the fastest supported one, chosen
// at the first conversion and kept.
const kernel& active_kernel() noexcept;

// Makes every later conversion use the kernel of that name, for tests and
// benchmarks. False, and nothing changed, when there is no such kernel or
// this processor does not support it.
bool use_kernel(std::string_view name) noexcept;

} // namespace txb_detail

#endif // TXB_SRC_KERNELS_HPP
