// Encoding any text, under every kernel: the bytes that the format's
// definition gives (every CR is dropped and every other byte gives one TXB
// byte); blocks and streams agree; and a text without CR and 0x8F (the byte
// that encodes to a line break) comes back with CR LF line ends.
#include "fuzz_support.hpp"
#include "fuzz_target.hpp"

using namespace txb_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const bytes in(data, data + size);
    under_each_kernel({data, size}, [&] {
        const bytes txb = block_to_txb(in);
        TXB_CHECK(txb.size() == size - count(in, txb_carriage_return));
        TXB_CHECK(txb == reference_to_txb(in));
        TXB_CHECK(through_stream(text_to_txb, in) == txb);
        if (!has(in, txb_carriage_return) && !has(in, 0x8F)) {
            bytes crlf;
            for (const unsigned char b : in) {
                if (b == txb_line_break) {
                    crlf.push_back(txb_carriage_return);
                }
                crlf.push_back(b);
            }
            TXB_CHECK(block_to_text(txb) == crlf);
        }
    });
    return 0;
}
