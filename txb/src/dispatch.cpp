// The table of kernels, and the choice of the one every conversion uses.
#include <atomic>
#include <iterator>

#include "kernels.hpp"

namespace txb_detail {

namespace {

bool always() noexcept
{
    return true;
}

// Slowest first. The build reads the names from here for each kernel's own
// test runs: one entry a line, each starting with its name.
constexpr kernel table[] = {
    {"scalar", decode_scalar, encode_scalar, always},
    {"word", decode_word, encode_word, always},
#ifdef TXB_X86_KERNELS
    {"sse2", decode_sse2, encode_sse2, sse2_supported},
    {"avx2", decode_avx2, encode_avx2, avx2_supported},
#endif
};

// Null until the first conversion chooses. Choosing twice, from two threads
// at once, chooses the same kernel both times.
std::atomic<const kernel*> chosen{nullptr};

} // namespace

std::span<const kernel> kernels() noexcept
{
    return table;
}

const kernel& fastest_supported_kernel() noexcept
{
    for (auto k = std::rbegin(table); k != std::rend(table); ++k) {
        if (k->supported()) {
            return *k;
        }
    }
    return table[0]; // not reached: the reference is always supported
}

const kernel& active_kernel() noexcept
{
    const kernel* k = chosen.load(std::memory_order_acquire);
    if (k == nullptr) {
        k = &fastest_supported_kernel();
        chosen.store(k, std::memory_order_release);
    }
    return *k;
}

bool use_kernel(std::string_view name) noexcept
{
    for (const kernel& k : table) {
        if (name == k.name && k.supported()) {
            chosen.store(&k, std::memory_order_release);
            return true;
        }
    }
    return false;
}

} // namespace txb_detail
