// The TXB encoding: byte transforms, block and stream conversions.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <txb/txb.hpp>

#include "kernels.hpp"
#include "stream.hpp"
#include "txb_test_support.hpp"

namespace {

using txb_test::block_to_text;
using txb_test::block_to_txb;
using txb_test::bytes;

// Checks the byte transform, then the block and stream conversions, and at the end the judging of
// what a file holds. The vectors file and a reference written from the format's definition anchor
// the block conversions, whose results then serve as the expected output of many stream tests.
// Stream tests pass their bytes through temporary files, with the public functions or with the
// inner loop and chosen buffers. Other streams are made to fail on reading or writing, to see that
// the right status comes back.
bytes operator""_b(const char* s, std::size_t n)
{
    return {s, s + n};
}

static_assert(txb_decode_byte(txb_encode_byte(0x61)) == 0x61);
// 0x61 XOR 0xA7 is 0xC6, and turning that right by two bits gives 0xB1. Checked while compiling,
// so a wrong transform stops the build.
static_assert(txb_encode_byte(0x61) == 0xB1);

TEST(ByteTransform, MatchesTheBitDefinitionAndInvertsForAll256Values)
{
    std::array<bool, 256> seen{};
    // The counter is wider than a byte, since an unsigned char would wrap to 0 and never reach
    // 256.
    for (unsigned v = 0; v < 256; ++v) {
        const auto b = static_cast<unsigned char>(v);
        EXPECT_EQ(txb_decode_byte(b), txb_test::decode_by_bits(b)) << v;
        EXPECT_EQ(txb_decode_byte(txb_encode_byte(b)), b) << v;
        EXPECT_EQ(txb_encode_byte(txb_decode_byte(b)), b) << v;
        seen[txb_encode_byte(b)] = true;
    }
    // If two values encoded alike, some other value would be left unmarked here.
    for (unsigned v = 0; v < 256; ++v) {
        EXPECT_TRUE(seen[v]) << "encoding is not a permutation, misses " << v;
    }
}

// Runs `pump` over `in` through temporary files and returns what it wrote.
template <class Pump> bytes pumped(const bytes& in, Pump&& pump)
{
    std::FILE* src = std::tmpfile();
    std::FILE* dst = std::tmpfile();
    EXPECT_NE(src, nullptr);
    EXPECT_NE(dst, nullptr);
    // ASSERT macros cannot be used in a function that returns a value, so the helper leaves by
    // hand.
    if (src == nullptr || dst == nullptr) {
        return {};
    }
    std::fwrite(in.data(), 1, in.size(), src);
    // C requires a reposition or a flush between writing to a stream and reading from it; this
    // also goes back to the first byte.
    std::rewind(src);
    EXPECT_EQ(pump(src, dst), txb_status::ok);
    // The output began empty at position 0, so its position is the number of bytes written, those
    // still in the stream's buffer included.
    bytes out(static_cast<std::size_t>(std::ftell(dst)));
    std::rewind(dst);
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), dst), out.size());
    std::fclose(src);
    std::fclose(dst);
    return out;
}

// The same conversion through FILE streams.
bytes through_stream(txb_status (*convert)(std::FILE*, std::FILE*) noexcept, const bytes& in)
{
    // The parameter's type is what picks the FILE overload when a test passes text_to_txb or
    // txb_to_text by name.
    return pumped(in, convert);
}

struct kernel_fn_pair {
    txb_detail::kernel_fn decode;
    txb_detail::kernel_fn encode;
};

struct conversion_case {
    // Becomes the test's name through case_name, so it must be unique in its direction and hold
    // only letters, digits and underscores.
    std::string what;
    bytes in;
    bytes out;
};

