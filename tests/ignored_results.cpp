// Compiled by a test that expects a warning for each ignored result: a
// caller that drops a conversion's outcome has missed a failure.
#include <cstdio>

#include <txb/txb.hpp>

void drops_every_result(std::FILE* in, std::FILE* out, std::span<const unsigned char> from,
                        std::span<unsigned char> to);
void drops_every_result(std::FILE* in, std::FILE* out, std::span<const unsigned char> from,
                        std::span<unsigned char> to)
{
    txb_to_text(from, to);
    text_to_txb(from, to);
    txb_to_text(in, out);
    text_to_txb(in, out);
}
