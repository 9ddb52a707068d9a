// The block conversions: one block in memory, through the active kernel.
#include "kernels.hpp"

// Both conversions check the output span against the worst case before they call the kernel, which
// is given no output size: 10 input bytes need room for 20 when decoding, 10 when encoding.
std::size_t txb_to_text(std::span<const unsigned char> in, std::span<unsigned char> out) noexcept
{
    if (out.size() < txb_to_text_capacity(in.size())) {
        return txb_npos;
    }
    return txb_detail::active_kernel().decode(in.data(), in.size(), out.data());
}

std::size_t text_to_txb(std::span<const unsigned char> in, std::span<unsigned char> out) noexcept
{
    if (out.size() < text_to_txb_capacity(in.size())) {
        return txb_npos;
    }
    return txb_detail::active_kernel().encode(in.data(), in.size(), out.data());
}
