// The conversions one byte at a time through stdio, as plainly as they can
// be written: the baseline that the whole-program benchmark compares with.
//   bytewise decode|encode IN OUT
#include <cstdio>
#include <cstring>

#include <txb/txb.hpp>

int main(int argc, char** argv)
{
    if (argc != 4) {
        return 1;
    }
    const bool decode = std::strcmp(argv[1], "decode") == 0;
    std::FILE* in = std::fopen(argv[2], "rb");
    std::FILE* out = std::fopen(argv[3], "wb");
    if (in == nullptr || out == nullptr) {
        return 2;
    }
    for (int c; (c = std::getc(in)) != EOF;) {
        const auto b = static_cast<unsigned char>(c);
        if (decode) {
            if (b == txb_line_break) {
                std::putc(txb_carriage_return, out);
                std::putc(txb_line_break, out);
            } else {
                std::putc(txb_decode_byte(b), out);
            }
        } else if (b != txb_carriage_return) {
            std::putc(b == txb_line_break ? txb_line_break : txb_encode_byte(b), out);
        }
    }
    std::fclose(out);
    std::fclose(in);
    return 0;
}
