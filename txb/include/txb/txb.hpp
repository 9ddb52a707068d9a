// txb/txb.hpp - the TXB text encoding of Descent's briefing, ending and help files.
//
// A TXB file is a text file whose bytes were transformed one at a time; line
// breaks (0x0A) stay in the clear. There is no header, trailer or checksum.
//
//   decode: rotate the byte left by two bits, then XOR 0xA7
//   encode: rotate the byte right by two bits, then XOR 0xE9
//
// The text side uses CR LF line breaks on the way out and takes either CR LF
// or a bare LF on the way in: every CR byte is dropped wherever it stands.
// The line-break tests look at the byte as read, never at the transformed
// value, so three bytes cannot survive a round trip: the text byte 0x8F
// encodes to 0x0A (a line break), and the TXB bytes 0x6B and 0xAA decode to a
// lone LF and a lone CR.
//
// The library prints nothing and opens nothing. Its one piece of state is
// the choice of conversion kernel (the fastest this processor supports),
// made at the first conversion and kept; every conversion gives the same
// bytes whichever kernel serves it.
#ifndef TXB_TXB_HPP
#define TXB_TXB_HPP

#if !defined(__cplusplus) || (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "<txb/txb.hpp> needs C++20 or newer (for example -std=c++20)"
#endif

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include <txb/version.hpp>

// TXB_API marks what a shared build of the library exports; nothing else
// in it is visible from outside.
#if defined(TXB_SHARED)
#if defined(_WIN32)
#if defined(TXB_BUILDING)
#define TXB_API __declspec(dllexport)
#else
#define TXB_API __declspec(dllimport)
#endif
#else
#define TXB_API __attribute__((visibility("default")))
#endif
#else
#define TXB_API
#endif

inline constexpr unsigned char txb_line_break = 0x0A;
inline constexpr unsigned char txb_carriage_return = 0x0D;

// What the transforms XOR with, after the rotation. The encoding constant is
// the decoding one rotated right by two, which makes the two transforms
// exact inverses.
inline constexpr unsigned char txb_decode_xor = 0xA7;
inline constexpr unsigned char txb_encode_xor = 0xE9;
static_assert(((txb_decode_xor >> 2U) | (txb_decode_xor << 6U)) % 256U == txb_encode_xor);

// One TXB byte to one text byte. Applies to every value; the line-break rule
// belongs to the conversions below.
constexpr unsigned char txb_decode_byte(unsigned char b) noexcept
{
    const unsigned v = b;
    return static_cast<unsigned char>(((v << 2U) | (v >> 6U)) ^ txb_decode_xor);
}

// One text byte to one TXB byte; txb_decode_byte(txb_encode_byte(t)) == t.
constexpr unsigned char txb_encode_byte(unsigned char t) noexcept
{
    const unsigned v = t;
    return static_cast<unsigned char>(((v >> 2U) | (v << 6U)) ^ txb_encode_xor);
}

// ---- Block conversions -------------------------------------------------
//
// Convert a whole block held in memory and return the number of bytes
// written to `out`. Blocks carry no state: a long input may be cut anywhere
// and converted piece by piece. `out` must hold at least the bound given by
// the conversion's *_capacity function, and must not overlap `in`; if it is
// smaller, nothing is written and txb_npos is returned. Only the first
// `capacity(in.size())` bytes of `out` are ever touched.

inline constexpr std::size_t txb_npos = static_cast<std::size_t>(-1);

// Largest text that txb_to_text can make of `txb_size` TXB bytes (every
// byte a line break); txb_npos if that does not fit in a size_t.
constexpr std::size_t txb_to_text_capacity(std::size_t txb_size) noexcept
{
    return txb_size > txb_npos / 2 ? txb_npos : 2 * txb_size;
}

// Largest TXB block that text_to_txb can make of `text_size` text bytes.
constexpr std::size_t text_to_txb_capacity(std::size_t text_size) noexcept
{
    return text_size;
}

// The names of the capacity functions before 1.1, kept for one release.
[[deprecated("use txb_to_text_capacity")]] constexpr std::size_t
txb_text_capacity(std::size_t txb_size) noexcept
{
    return txb_to_text_capacity(txb_size);
}
[[deprecated("use text_to_txb_capacity")]] constexpr std::size_t
txb_txb_capacity(std::size_t text_size) noexcept
{
    return text_to_txb_capacity(text_size);
}

[[nodiscard]] TXB_API std::size_t txb_to_text(std::span<const unsigned char> in,
                                              std::span<unsigned char> out) noexcept;
[[nodiscard]] TXB_API std::size_t text_to_txb(std::span<const unsigned char> in,
                                              std::span<unsigned char> out) noexcept;

// ---- Stream conversions ------------------------------------------------
//
// Convert everything left in `in` into `out`, in constant memory (about
// 600 KiB of buffers from malloc, or a few KiB of stack when none can be
// had). The streams must be open in binary mode; they are neither opened
// nor closed here, and unbuffered streams are the fastest. On success the
// output has been flushed. A failure stops the conversion; after a failed
// read, what was read before it is still written. The stream's error
// indicator and errno tell more.

enum class txb_status {
    ok,           // the whole input was converted and written
    read_failed,  // reading the input failed before its end
    write_failed, // writing or flushing the output failed
};

[[nodiscard]] TXB_API txb_status txb_to_text(std::FILE* in, std::FILE* out) noexcept;
[[nodiscard]] TXB_API txb_status text_to_txb(std::FILE* in, std::FILE* out) noexcept;

