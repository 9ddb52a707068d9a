// The stream loop: the stream conversions read, convert and write large
// blocks through the active kernel.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "stream.hpp"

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

// What the loop needs of its output buffer, for a read buffer of `in_size`:
// a page, and the larger of the two bounds, decoding's.
constexpr std::size_t out_size_for(std::size_t in_size) noexcept
{
    return page_size + txb_to_text_capacity(in_size);
}
static_assert(txb_to_text_capacity(read_size) >= text_to_txb_capacity(read_size));

// The buffers without memory to spare.
constexpr std::size_t small_in_size = page_size;
constexpr std::size_t small_out_size = 3 * page_size;
static_assert(small_out_size >= out_size_for(small_in_size));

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

txb_status txb_detail::pump_in_small_buffers(std::FILE* in, std::FILE* out, direction d) noexcept
{
    std::array<unsigned char, small_in_size> small_in;
    std::array<unsigned char, small_out_size> small_out;
    return pump(in, out, d, small_in, small_out);
}

namespace {

txb_status convert_stream(std::FILE* in, std::FILE* out, txb_detail::direction d) noexcept
{
    constexpr std::size_t out_size =
        page_size + std::max(write_size, txb_to_text_capacity(read_size));
    static_assert(out_size >= out_size_for(read_size));
    if (auto* heap = static_cast<unsigned char*>(std::malloc(page_size + read_size + out_size))) {
        // Page-aligned buffers: the system copies into and out of them much
        // faster than into unaligned ones.
        const auto misalign = reinterpret_cast<std::uintptr_t>(heap) % page_size;
        unsigned char* const base = heap + (page_size - misalign) % page_size;
        const txb_status s =
            txb_detail::pump(in, out, d, {base, read_size}, {base + read_size, out_size});
        std::free(heap);
        return s;
    }
    return txb_detail::pump_in_small_buffers(in, out, d);
}

} // namespace

txb_status txb_to_text(std::FILE* in, std::FILE* out) noexcept
{
    return convert_stream(in, out, {txb_detail::active_kernel().decode, txb_to_text_capacity});
}

txb_status text_to_txb(std::FILE* in, std::FILE* out) noexcept
{
    return convert_stream(in, out, {txb_detail::active_kernel().encode, text_to_txb_capacity});
}
