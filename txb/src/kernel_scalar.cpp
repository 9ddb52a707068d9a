// The scalar reference kernels: one byte at a time, as the format is
// defined. Every other kernel must give exactly what these give.
#include "kernels.hpp"

namespace txb_detail {

std::size_t decode_scalar(const byte* in, std::size_t n, byte* out) noexcept
{
    std::size_t o = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const byte b = in[i];
        if (b == txb_line_break) {
            out[o++] = txb_carriage_return;
            out[o++] = txb_line_break;
        } else {
            out[o++] = txb_decode_byte(b);
        }
    }
    return o;
}

std::size_t encode_scalar(const byte* in, std::size_t n, byte* out) noexcept
{
    std::size_t o = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const byte b = in[i];
        if (b == txb_carriage_return) {
            continue;
        }
        out[o++] = b == txb_line_break ? txb_line_break : txb_encode_byte(b);
    }
    return o;
}

} // namespace txb_detail
