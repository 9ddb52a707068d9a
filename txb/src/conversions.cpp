// Block and stream conversions on top of the fastest usable kernel.
#include <array>
#include <cstring>

#include <txb/txb.hpp>

#include "kernels.hpp"

namespace txb_detail {

namespace {

bool cpu_has_avx2() noexcept
{
#if defined(TXB_HAVE_X86_KERNELS) && (defined(__GNUC__) || defined(__clang__))
    // Every processor with AVX2 has these too; the kernel is built for all.
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("popcnt") != 0 &&
           __builtin_cpu_supports("bmi") != 0;
#else
    return false;
#endif
}

} // namespace

std::array<kernel, kernel_count> kernels() noexcept
{
    return {{
        {"scalar", decode_scalar, encode_scalar, true},
        {"swar", decode_swar, encode_swar, true},
#ifdef TXB_HAVE_X86_KERNELS
        {"sse2", decode_sse2, encode_sse2, true},
        {"avx2", decode_avx2, encode_avx2, cpu_has_avx2()},
#endif
    }};
}

const kernel& best_kernel() noexcept
{
#ifdef TXB_HAVE_X86_KERNELS
    static constexpr kernel sse2{"sse2", decode_sse2, encode_sse2, true};
    static constexpr kernel avx2{"avx2", decode_avx2, encode_avx2, true};
    return cpu_has_avx2() ? avx2 : sse2;
#else
    static constexpr kernel portable{"swar", decode_swar, encode_swar, true};
    return portable;
#endif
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

// Bytes read per step. The buffers live on the stack of the conversion:
// 64 KiB in, up to 132 KiB out.
constexpr std::size_t block_size = std::size_t{64} * 1024;

// Output is written in whole pages: a write that ends inside a page costs the
// system far more than one that ends on its boundary, so the last partial
// page of each block waits for the next one.
constexpr std::size_t page_size = 4096;

template <std::size_t OutSize>
txb_status convert_stream(std::FILE* in, std::FILE* out, txb_detail::kernel_fn convert) noexcept
{
    std::array<unsigned char, block_size> in_block;
    std::array<unsigned char, page_size + OutSize> out_block;
    std::size_t pending = 0; // converted bytes not yet written, always < page_size
    for (;;) {
        const std::size_t got = std::fread(in_block.data(), 1, in_block.size(), in);
        if (got != 0) {
            pending += convert(in_block.data(), got, out_block.data() + pending);
            const std::size_t ready = pending - pending % page_size;
            if (ready != 0) {
                if (std::fwrite(out_block.data(), 1, ready, out) != ready) {
                    return txb_status::write_failed;
                }
                std::memmove(out_block.data(), out_block.data() + ready, pending - ready);
                pending -= ready;
            }
        }
        if (got < in_block.size()) {
            // A short read means the end of the input or a failure.
            if (std::ferror(in) != 0) {
                return txb_status::read_failed;
            }
            if (std::feof(in) != 0) {
                break;
            }
        }
    }
    if (std::fwrite(out_block.data(), 1, pending, out) != pending || std::fflush(out) != 0) {
        return txb_status::write_failed;
    }
    return txb_status::ok;
}

} // namespace

txb_status txb_to_text(std::FILE* in, std::FILE* out) noexcept
{
    return convert_stream<txb_text_capacity(block_size)>(in, out,
                                                         txb_detail::best_kernel().decode);
}

txb_status text_to_txb(std::FILE* in, std::FILE* out) noexcept
{
    return convert_stream<txb_txb_capacity(block_size)>(in, out,
                                                        txb_detail::best_kernel().encode);
}
