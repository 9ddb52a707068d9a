// Block and stream conversions on top of the fastest usable kernel.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <txb/txb.hpp>

#include "kernels.hpp"

namespace txb_detail {

namespace {

// Slowest first; only the last one may need instructions that not every
// processor of its kind has.
constexpr std::array<kernel, kernel_count> built_in{{
    {"scalar", decode_scalar, encode_scalar, true},
    {"swar", decode_swar, encode_swar, true},
#ifdef TXB_HAVE_X86_KERNELS
    {"sse2", decode_sse2, encode_sse2, true},
    {"avx2", decode_avx2, encode_avx2, true},
#endif
}};

// Whether this processor can run the last kernel in the list.
bool last_usable() noexcept
{
#if !defined(TXB_HAVE_X86_KERNELS)
    return true;
#elif defined(__GNUC__) || defined(__clang__)
    // Every processor with AVX2 has popcount and the first bit-manipulation
    // set too; the kernel is built for all three. (The built-in gives int
    // with g++ and bool with clang++.)
    return static_cast<bool>(__builtin_cpu_supports("avx2")) &&
           static_cast<bool>(__builtin_cpu_supports("popcnt")) &&
           static_cast<bool>(__builtin_cpu_supports("bmi"));
#else
    return false;
#endif
}

} // namespace

std::array<kernel, kernel_count> kernels() noexcept
{
    std::array<kernel, kernel_count> list = built_in;
    list.back().usable = last_usable();
    return list;
}

const kernel& best_kernel() noexcept
{
    return last_usable() ? built_in[kernel_count - 1] : built_in[kernel_count - 2];
}

} // namespace txb_detail

std::size_t txb_to_text(std::span<const unsigned char> in, std::span<unsigned char> out) noexcept
{
    if (out.size() < txb_text_capacity(in.size())) {
        return txb_npos;
    }
    return txb_detail::best_kernel().decode(in.data(), in.size(), out.data());
}

std::size_t text_to_txb(std::span<const unsigned char> in, std::span<unsigned char> out) noexcept
{
    if (out.size() < txb_txb_capacity(in.size())) {
        return txb_npos;
    }
    return txb_detail::best_kernel().encode(in.data(), in.size(), out.data());
}

namespace {

// Output is written in whole pages: a write that ends inside a page costs the
// system far more than one that ends on its boundary, so the last partial
// page waits for the next write.
constexpr std::size_t page_size = 4096;

// Reads move 64 KiB at a time; writes wait for about 512 KiB of output, as
// few large writes cost the system much less than many small ones. Both
// buffers together stay well under a mebibyte.
constexpr std::size_t read_size = std::size_t{64} * 1024;
constexpr std::size_t write_size = std::size_t{512} * 1024;

} // namespace

txb_status txb_detail::pump(std::FILE* in, std::FILE* out, direction d,
                            std::span<unsigned char> in_buf,
                            std::span<unsigned char> out_buf) noexcept
{
    std::size_t pending = 0; // converted bytes not yet written
    const auto write_pages = [&](bool all) {
        const std::size_t ready = all ? pending : pending - pending % page_size;
        if (std::fwrite(out_buf.data(), 1, ready, out) != ready) {
            return false;
        }
        std::memmove(out_buf.data(), out_buf.data() + ready, pending - ready);
        pending -= ready;
        return true;
    };
    for (;;) {
        const std::size_t got = std::fread(in_buf.data(), 1, in_buf.size(), in);
        if (got != 0) {
            if (pending + d.capacity(got) > out_buf.size() && !write_pages(false)) {
                return txb_status::write_failed;
            }
            pending += d.convert(in_buf.data(), got, out_buf.data() + pending);
        }
        if (got < in_buf.size()) {
            // A short read means the end of the input or a failure. What
            // was read before a failure is still written out.
            if (std::ferror(in) != 0) {
                return write_pages(true) ? txb_status::read_failed : txb_status::write_failed;
            }
            if (std::feof(in) != 0) {
                break;
            }
        }
    }
    if (!write_pages(true) || std::fflush(out) != 0) {
        return txb_status::write_failed;
    }
    return txb_status::ok;
}

namespace {

using txb_detail::direction;
using txb_detail::pump;

txb_status convert_stream(std::FILE* in, std::FILE* out, direction d) noexcept
{
    const std::size_t out_size = page_size + std::max(write_size, d.capacity(read_size));
    if (auto* heap = static_cast<unsigned char*>(std::malloc(page_size + read_size + out_size))) {
        // Page-aligned buffers: the system copies into and out of them much
        // faster than into unaligned ones.
        const auto misalign = reinterpret_cast<std::uintptr_t>(heap) % page_size;
        unsigned char* const base = heap + (page_size - misalign) % page_size;
        const txb_status s = pump(in, out, d, {base, read_size}, {base + read_size, out_size});
        std::free(heap);
        return s;
    }
    // Without memory to spare, small buffers on the stack do the same work.
    std::array<unsigned char, page_size> small_in;
    std::array<unsigned char, 3 * page_size> small_out;
    return pump(in, out, d, small_in, small_out);
}

} // namespace

txb_status txb_to_text(std::FILE* in, std::FILE* out) noexcept
{
    return convert_stream(in, out, {txb_detail::best_kernel().decode, txb_text_capacity});
}

txb_status text_to_txb(std::FILE* in, std::FILE* out) noexcept
{
    return convert_stream(in, out, {txb_detail::best_kernel().encode, txb_txb_capacity});
}
