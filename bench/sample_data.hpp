// Made-up text-like data for the benchmarks: lines of 20 to 100 bytes of
// lower-case words, the same every run.
#ifndef TXB_BENCH_SAMPLE_DATA_HPP
#define TXB_BENCH_SAMPLE_DATA_HPP

#include <cstddef>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace txb_bench {

// A generator whose output the standard fixes, so that every platform
// makes the same bytes.
class rng {
public:
    explicit rng(std::uint32_t seed) : engine_(seed) {}
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(engine_()) % n; }

private:
    std::mt19937 engine_;
};

// `size` bytes of text with the given line end ("\n" or "\r\n").
inline std::vector<unsigned char> text_like(std::size_t size, std::string_view line_end)
{
    rng r(2026);
    std::vector<unsigned char> out;
    out.reserve(size + 128);
    while (out.size() < size) {
        const std::size_t len = 20 + r.below(81);
        const std::size_t start = out.size();
        while (out.size() - start < len) {
            const std::size_t word = 1 + r.below(9);
            for (std::size_t i = 0; i < word && out.size() - start < len; ++i) {
                out.push_back(static_cast<unsigned char>('a' + r.below(26)));
            }
            if (out.size() - start < len) {
                out.push_back(' ');
            }
        }
        out.insert(out.end(), line_end.begin(), line_end.end());
    }
    out.resize(size);
    return out;
}

} // namespace txb_bench

#endif // TXB_BENCH_SAMPLE_DATA_HPP