// The cases of one direction ("to_txb" or "to_text") in the vectors file,
// or one that fails when the file cannot be read.
std::vector<conversion_case> vectors(const std::string& direction)
{
    std::ifstream file(TXB_VECTORS_FILE);
    std::vector<conversion_case> cases;
    // Takes words from the caller's stream up to and including the end word, so the next call
    // carries on behind it. In "to_txb a : 61 -> B1" the first call gives 61 and leaves B1.
    const auto hex_bytes = [](std::istringstream& words, const std::string& end) {
        bytes b;
        for (std::string w; words >> w && w != end;) {
            if (w != "-") {
                b.push_back(static_cast<unsigned char>(std::stoul(w, nullptr, 16)));
            }
        }
        return b;
    };
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string dir;
        std::string name;
        std::string colon;
        // Drops blank lines, lines of the other direction and lines without a lone ":" as their
        // third word.
        if (!(words >> dir >> name >> colon) || dir != direction || colon != ":") {
            continue;
        }
        bytes in = hex_bytes(words, "->");
        bytes out = hex_bytes(words, "");
        cases.push_back({name, std::move(in), std::move(out)});
    }
    if (cases.empty()) {
        // Fails because converting no bytes gives no bytes, while this case expects one.
        cases.push_back({"no_vectors_read_from_the_file", {}, {0x00}});
    }
    return cases;
}

// The two directions are separate suites, so each is given only its own vectors.
class Encode : public testing::TestWithParam<conversion_case> {};
class Decode : public testing::TestWithParam<conversion_case> {};

TEST_P(Encode, BlockAndStreamGiveTheReferenceBytes)
{
    const auto& c = GetParam();
    EXPECT_EQ(block_to_txb(c.in), c.out);
    EXPECT_EQ(through_stream(text_to_txb, c.in), c.out);
    // Tests the vector itself: if this fails too, the table is suspect rather than the library
    // alone.
    EXPECT_EQ(txb_test::reference_to_txb(c.in), c.out) << "the vector disagrees with the format";
}

TEST_P(Decode, BlockAndStreamGiveTheReferenceBytes)
{
    const auto& c = GetParam();
    EXPECT_EQ(block_to_text(c.in), c.out);
    EXPECT_EQ(through_stream(txb_to_text, c.in), c.out);
    EXPECT_EQ(txb_test::reference_to_text(c.in), c.out) << "the vector disagrees with the format";
}

std::string case_name(const testing::TestParamInfo<conversion_case>& info)
{
    return info.param.what;
}

INSTANTIATE_TEST_SUITE_P(Reference, Encode, testing::ValuesIn(vectors("to_txb")), case_name);
INSTANTIATE_TEST_SUITE_P(Reference, Decode, testing::ValuesIn(vectors("to_text")), case_name);

TEST(RoundTrip, CrLfTextComesBackUnchangedAndLfTextGainsCr)
{
    bytes crlf;
    bytes lf;
    // Every byte value but CR, LF and 0x8F, in lines of varied length.
    for (unsigned v = 0, len = 0; v < 256; ++v) {
        // These three cannot come back unchanged. CR is dropped on encoding, LF is the line break
        // itself, and 0x8F encodes to 0x0A (0x8F XOR 0xA7 is 0x28, turned right by two bits),
        // which reads back as a line break.
        if (v == 0x0D || v == 0x0A || v == 0x8F) {
            continue;
        }
        crlf.push_back(static_cast<unsigned char>(v));
        lf.push_back(static_cast<unsigned char>(v));
        // Only bytes that were kept count, so the 253 of them give six breaks and a last line of
        // 31 bytes without one.
        if (++len % 37 == 0) {
            crlf.insert(crlf.end(), {0x0D, 0x0A});
            lf.push_back(0x0A);
        }
    }
    EXPECT_EQ(block_to_text(block_to_txb(crlf)), crlf);
    // Encoding drops each CR, so both texts have one TXB form, and decoding it can only give the
    // CR LF text.
    EXPECT_EQ(block_to_txb(crlf), block_to_txb(lf));
    EXPECT_EQ(block_to_text(block_to_txb(lf)), crlf);
}

TEST(Block, RefusesAnOutputBelowTheCapacityAndTouchesNothing)
{
    const bytes in = "a\nb"_b;
    bytes out(txb_to_text_capacity(in.size()) - 1, 0x55);
    EXPECT_EQ(txb_to_text(in, out), txb_npos);
    // Two bytes offered for three of input, from the same buffer, so the loop below checks both
    // refusals at once.
    EXPECT_EQ(text_to_txb(in, std::span(out).first(in.size() - 1)), txb_npos);
    for (const unsigned char b : out) {
        ASSERT_EQ(b, 0x55);
    }
    // A bound too large to express comes back as txb_npos, not as a small wrapped number that
    // would pass for a real size.
    EXPECT_EQ(txb_to_text_capacity(txb_npos), txb_npos);
}

