// Throughput of each conversion kernel in memory, on text-like data and on
// the worst cases (every byte a line break; every other byte a CR).
#include <benchmark/benchmark.h>
#include <txb/txb.hpp>

#include "kernels.hpp"
#include "sample_data.hpp"

namespace {

using bytes = std::vector<unsigned char>;

constexpr std::size_t block = std::size_t{64} * 1024; // what the streams convert at once
constexpr std::size_t pool = std::size_t{4} << 20;    // different blocks to cycle through

bytes txb_like()
{
    const bytes text = txb_bench::text_like(pool, "\n");
    bytes out(text.size());
    out.resize(text_to_txb(text, out));
    return out;
}

bytes every_other_cr()
{
    bytes b(pool);
    for (std::size_t i = 0; i < b.size(); ++i) {
        b[i] = i % 2 ? 0x0D : 'x';
    }
    return b;
}

// Converts `in` one stream-sized block after another, as the programs do,
// so that the branch predictor cannot learn one repeated block.
void run(benchmark::State& state, txb_detail::kernel_fn fn, const bytes& in, bool decoding)
{
    bytes out(decoding ? txb_to_text_capacity(block) : block);
    std::size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn(in.data() + at, block, out.data()));
        benchmark::ClobberMemory();
        at = at + 2 * block <= in.size() ? at + block : 0;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(block));
}

void register_all()
{
    static const bytes txb = txb_like();
    static const bytes crlf_text = txb_bench::text_like(pool, "\r\n");
    static const bytes all_lf(pool, 0x0A);
    static const bytes half_cr = every_other_cr();
    for (const auto& k : txb_detail::kernels()) {
        if (!k.supported()) {
            continue;
        }
        const std::string n = k.name;
        const auto decode = k.decode;
        const auto encode = k.encode;
        benchmark::RegisterBenchmark(("decode/text/" + n).c_str(),
                                     [=](benchmark::State& s) { run(s, decode, txb, true); });
        benchmark::RegisterBenchmark(("encode/crlf_text/" + n).c_str(), [=](benchmark::State& s) {
            run(s, encode, crlf_text, false);
        });
        benchmark::RegisterBenchmark(("decode/all_lf/" + n).c_str(),
                                     [=](benchmark::State& s) { run(s, decode, all_lf, true); });
        benchmark::RegisterBenchmark(("encode/half_cr/" + n).c_str(),
                                     [=](benchmark::State& s) { run(s, encode, half_cr, false); });
    }
}

} // namespace

int main(int argc, char** argv)
{
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
