// Every fast kernel must equal the scalar reference, byte for byte, for
// every input and wherever the input is cut.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <txb/txb.hpp>

#include "kernels.hpp"
#include "txb_test_support.hpp"

namespace txb_detail {
// Names the kernel in test output instead of dumping its bytes.
void PrintTo(const kernel& k, std::ostream* os);
void PrintTo(const kernel& k, std::ostream* os)
{
    *os << k.name;
}
} // namespace txb_detail

namespace {

using txb_detail::kernel;
using txb_detail::kernel_fn;
using txb_test::bytes;

// Runs a kernel into an output of exactly the capacity bound, followed by
// guard bytes that must stay untouched.
bytes run(kernel_fn fn, const bytes& in, bool decoding)
{
    txb_test::guarded_run r = txb_test::run_guarded(fn, in.data(), in.size(), decoding);
    EXPECT_TRUE(r.within_bound) << "wrote past the capacity bound";
    return std::move(r.out);
}

// Every kernel but the reference that this processor supports.
std::vector<kernel> fast_kernels()
{
    std::vector<kernel> list;
    for (const kernel& k : txb_detail::kernels()) {
        if (k.supported() && k.decode != txb_detail::decode_scalar) {
            list.push_back(k);
        }
    }
    return list;
}

class Kernel : public testing::TestWithParam<kernel> {
protected:
    static void expect_same(const bytes& in)
    {
        const kernel& k = GetParam();
        ASSERT_EQ(run(k.decode, in, true), run(txb_detail::decode_scalar, in, true));
        ASSERT_EQ(run(k.encode, in, false), run(txb_detail::encode_scalar, in, false));
    }
};

// Text-like background: letters, spaces and a line break now and then.
bytes background(std::size_t n, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    bytes b(n);
    for (auto& c : b) {
        const auto r = rng() % 64;
        c = r == 0 ? 0x0A : r == 1 ? 0x0D : static_cast<unsigned char>('a' + r % 26);
    }
    return b;
}

TEST_P(Kernel, EveryByteValueAtEveryOffsetAndLength)
{
    for (std::size_t len = 0; len <= 160; len += (len < 72 ? 1 : 11)) {
        const bytes base = background(len, static_cast<std::uint32_t>(len));
        for (std::size_t at = 0; at < len; ++at) {
            for (unsigned v = 0; v < 256; ++v) {
                bytes in = base;
                in[at] = static_cast<unsigned char>(v);
                expect_same(in);
                if (HasFatalFailure()) {
                    FAIL() << GetParam().name << " differs: length " << len << ", byte " << v
                           << " at " << at;
                }
            }
        }
        expect_same(base);
    }
}

TEST_P(Kernel, EveryPairOfLineBreaksOrCarriageReturns)
{
    // Two LFs, two CRs or one of each at every pair of places, in the first
    // blocks of the input and across the point where a long input is taken
    // in parts: one or two in a block, on either side of its middle, at its
    // edges, or in neighbouring blocks.
    struct placement {
        unsigned char first, second;
    };
    const placement kinds[] = {{0x0A, 0x0A}, {0x0D, 0x0D}, {0x0D, 0x0A}};
    for (const std::size_t base : {std::size_t{0}, std::size_t{4096 - 80}}) {
        const std::size_t span = base == 0 ? 160 : 100;
        bytes plain(base + span + 100, 'x');
        for (const placement k : kinds) {
            for (std::size_t p = 0; p < span; ++p) {
                for (std::size_t q = p + 1; q < span; ++q) {
                    bytes in = plain;
                    in[base + p] = k.first;
                    in[base + q] = k.second;
                    expect_same(in);
                    if (HasFatalFailure()) {
                        FAIL() << GetParam().name << " differs: " << int{k.first} << " at "
                               << base + p << ", " << int{k.second} << " at " << base + q;
                    }
                }
            }
        }
    }
}

TEST_P(Kernel, DenseLineBreaksAndCarriageReturns)
{
    std::mt19937 rng(7);
    const unsigned char alphabet[] = {0x0A, 0x0D, 'x', 0x8F, 0x6B, 0xAA, 0x00};
    for (const std::size_t len : {64U, 65U, 127U, 1000U, 4099U}) {
        expect_same(bytes(len, 0x0A));
        expect_same(bytes(len, 0x0D));
        bytes alt(len);
        for (std::size_t i = 0; i < len; ++i) {
            alt[i] = i % 2 != 0 ? 0x0D : 0x0A;
        }
        expect_same(alt);
        for (int round = 0; round < 50; ++round) {
            bytes in(len);
            for (auto& c : in) {
                c = alphabet[rng() % sizeof alphabet];
            }
            expect_same(in);
        }
    }
}

TEST_P(Kernel, ChunkedConversionEqualsTheWhole)
{
    // Cuts at every chunk size from 1 to 130 and a few large ones, so that
    // cuts fall between a CR and its LF, on an LF and inside groups.
    const bytes text = background(20'000, 99);
    const kernel& k = GetParam();
    const bytes whole_dec = run(txb_detail::decode_scalar, text, true);
    const bytes whole_enc = run(txb_detail::encode_scalar, text, false);
    std::vector<std::size_t> sizes;
    for (std::size_t s = 1; s <= 130; ++s) {
        sizes.push_back(s);
    }
    sizes.insert(sizes.end(), {1000, 4096, 8191, 20'000});
    for (const std::size_t chunk : sizes) {
        bytes dec;
        bytes enc;
        for (std::size_t at = 0; at < text.size(); at += chunk) {
            const bytes piece(text.begin() + static_cast<std::ptrdiff_t>(at),
                              text.begin() +
                                  static_cast<std::ptrdiff_t>(std::min(at + chunk, text.size())));
            const bytes d = run(k.decode, piece, true);
            const bytes e = run(k.encode, piece, false);
            dec.insert(dec.end(), d.begin(), d.end());
            enc.insert(enc.end(), e.begin(), e.end());
        }
        ASSERT_EQ(dec, whole_dec) << k.name << " chunk " << chunk;
        ASSERT_EQ(enc, whole_enc) << k.name << " chunk " << chunk;
    }
}

INSTANTIATE_TEST_SUITE_P(Fast, Kernel, testing::ValuesIn(fast_kernels()),
                         [](const testing::TestParamInfo<kernel>& p) {
                             return std::string(p.param.name);
                         });

// The kernels this build should hold, fastest first, and whether this
// processor can run each: worked out from what the compiler targets and
// what the processor reports, apart from the table.
struct expected_kernel {
    std::string name;
    bool runs_here;
};

#ifdef TXB_X86_KERNELS
// Whether the processor has `flag`, as the system reports it: the flags
// line of /proc/cpuinfo, which lists only what the kernel lets programs
// use. This is apart from the library's own test (the compiler's
// built-in); where the system has no such file, that built-in is all
// there is to ask.
bool cpu_has(const std::string& flag)
{
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);) {
        if (line.rfind("flags", 0) == 0) {
            std::istringstream words(line.substr(line.find(':') + 1));
            for (std::string word; words >> word;) {
                if (word == flag) {
                    return true;
                }
            }
            return false;
        }
    }
    __builtin_cpu_init();
    return (flag == "avx2" && __builtin_cpu_supports("avx2")) ||
           (flag == "popcnt" && __builtin_cpu_supports("popcnt")) ||
           (flag == "bmi1" && __builtin_cpu_supports("bmi")) ||
           (flag == "sse2" && __builtin_cpu_supports("sse2"));
}
#endif

std::vector<expected_kernel> expected_kernels()
{
    std::vector<expected_kernel> list;
#ifdef TXB_X86_KERNELS
    list.push_back({"avx2", cpu_has("avx2") && cpu_has("popcnt") && cpu_has("bmi1")});
    list.push_back({"sse2", cpu_has("sse2")});
#endif
    list.push_back({"word", true});
    list.push_back({"scalar", true});
    return list;
}

TEST(KernelList, HoldsTheExpectedKernelsSlowestFirstEachSupportedWhereItRuns)
{
    // A kernel added to the table fails here until this test knows when a
    // processor can run it.
    const auto table = txb_detail::kernels();
    const auto expected = expected_kernels();
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const expected_kernel& e = expected[expected.size() - 1 - i];
        EXPECT_EQ(table[i].name, e.name) << "place " << i;
        EXPECT_EQ(table[i].supported(), e.runs_here) << e.name;
    }
    EXPECT_EQ(table[0].decode, txb_detail::decode_scalar);
    EXPECT_FALSE(fast_kernels().empty());
}

TEST(KernelList, EveryKernelHasTestRunsOfItsOwn)
{
    // The build reads the kernels' names from the table for their test
    // runs under each kernel; a table it cannot read fails here.
    constexpr std::string_view tested[] = {TXB_TESTED_KERNELS};
    for (const kernel& k : txb_detail::kernels()) {
        EXPECT_NE(std::find(std::begin(tested), std::end(tested), k.name), std::end(tested))
            << k.name << " has no test runs of its own";
    }
}

TEST(KernelList, TheChosenKernelIsTheFastestThisProcessorSupports)
{
    std::string fastest;
    for (const expected_kernel& e : expected_kernels()) {
        if (e.runs_here && fastest.empty()) {
            fastest = e.name;
        }
    }
    EXPECT_EQ(txb_detail::fastest_supported_kernel().name, fastest);
    // A forced kernel serves until another is forced.
    ASSERT_TRUE(txb_detail::use_kernel("scalar"));
    EXPECT_STREQ(txb_detail::active_kernel().name, "scalar");
    EXPECT_FALSE(txb_detail::use_kernel("no such kernel"));
    EXPECT_STREQ(txb_detail::active_kernel().name, "scalar");
    ASSERT_TRUE(txb_detail::use_kernel(fastest));
    EXPECT_EQ(txb_detail::active_kernel().name, fastest);
}

} // namespace
