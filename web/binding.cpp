// The page's way into the library: the two block conversions and their
// capacity bounds, as plain C functions on byte buffers in the module's
// memory. web/codec.js wraps them for the page.
#include <cstddef>

#include <emscripten/emscripten.h>

#include <txb/txb.hpp>

extern "C" {

EMSCRIPTEN_KEEPALIVE std::size_t txb_page_to_text_capacity(std::size_t txb_size) noexcept
{
    return txb_to_text_capacity(txb_size);
}

EMSCRIPTEN_KEEPALIVE std::size_t txb_page_to_txb_capacity(std::size_t text_size) noexcept
{
    return text_to_txb_capacity(text_size);
}

// Each returns the bytes written to `out`, or txb_npos when `capacity` is
// below the bound.
EMSCRIPTEN_KEEPALIVE std::size_t txb_page_to_text(const unsigned char* in, std::size_t size,
                                                  unsigned char* out, std::size_t capacity) noexcept
{
    return txb_to_text({in, size}, {out, capacity});
}

EMSCRIPTEN_KEEPALIVE std::size_t txb_page_to_txb(const unsigned char* in, std::size_t size,
                                                 unsigned char* out, std::size_t capacity) noexcept
{
    return text_to_txb({in, size}, {out, capacity});
}

} // extern "C"
