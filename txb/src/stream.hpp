// Internal: the stream loop behind the stream conversions.
#ifndef TXB_SRC_STREAM_HPP
#define TXB_SRC_STREAM_HPP

#include <cstddef>
#include <cstdio>
#include <span>

#include <txb/txb.hpp>

#include "kernels.hpp"

namespace txb_detail {

// One direction of conversion: its kernel and its capacity bound.
struct direction {
    kernel_fn convert;
    std::size_t (*capacity)(std::size_t) noexcept;
};

// The stream loop with the buffers given: `out_buf` must hold at least a
// page (4096 bytes) plus the capacity bound of a full `in_buf`.
txb_status pump(std::FILE* in, std::FILE* out, direction d, std::span<unsigned char> in_buf,
                std::span<unsigned char> out_buf) noexcept;

// The stream loop in small buffers on the stack: what the stream
// conversions fall back on when no memory can be had.
txb_status pump_in_small_buffers(std::FILE* in, std::FILE* out, direction d) noexcept;

} // namespace txb_detail

#endif // TXB_SRC_STREAM_HPP
