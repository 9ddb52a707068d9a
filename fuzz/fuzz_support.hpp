// Helpers shared by the fuzz targets.
#ifndef TXB_FUZZ_SUPPORT_HPP
#define TXB_FUZZ_SUPPORT_HPP

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <txb/txb.hpp>

namespace txb_fuzz {

using bytes = std::vector<unsigned char>;

inline void check(bool ok)
{
    if (!ok) {
        std::abort();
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

inline bytes decode(const bytes& in)
{
    bytes out(txb_text_capacity(in.size()));
    out.resize(txb_to_text(in, out));
    return out;
}

inline bytes encode(const bytes& in)
{
    bytes out(txb_txb_capacity(in.size()));
    out.resize(text_to_txb(in, out));
    return out;
}

// The same conversion through stdio streams in memory.
inline bytes through_stream(txb_status (*convert)(std::FILE*, std::FILE*) noexcept, const bytes& in)
{
    bytes copy = in;
    copy.push_back(0); // a valid buffer even for an empty input
    std::FILE* src = fmemopen(copy.data(), in.size(), "rb");
    char* text = nullptr;
    std::size_t len = 0;
    std::FILE* dst = open_memstream(&text, &len);
    check(src != nullptr && dst != nullptr);
    check(convert(src, dst) == txb_status::ok);
    check(std::fclose(src) == 0 && std::fclose(dst) == 0);
    bytes out(text, text + len);
    std::free(text);
    return out;
}

} // namespace txb_fuzz

#endif // TXB_FUZZ_SUPPORT_HPP
