// Decoding any TXB input, under every kernel: the bytes that the format's
// definition gives (every LF becomes CR LF and every other byte one text
// byte); blocks and streams agree; and a TXB without 0x6B and 0xAA (the
// bytes that decode to LF and CR) comes back whole when encoded again.
#include "fuzz_support.hpp"
#include "fuzz_target.hpp"

using namespace txb_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const bytes in(data, data + size);
    under_each_kernel({data, size}, [&] {
        const bytes text = block_to_text(in);
        TXB_CHECK(text.size() == size + count(in, txb_line_break));
        TXB_CHECK(text == reference_to_text(in));
        TXB_CHECK(through_stream(txb_to_text, in) == text);
        if (!has(in, 0x6B) && !has(in, 0xAA)) {
            TXB_CHECK(block_to_txb(text) == in);
        }
    });
    return 0;
}
