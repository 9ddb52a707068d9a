// Every kernel must give what the scalar reference gives, in both
// directions, for any input.
#include "fuzz_support.hpp"
#include "fuzz_target.hpp"

using namespace txb_fuzz;

namespace {

bytes convert(txb_detail::kernel_fn fn, const unsigned char* in, std::size_t n, std::size_t cap)
{
    bytes out(cap);
    out.resize(fn(in, n, out.data()));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* in = static_cast<const unsigned char*>(data);
    const bytes dec = convert(txb_detail::decode_scalar, in, size, txb_text_capacity(size));
    const bytes enc = convert(txb_detail::encode_scalar, in, size, txb_txb_capacity(size));
    current_input = {data, size};
    for (const auto& k : txb_detail::kernels()) {
        if (k.supported()) {
            current_kernel = k.name;
            TXB_CHECK(convert(k.decode, in, size, txb_text_capacity(size)) == dec);
            TXB_CHECK(convert(k.encode, in, size, txb_txb_capacity(size)) == enc);
        }
    }
    return 0;
}