TEST(Block, WritesNothingPastTheBytesItReports)
{
    // Worst cases: every byte a line break, every other byte a CR.
    const bytes all_lf(1000, 0x0A);
    // The 64 bytes past the span handed over belong to the test, so a write that runs over changes
    // a 0x55 instead of stray memory.
    bytes out(txb_to_text_capacity(all_lf.size()) + 64, 0x55);
    EXPECT_EQ(txb_to_text(all_lf, std::span(out).first(2000)), 2000U);
    for (std::size_t i = 2000; i < out.size(); ++i) {
        ASSERT_EQ(out[i], 0x55) << i;
    }
    bytes half_cr;
    for (int i = 0; i < 500; ++i) {
        half_cr.insert(half_cr.end(), {'x', 0x0D});
    }
    bytes enc(half_cr.size() + 64, 0x55);
    // Of the 1000 bytes, the 500 CRs vanish.
    EXPECT_EQ(text_to_txb(half_cr, std::span(enc).first(half_cr.size())), 500U);
    // Starts at the end of the span, not at the 500 bytes reported: what lies between is inside
    // the output and is not checked.
    for (std::size_t i = half_cr.size(); i < enc.size(); ++i) {
        ASSERT_EQ(enc[i], 0x55) << i;
    }
}

TEST(Stream, LongInputCrossesBlockBoundariesUnchanged)
{
    // Several of the stream's internal blocks, with line breaks and CRs
    // falling on every kind of boundary.
    bytes text;
    // 61 and 257 are odd primes, so the breaks drift against any block whose size is a power of
    // two. At i = 0 both apply, giving "A", CR LF, then a lone CR.
    for (std::size_t i = 0; text.size() < 300'000; ++i) {
        text.push_back(static_cast<unsigned char>('A' + i % 26));
        if (i % 61 == 0) {
            text.insert(text.end(), {0x0D, 0x0A});
        }
        if (i % 257 == 0) {
            text.push_back(0x0D);
        }
    }
    const bytes txb = through_stream(text_to_txb, text);
    EXPECT_EQ(txb, block_to_txb(text));
    // Compared with the block result rather than with text, whose lone CRs were lost in encoding.
    EXPECT_EQ(through_stream(txb_to_text, txb), block_to_text(txb));
}

// A text with line breaks and CRs everywhere, and the same text's TXB form.
bytes mixed_text(std::size_t size)
{
    bytes text;
    for (std::size_t i = 0; text.size() < size; ++i) {
        // LF is tested first, so i = 11 gives a CR but i = 77, a multiple of both, gives an LF.
        text.push_back(static_cast<unsigned char>(i % 7 == 0    ? 0x0A
                                                  : i % 11 == 0 ? 0x0D
                                                                : 'a' + i % 26));
    }
    return text;
}

