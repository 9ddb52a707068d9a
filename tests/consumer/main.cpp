// Decodes a line with the byte transforms and a stream conversion, reads a
// small HOG archive's index, and checks all against the known bytes. Exits 0
// when all agree.
#include <cstdio>
#include <cstring>

#include <txb/hog.hpp>
#include <txb/txb.hpp>

int main()
{
    static_assert(txb_encode_byte('a') == 0xB1);
    static_assert(TXB_VERSION_MAJOR == 1 && TXB_VERSION_MINOR >= 0 && TXB_VERSION_PATCH >= 0);
    const unsigned char txb[] = {0xB1, 0x71, 0x31, 0x0A};
    if (txb_decode_byte(txb[0]) != 'a') {
        return 1;
    }
    const unsigned char hog[] = {'D', 'H', 'F', 'a', 0, 0, 0, 0, 0, 0,  0,
                                 0,   0,   0,   0,   0, 1, 0, 0, 0, 'x'};
    hog_walk walk = hog_begin(hog_memory(hog));
    hog_entry e;
    if (!hog_next(walk, e) || e.name() != "a" || e.size != 1 || hog_next(walk, e) ||
        walk.status != hog_status::ok) {
        return 5;
    }
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    if (in == nullptr || out == nullptr) {
        return 2;
    }
    if (std::fwrite(txb, 1, sizeof txb, in) != sizeof txb) {
        return 2;
    }
    std::rewind(in);
    if (txb_to_text(in, out) != txb_status::ok) {
        return 3;
    }
    char text[16] = {};
    std::rewind(out);
    const std::size_t n = std::fread(text, 1, sizeof text, out);
    std::puts("consumer: decoded and read an archive with the txb package");
    return n == 5 && std::memcmp(text, "abc\r\n", 5) == 0 ? 0 : 4;
}
