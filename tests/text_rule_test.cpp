// How a text is read: the table that the page's tests read too, whole and
// cut into blocks of every size, so that a character split between two
// blocks reads as one.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <txb/txb.hpp>

namespace {

using bytes = std::vector<unsigned char>;

// Runs each case of a table through the library's two passes: a scan of the whole input settles
// the encoding, then a reader started with it turns the same input into bytes. Both passes are
// repeated for each block size with fresh state, and the encoding, the bytes and the refused
// characters must match the table every time. The refusals are compared as strings in the table's
// own notation. Two tests without the table cover the limit on the kinds kept and an output that
// is too small.
struct rule_case {
    std::string name;
    bytes in;
    std::string encoding;
    bytes out;
    std::string refused; // as the table writes it
};

// A "-" adds no byte, which lets the table write an empty field. A word that does not start as a
// hex number makes std::stoul throw.
bytes hex_bytes(const std::string& words)
{
    bytes b;
    std::istringstream in(words);
    for (std::string w; in >> w;) {
        if (w != "-") {
            b.push_back(static_cast<unsigned char>(std::stoul(w, nullptr, 16)));
        }
    }
    return b;
}

std::string trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(' ');
    const auto last = s.find_last_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

std::vector<rule_case> table()
{
    std::ifstream file(TXB_TEXT_RULE_FILE);
    std::vector<rule_case> cases;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // For "a : 41 -> latin1 : 41 : -" the marks are found at 1, 6, 16 and 21, so the input is
        // the 2 characters from 4 on. The third colon is looked for from the arrow on, past the
        // one after the name. When it is missing, second + 3 wraps round to 2 and the last search
        // may succeed, but the check on second still drops the line.
        const auto colon = line.find(" : ");
        const auto arrow = line.find(" -> ");
        const auto second = line.find(" : ", arrow);
        const auto third = line.find(" : ", second + 3);
        if (colon == std::string::npos || arrow == std::string::npos ||
            second == std::string::npos || third == std::string::npos) {
            continue;
        }
        std::istringstream enc(line.substr(arrow + 4, second - arrow - 4));
        rule_case c;
        // Taken without trimming, and used as the test's name, so gtest needs it unique and made
        // of letters, digits and underscores.
        c.name = line.substr(0, colon);
        c.in = hex_bytes(line.substr(colon + 3, arrow - colon - 3));
        enc >> c.encoding;
        c.out = hex_bytes(line.substr(second + 3, third - second - 3));
        c.refused = trimmed(line.substr(third + 3));
        cases.push_back(c);
    }
    if (cases.empty()) {
        // Fails when run, since refusals_of gives "-" or a list with counts and places, not a lone
        // "?".
        cases.push_back({"no_cases_read_from_the_table", {}, "?", {}, "?"});
    }
    return cases;
}

const char* name_of(txb_text_encoding e)
{
    switch (e) {
    case txb_text_encoding::latin1: return "latin1";
    case txb_text_encoding::utf8: return "utf8";
    case txb_text_encoding::utf8_bom: return "utf8_bom";
    case txb_text_encoding::utf16le: return "utf16le";
    case txb_text_encoding::utf16be: return "utf16be";
    }
    return "?";
}

std::string refusals_of(const txb_text_reader& r)
{
    std::string s;
    for (std::size_t i = 0; i < r.kinds; ++i) {
        std::ostringstream one;
        // std::hex stays in force until std::dec, without which a count of 16 would print as 10.
        one << std::hex << static_cast<std::uint32_t>(r.refused[i].code_point) << std::dec << 'x'
            << r.refused[i].count << '@' << r.refused[i].line << ':' << r.refused[i].column;
        if (!s.empty()) {
            s.push_back(' ');
        }
        s.append(one.str());
    }
    return s.empty() ? "-" : s;
}

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of rule_case.
void PrintTo(const rule_case& c, std::ostream* os)
{
    *os << c.name;
}

class TextRule : public testing::TestWithParam<rule_case> {};

TEST_P(TextRule, ReadsAsTheTableSaysInBlocksOfEverySize)
{
    const rule_case& c = GetParam();
    // The last size is one more than the input, and an empty input still gets one round, with no
    // calls to scan or read.
    for (std::size_t block = 1; block <= c.in.size() + 1; ++block) {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        txb_text_scan scan;
        for (std::size_t at = 0; at < c.in.size(); at += block) {
            txb_scan_text(scan, {c.in.data() + at, std::min(block, c.in.size() - at)});
        }
        const txb_text_encoding e = txb_text_encoding_of(scan);
        EXPECT_STREQ(name_of(e), c.encoding.c_str());
        txb_text_reader r = txb_begin_text(e);
        bytes out;
        // The output offered is as long as the input block, the least the reader accepts, so a
        // character carried over from the block before has to fit in it too.
        bytes room(block);
        for (std::size_t at = 0; at < c.in.size(); at += block) {
            const std::size_t n = std::min(block, c.in.size() - at);
            const std::size_t got = txb_read_text(r, {c.in.data() + at, n}, {room.data(), n});
            ASSERT_LE(got, n);
            out.insert(out.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(got));
        }
        // Comes before the refusals are compared, so that whatever ending the text records is in
        // them.
        txb_end_text(r);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(refusals_of(r), c.refused);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TextRule, testing::ValuesIn(table()),
                         [](const auto& row) { return row.param.name; });

TEST(TextRule, KeepsTheFirstKindsAndCountsTheRest)
{
    // U+0100 onwards, each twice, one kind more than are kept.
    bytes text;
    // Two passes, not each character twice in a row: the second sightings come when the list is
    // already full and must still be counted under their own kind.
    for (int pass = 0; pass < 2; ++pass) {
        for (unsigned c = 0x100; c <= 0x100 + txb_refused_room; ++c) {
            // The two-byte UTF-8 form: 0x100 gives C4 80.
            text.push_back(static_cast<unsigned char>(0xC0 | (c >> 6U)));
            text.push_back(static_cast<unsigned char>(0x80 | (c & 0x3FU)));
        }
    }
    txb_text_reader r = txb_begin_text(txb_text_encoding::utf8);
    bytes out(text.size());
    EXPECT_EQ(txb_read_text(r, text, out), 0U);
    txb_end_text(r);
    ASSERT_EQ(r.kinds, txb_refused_room);
    EXPECT_EQ(r.refused[0].code_point, 0x100U);
    EXPECT_EQ(r.refused[0].count, 2U);
    // There is no line break, so the columns count characters from 1, and the last kind kept was
    // first met at column txb_refused_room.
    EXPECT_EQ(r.refused[txb_refused_room - 1].column, txb_refused_room);
    // Counts occurrences, not kinds: the one kind left out was met once in each pass.
    EXPECT_EQ(r.more, 2U);
}

TEST(TextRule, RefusesAnOutputSmallerThanTheInput)
{
    txb_text_reader r = txb_begin_text(txb_text_encoding::latin1);
    const unsigned char in[2] = {'a', 'b'};
    unsigned char out[1] = {0x55};
    EXPECT_EQ(txb_read_text(r, in, out), txb_npos);
    EXPECT_EQ(out[0], 0x55);
}

} // namespace