TEST(Stream, SmallBuffersGiveTheSameBytes)
{
    // The stream loop with buffers of every awkward size: many reads and
    // writes, each ending anywhere.
    const bytes text = mixed_text(100'000);
    // One byte at a time, then just below, at and well above 4096.
    for (const std::size_t in_size :
         {std::size_t{1}, std::size_t{4095}, std::size_t{4096}, std::size_t{10'000}}) {
        // The same bytes serve both directions, since any byte values can be decoded as TXB.
        for (const txb_detail::direction d :
             {txb_detail::direction{txb_detail::decode_scalar, txb_to_text_capacity},
              txb_detail::direction{txb_detail::encode_scalar, text_to_txb_capacity}}) {
            const auto loop = [&](std::FILE* in, std::FILE* out) {
                bytes in_buf(in_size);
                // Holds the most that one full read can turn into, plus 4096 bytes.
                bytes out_buf(4096 + d.capacity(in_size));
                return txb_detail::pump(in, out, d, in_buf, out_buf);
            };
            // A direction is told apart by its capacity function.
            const bool decoding = d.capacity == txb_to_text_capacity;
            EXPECT_EQ(pumped(text, loop), decoding ? block_to_text(text) : block_to_txb(text))
                << in_size;
        }
    }
}

TEST(Stream, WithoutMemoryToSpareGivesTheSameBytes)
{
    // What the stream conversions do when malloc fails: the same loop in
    // small buffers on the stack. The worst cases fill the output buffer
    // to its bound on every read.
    const bytes all_lf(100'000, 0x0A);
    const bytes half_cr = [] {
        bytes b;
        for (int i = 0; i < 50'000; ++i) {
            b.insert(b.end(), {'x', 0x0D});
        }
        return b;
    }();
    for (const bytes& in : {mixed_text(300'000), all_lf, half_cr}) {
        // Uses the kernel active_kernel() gives, where the test above uses the scalar ones.
        const kernel_fn_pair k{txb_detail::active_kernel().decode,
                               txb_detail::active_kernel().encode};
        // Decoding doubles the input of line breaks alone; encoding halves the one where every
        // other byte is a CR.
        EXPECT_EQ(pumped(in,
                         [&](std::FILE* src, std::FILE* dst) {
                             return txb_detail::pump_in_small_buffers(
                                 src, dst, {k.decode, txb_to_text_capacity});
                         }),
                  through_stream(txb_to_text, in));
        EXPECT_EQ(pumped(in,
                         [&](std::FILE* src, std::FILE* dst) {
                             return txb_detail::pump_in_small_buffers(
                                 src, dst, {k.encode, text_to_txb_capacity});
                         }),
                  through_stream(text_to_txb, in));
    }
}

#ifdef __GLIBC__
// A stream that takes or gives `left` bytes, then fails.
struct flaky {
    // Counted down by the callbacks through the cookie pointer, so the object has to outlive the
    // stream opened on it.
    std::size_t left;
};

ssize_t flaky_read(void* cookie, char* buf, std::size_t n)
{
    auto* f = static_cast<flaky*>(cookie);
    // A read function reports failure with -1, since 0 would mean the end of the file.
    if (f->left == 0) {
        errno = EIO;
        return -1;
    }
    // Gives a short count first, so the failure comes on the call after the last good byte.
    n = std::min(n, f->left);
    std::memset(buf, 0x0A, n);
    f->left -= n;
    return static_cast<ssize_t>(n);
}

// Only counts: the bytes are thrown away.
ssize_t flaky_write(void* cookie, const char* /*buf*/, std::size_t n)
{
    auto* f = static_cast<flaky*>(cookie);
    if (f->left == 0) {
        // A write function tells of a failure with 0, never a negative
        // count, which some C libraries take as a length.
        errno = ENOSPC;
        return 0;
    }
    n = std::min(n, f->left);
    f->left -= n;
    return static_cast<ssize_t>(n);
}

TEST(Stream, ReportsAReadThatFailsPartWayAndKeepsWhatWasRead)
{
    // From a single byte up to 3 MiB, so the failure comes at very different points of the
    // conversion.
    for (const std::size_t good : {std::size_t{1}, std::size_t{100'000}, std::size_t{3} << 20}) {
        flaky source{good};
        std::FILE* in = fopencookie(&source, "rb", {flaky_read, nullptr, nullptr, nullptr});
        std::FILE* out = std::tmpfile();
        ASSERT_NE(in, nullptr);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(txb_to_text(in, out), txb_status::read_failed) << good;
        // What arrived before the failure must still be converted and written: 100,000 line feeds
        // read give 200,000 bytes.
        EXPECT_EQ(std::ftell(out), static_cast<long>(2 * good)) << "every LF read becomes CR LF";
        std::fclose(in);
        std::fclose(out);
    }
}

TEST(Stream, ReportsAWriteThatFailsPartWay)
{
    // No room at all fails the first write; the other two fail after some bytes were taken.
    for (const std::size_t room : {std::size_t{0}, std::size_t{4096}, std::size_t{700'000}}) {
        flaky sink{room};
        std::FILE* out = fopencookie(&sink, "wb", {nullptr, flaky_write, nullptr, nullptr});
        std::FILE* in = std::tmpfile();
        ASSERT_NE(in, nullptr);
        ASSERT_NE(out, nullptr);
        // 2 MiB without a CR encodes to as many bytes, more than any of the rooms, so a write has
        // to fail.
        const bytes data(std::size_t{2} << 20, 'x');
        std::fwrite(data.data(), 1, data.size(), in);
        std::rewind(in);
        EXPECT_EQ(text_to_txb(in, out), txb_status::write_failed) << room;
        std::fclose(in);
        // Closing may flush bytes still held into sink, which is therefore declared before the
        // stream.
        std::fclose(out);
    }
}
#endif

TEST(Stream, ReportsAFailedRead)
{
    // Reading a folder fails on POSIX systems, where it can be opened.
    std::FILE* folder = std::fopen(std::filesystem::temp_directory_path().string().c_str(), "rb");
    if (folder == nullptr) {
        GTEST_SKIP() << "folders cannot be opened as streams here";
    }
    std::FILE* dst = std::tmpfile();
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(txb_to_text(folder, dst), txb_status::read_failed);
    EXPECT_EQ(text_to_txb(folder, dst), txb_status::read_failed);
    std::fclose(folder);
    std::fclose(dst);
}

TEST(Stream, ReportsAFailedWriteEvenWhenItShowsOnlyAtTheFlush)
{
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr) {
        GTEST_SKIP() << "no /dev/full here";
    }
    // /dev/full opens normally but fails writes for want of space. One byte fits in the stream's
    // buffer, so its failure appears only when that is flushed; 1 MiB fails while the conversion
    // is still writing.
    for (const std::size_t size : {std::size_t{1}, std::size_t{1} << 20}) {
        std::FILE* src = std::tmpfile();
        ASSERT_NE(src, nullptr);
        const bytes data(size, 'x');
        std::fwrite(data.data(), 1, data.size(), src);
        std::rewind(src);
        EXPECT_EQ(text_to_txb(src, full), txb_status::write_failed) << size;
        // A stream's error flag stays set until cleared, so without this the next conversion could
        // report the old failure instead of its own.
        std::clearerr(full);
        // The first conversion may have read src to its end; the second needs the same bytes
        // again.
        std::rewind(src);
        EXPECT_EQ(txb_to_text(src, full), txb_status::write_failed) << size;
        std::clearerr(full);
        std::fclose(src);
    }
    std::fclose(full);
}

} // namespace

// ---- What a file holds ------------------------------------------------------

namespace {

bytes from(const std::string& s)
{
    return {s.begin(), s.end()};
}

bytes encoded(const bytes& text)
{
    bytes out(text_to_txb_capacity(text.size()));
    out.resize(text_to_txb(text, out));
    return out;
}

// Low byte first, so the byte-order mark U+FEFF becomes FF FE.
bytes utf16le(const std::u16string& s)
{
    bytes out;
    for (const char16_t c : s) {
        out.push_back(static_cast<unsigned char>(c & 0xFF));
        out.push_back(static_cast<unsigned char>(c >> 8));
    }
    return out;
}

} // namespace

TEST(WhatHolds, TxbTextAndBinaryByContentWithTheNameBreakingATie)
{
    const bytes text = from("$S1\r\n$C1\r\nThe reactor of this made-up base runs hot.\r\nReach the "
                            "exit within 50 seconds.\r\n$P\r\nPilot, the yellow key is in the "
                            "storage bay to the east.\r\n");
    const bytes txb = encoded(text);
    // The length is given because the literal holds NULs, at which a plain C string would end.
    bytes png = from(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0", 20));
    bytes level;
    // Both multipliers are odd, so each sequence runs through all 256 byte values before it
    // repeats, NUL and the control codes among them.
    for (int i = 0; i < 2000; ++i) {
        png.push_back(static_cast<unsigned char>((i * 131) & 0xFF));
        level.push_back(static_cast<unsigned char>((i * 7919) % 256));
    }
    using enc = txb_text_encoding;
    struct row {
        const char* what;
        bytes sample;
        bool named_txb;
        txb_form form;
        // True in the rows where the content overrules the name: TXB without a TXB name, or text
        // with one. Binary and empty samples expect false whatever the name.
        bool by_content;
        // Compared only for text; the other rows carry latin1 as a filler.
        txb_text_encoding encoding;
    };
    // "Hi" encodes to FB B3, which is no ASCII text, so it is known even unnamed. "bcfgjk" encodes
    // to "q1p0s3", which could be either, so its name settles it. Some literals are split after a
    // hex escape because the escape would swallow a following letter from a to f, as in "\xBC"
    // before "ber".
    const row rows[] = {
        {"TXB by its name", txb, true, txb_form::txb, false, enc::latin1},
        {"TXB under another name", txb, false, txb_form::txb, true, enc::latin1},
        {"text", text, false, txb_form::text, false, enc::latin1},
        {"text named as TXB", text, true, txb_form::text, true, enc::latin1},
        {"a PNG named as TXB", png, true, txb_form::binary, false, enc::latin1},
        {"level data", level, false, txb_form::binary, false, enc::latin1},
        {"an empty file", {}, true, txb_form::empty, false, enc::latin1},
        {"one line, no line break", from("Reach the exit"), false, txb_form::text, false,
         enc::latin1},
        {"one line named as TXB", from("Reach the exit"), true, txb_form::text, true, enc::latin1},
        {"a TXB of two bytes", encoded(from("Hi")), true, txb_form::txb, false, enc::latin1},
        {"a TXB of two bytes, unnamed", encoded(from("Hi")), false, txb_form::txb, true,
         enc::latin1},
        // Raw, these TXB bytes are printable ASCII too: the name decides.
        {"a TXB whose bytes are ASCII", encoded(from("bcfgjk")), true, txb_form::txb, false,
         enc::latin1},
        {"UTF-8", from("Caf\xC3\xA9 au lait\r\n"), false, txb_form::text, false, enc::utf8},
        {"UTF-8 named as TXB",
         from("Caf\xC3\xA9 au lait, \xC3\xBC"
              "ber alles\r\n"),
         true, txb_form::text, true, enc::utf8},
        {"UTF-8 with a byte-order mark", from("\xEF\xBB\xBF$S1\r\n"), false, txb_form::text, false,
         enc::utf8_bom},
        {"UTF-16 little-endian", utf16le(u"\uFEFFHi there\r\n"), false, txb_form::text, false,
         enc::utf16le},
        {"UTF-16 big-endian", from(std::string("\xFE\xFF\0H\0i", 6)), false, txb_form::text, false,
         enc::utf16be},
        {"Latin-1",
         from("Le r\xE9"
              "acteur a \xE9t\xE9 d\xE9truit.\r\n"),
         false, txb_form::text, false, enc::latin1},
    };
    for (const row& r : rows) {
        // The second argument says that the sample is the whole file, so a character cut at its
        // end counts as broken.
        const txb_holds h = txb_what_holds(r.sample, true, r.named_txb);
        EXPECT_EQ(h.form, r.form) << r.what;
        EXPECT_EQ(h.by_content, r.by_content) << r.what;
        if (r.form == txb_form::text) {
            EXPECT_EQ(h.encoding, r.encoding) << r.what;
        }
    }
}

TEST(WhatHolds, ASampleCutInsideAUtf8CharacterIsStillUtf8)
{
    // The last byte, C3, opens a two-byte character whose second byte is absent. With more of the
    // file to come that is no fault; at the file's end it is not UTF-8, and the text falls back to
    // Latin-1.
    const bytes cut = from("Caf\xC3\xA9 \xC3");
    EXPECT_EQ(txb_what_holds(cut, false, false).encoding, txb_text_encoding::utf8)
        << "cut by the sample";
    EXPECT_EQ(txb_what_holds(cut, true, false).encoding, txb_text_encoding::latin1)
        << "cut by the end";
}

TEST(WhatHolds, NamesOfTxbFiles)
{
    // Either extension counts, in any mix of cases and behind a folder.
    for (const char* name : {"briefing.txb", "BRIEF2.CTB", "a.TxB", "dir/x.ctb"}) {
        EXPECT_TRUE(txb_is_txb_name(name)) << name;
    }
    // The extension needs its dot, must come last and must match in full, so "txb", ".txb.bak" and
    // "x.txbb" are turned down.
    for (const char* name : {"briefing.txt", "txb", ".txb.bak", "x.txbb", ""}) {
        EXPECT_FALSE(txb_is_txb_name(name)) << name;
    }
}
