// Every kernel must give what the scalar reference gives, in both
// directions, for any input; and the conversions must keep to their
// round-trip promises:
//   - a text without CR and 0x8F, encoded then decoded, comes back with
//     CR LF line ends;
//   - a TXB without 0x6B and 0xAA, decoded then encoded, comes back as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <txb/txb.hpp>

#include "fuzz_target.hpp"
#include "kernels.hpp"

namespace {

using bytes = std::vector<unsigned char>;

void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

bytes convert(txb_detail::kernel_fn fn, const unsigned char* in, std::size_t n, std::size_t cap)
{
    bytes out(cap);
    out.resize(fn(in, n, out.data()));
    return out;
}

bool has_any(const unsigned char* in, std::size_t n, unsigned char a, unsigned char b)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (in[i] == a || in[i] == b) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* in = static_cast<const unsigned char*>(data);
    const bytes dec = convert(txb_detail::decode_scalar, in, size, txb_text_capacity(size));
    const bytes enc = convert(txb_detail::encode_scalar, in, size, txb_txb_capacity(size));
    for (const auto& k : txb_detail::kernels()) {
        if (k.usable) {
            check(convert(k.decode, in, size, txb_text_capacity(size)) == dec);
            check(convert(k.encode, in, size, txb_txb_capacity(size)) == enc);
        }
    }

    if (!has_any(in, size, 0x0D, 0x8F)) {
        bytes crlf;
        for (std::size_t i = 0; i < size; ++i) {
            if (in[i] == 0x0A) {
                crlf.push_back(0x0D);
            }
            crlf.push_back(in[i]);
        }
        bytes back(txb_text_capacity(enc.size()));
        back.resize(txb_to_text(enc, back));
        check(back == crlf);
    }
    if (!has_any(in, size, 0x6B, 0xAA)) {
        bytes back(txb_txb_capacity(dec.size()));
        back.resize(text_to_txb(dec, back));
        check(back.size() == size && (size == 0 || std::memcmp(back.data(), in, size) == 0));
    }
    return 0;
}