// ---- What a file holds -------------------------------------------------
//
// Whether bytes are TXB, plain text or neither, judged by their content,
// with the name breaking a tie, so that nothing is encoded or decoded
// twice by mistake. Of the first `txb_holds_sample` bytes:
// - text: printable ASCII, tab and line breaks make up 70% of the bytes and
//   nearly all the rest are beyond ASCII (Latin-1 letters), or all of it is
//   UTF-8 with multi-byte characters; a UTF-8 or UTF-16 byte-order mark
//   marks text whatever follows;
// - TXB: decoded, it is printable (95% of it ASCII or Latin-1 letters, 75%
//   ASCII, every line break CR LF), and the raw bytes are mostly outside
//   printable ASCII (below 60%): TXB scatters ASCII text over the high
//   bytes, and about 40% stays ASCII;
// - anything else is binary data, such as an image or a program.
// A file named .txb or .ctb that decodes to printable text is TXB even
// where its raw bytes read as text too. Archives are not judged here: the
// caller tells them first, by their signature.

enum class txb_form { empty, txb, text, binary };
enum class txb_text_encoding { latin1, utf8, utf8_bom, utf16le, utf16be };

struct txb_holds {
    txb_form form = txb_form::empty;
    bool by_content = false; // the content overrules what the name says
    txb_text_encoding encoding = txb_text_encoding::latin1; // of text
};

inline constexpr std::size_t txb_holds_sample = std::size_t{64} << 10;

// `sample`: the file's first bytes, up to txb_holds_sample of them; `whole`:
// the sample is all of the file; `named_txb`: the name ends in .txb or .ctb
// (txb_is_txb_name).
[[nodiscard]] TXB_API txb_holds txb_what_holds(std::span<const unsigned char> sample, bool whole,
                                               bool named_txb) noexcept;

// True for a name that ends in .txb or .ctb, in any case.
[[nodiscard]] TXB_API bool txb_is_txb_name(const char* name) noexcept;

// ---- Reading a text ----------------------------------------------------
//
// The bytes a text file stands for, by the one rule that the programs and
// the page follow, so that one text gives one TXB file wherever it is
// encoded. A text that starts with a UTF-8 or UTF-16 byte-order mark, or
// that is UTF-8 throughout with at least one multi-byte character, is read
// as such, without its mark, each character up to U+00FF becoming one byte
// (Latin-1, as Descent shows them); anything else (plain ASCII, Latin-1,
// a DOS code page) is taken byte for byte. A character beyond U+00FF has
// no byte: it is left out and counted, by kind, with the line and column
// of its first occurrence, for the caller to refuse the text with.
//
// Two passes, each in constant memory over blocks of any size: the first
// tells the encoding, which needs the whole text; the second converts.
//
//   txb_text_scan scan;
//   for (each block) txb_scan_text(scan, block);
//   txb_text_reader r = txb_begin_text(txb_text_encoding_of(scan));
//   for (each block) n = txb_read_text(r, block, out);   // out: block.size() bytes
//   txb_end_text(r);
//   if (r.kinds != 0) ... refused ...

struct txb_text_scan {
    std::uint64_t seen = 0;      // bytes scanned
    unsigned char start[3] = {}; // the first of them
    bool valid = true;           // UTF-8 so far
    bool multibyte = false;      // with a multi-byte character
    unsigned need = 0;           // continuation bytes still to come
    unsigned char low = 0x80;    // the range of the next one
    unsigned char high = 0xBF;
};

TXB_API void txb_scan_text(txb_text_scan& scan, std::span<const unsigned char> bytes) noexcept;
// The encoding a whole text is read in; latin1 means byte for byte.
[[nodiscard]] TXB_API txb_text_encoding txb_text_encoding_of(const txb_text_scan& scan) noexcept;

// A kind of character that no byte can hold.
struct txb_refused {
    char32_t code_point = 0;
    std::uint64_t count = 0;
    std::uint64_t line = 0;   // of the first, from 1
    std::uint64_t column = 0; // in characters, from 1
};
// The kinds kept, in the order first met; any more are only counted.
inline constexpr std::size_t txb_refused_room = 64;

struct txb_text_reader {
    txb_text_encoding encoding = txb_text_encoding::latin1;
    std::uint64_t offset = 0; // bytes read
    std::uint64_t line = 1;
    std::uint64_t column = 0; // characters since the last line break
    // A character cut by the end of a block.
    unsigned char unit[4] = {};
    unsigned have = 0;
    unsigned need = 0;
    char32_t high_surrogate = 0;
    // What no byte can hold: the first `kinds` kinds met (txb_refused_room
    // at most) in `refused`; `more` counts the characters of any others.
    std::size_t kinds = 0;
    std::uint64_t more = 0;
    txb_refused refused[txb_refused_room];
};

[[nodiscard]] TXB_API txb_text_reader txb_begin_text(txb_text_encoding encoding) noexcept;
// Converts `in`, the text's next bytes, into `out`, which must hold
// in.size() bytes, and returns how many it wrote (txb_npos, writing
// nothing, when `out` is smaller). Line breaks stay as they are.
[[nodiscard]] TXB_API std::size_t txb_read_text(txb_text_reader& r,
                                                std::span<const unsigned char> in,
                                                std::span<unsigned char> out) noexcept;
// The end of the text: a character cut short by it counts as U+FFFD.
TXB_API void txb_end_text(txb_text_reader& r) noexcept;

#endif // TXB_TXB_HPP
