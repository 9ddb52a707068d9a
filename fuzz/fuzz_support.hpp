// Helpers shared by the fuzz targets.
#ifndef TXB_FUZZ_SUPPORT_HPP
#define TXB_FUZZ_SUPPORT_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include <txb/txb.hpp>

#include "kernels.hpp"
#include "txb_test_support.hpp"

namespace txb_fuzz {

using txb_test::bytes;

// What a failed check reports: the kernel in use and the whole input.
inline const char* current_kernel = "";
inline std::span<const std::uint8_t> current_input;

// Standard error is the report itself; nothing is left to tell of a
// failed write to it.
inline void fail(const char* what)
{
    (void)std::fprintf(stderr, "check failed: %s\nkernel: %s\ninput (%zu bytes):", what,
                       current_kernel, current_input.size());
    for (std::size_t i = 0; i < current_input.size(); ++i) {
        (void)std::fprintf(stderr, "%s%02x", i % 32 == 0 ? "\n  " : " ", current_input[i]);
    }
    (void)std::fprintf(stderr, "\n");
    std::abort();
}

inline void check(bool ok, const char* what)
{
    if (!ok) {
        fail(what);
    }
}

#define TXB_CHECK(condition) txb_fuzz::check((condition), #condition)

// Runs `body` once with each kernel that this processor supports serving
// every conversion.
template <class Body> void under_each_kernel(std::span<const std::uint8_t> input, Body body)
{
    current_input = input;
    for (const txb_detail::kernel& k : txb_detail::kernels()) {
        if (k.supported()) {
            current_kernel = k.name;
            check(txb_detail::use_kernel(k.name), "the kernel can be chosen");
            body();
        }
    }
}

inline bool has(const bytes& b, unsigned char c)
{
    return std::find(b.begin(), b.end(), c) != b.end();
}

inline std::size_t count(const bytes& b, unsigned char c)
{
    return static_cast<std::size_t>(std::count(b.begin(), b.end(), c));
}

using txb_test::block_to_text;
using txb_test::block_to_txb;
using txb_test::reference_to_text;
using txb_test::reference_to_txb;

// The same conversion through stdio streams in memory.
inline bytes through_stream(txb_status (*convert)(std::FILE*, std::FILE*) noexcept, const bytes& in)
{
    bytes copy = in;
    copy.push_back(0); // a valid buffer even for an empty input
    std::FILE* src = fmemopen(copy.data(), in.size(), "rb");
    char* text = nullptr;
    std::size_t len = 0;
    std::FILE* dst = open_memstream(&text, &len);
    TXB_CHECK(src != nullptr && dst != nullptr);
    TXB_CHECK(convert(src, dst) == txb_status::ok);
    TXB_CHECK(std::fclose(src) == 0 && std::fclose(dst) == 0);
    bytes out(text, text + len);
    std::free(text);
    return out;
}

} // namespace txb_fuzz

#endif // TXB_FUZZ_SUPPORT_HPP
