// Writes a made-up text-like TXB file of a given size (lines of 20 to 100
// bytes), for the whole-program benchmarks: make_sample BYTES FILE
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <txb/txb.hpp>

#include "sample_data.hpp"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: make_sample BYTES FILE\n", stderr);
        return 1;
    }
    const std::size_t size = std::strtoull(argv[1], nullptr, 10);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    constexpr std::size_t chunk = std::size_t{1} << 20;
    std::vector<unsigned char> txb(chunk);
    // One chunk of text, repeated; its lines run on across the seams.
    const std::vector<unsigned char> text = txb_bench::text_like(chunk, "\n");
    txb.resize(text_to_txb(text, txb));
    for (std::size_t left = size; left > 0;) {
        const std::size_t n = left < txb.size() ? left : txb.size();
        if (std::fwrite(txb.data(), 1, n, out) != n) {
            std::perror(argv[2]);
            return 1;
        }
        left -= n;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
