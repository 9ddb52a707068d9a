// Every kernel must give what the scalar reference gives, in both
// directions, for any input, and write nothing past its capacity bound.
#include "fuzz_support.hpp"
#include "fuzz_target.hpp"

using namespace txb_fuzz;

namespace {

bytes convert(txb_detail::kernel_fn fn, const unsigned char* in, std::size_t n, bool decoding)
{
    txb_test::guarded_run r = txb_test::run_guarded(fn, in, n, decoding);
    TXB_CHECK(r.within_bound);
    return r.out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* in = static_cast<const unsigned char*>(data);
    current_input = {data, size};
    current_kernel = "scalar";
    const bytes dec = convert(txb_detail::decode_scalar, in, size, true);
    const bytes enc = convert(txb_detail::encode_scalar, in, size, false);
    for (const auto& k : txb_detail::kernels()) {
        if (k.supported()) {
            current_kernel = k.name;
            TXB_CHECK(convert(k.decode, in, size, true) == dec);
            TXB_CHECK(convert(k.encode, in, size, false) == enc);
        }
    }
    return 0;
}
