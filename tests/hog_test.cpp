// The hog module against archives made here byte by byte, from the format's
// description: the index, the damage it finds, names, and writing.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <txb/hog.hpp>

#include "hog_test_support.hpp"

namespace {

using hog_test::archive_of;
using hog_test::bytes;
using hog_test::field;
using hog_test::header;
using hog_test::index_of;

// The span only points into `b`, so `b` must outlive it and keep its size while a reader made from
// it is in use.
std::span<const unsigned char> view(const bytes& b)
{
    return {b.data(), b.size()};
}

// ---- Reading ------------------------------------------------------------

TEST(HogIndex, SignatureAloneIsAnEmptyArchive)
{
    // An archive that ends right after the signature has ended between entries, which is no
    // damage; one byte more, as in the DamageAtTheFirstEntry case below, is a header cut short.
    const auto r = index_of(bytes{'D', 'H', 'F'});
    EXPECT_EQ(r.status, hog_status::ok);
    EXPECT_TRUE(r.entries.empty());
}

// An entry's header takes 17 bytes, 13 of name and 4 of size, and its data follows at once. The
// signature fills bytes 0 to 2, so the first header is at 3 and its data at 3 + 17 = 20; five
// bytes of data put the second header at 25. That entry is empty, so the third header is at 25 +
// 17 = 42, and its two bytes end at 42 + 17 + 2 = 61, the archive's size.
TEST(HogIndex, GivesEachEntrysNameOffsetAndSizeInOrder)
{
    const bytes a =
        archive_of({{"BRIEFING.TXB", "hello"}, {"empty.ctb", ""}, {"Level1.rdl", "xy"}});
    const auto r = index_of(a);
    // ASSERT rather than EXPECT here: the lines below index `entries`, which would be out of range
    // if the walk had stopped early.
    ASSERT_EQ(r.status, hog_status::ok);
    ASSERT_EQ(r.entries.size(), 3U);
    EXPECT_EQ(r.entries[0].name(), "BRIEFING.TXB");
    EXPECT_EQ(r.entries[0].offset, 3U);
    EXPECT_EQ(r.entries[0].data_offset(), 20U);
    EXPECT_EQ(r.entries[0].size, 5U);
    EXPECT_EQ(r.entries[1].name(), "empty.ctb");
    EXPECT_EQ(r.entries[1].offset, 25U);
    EXPECT_EQ(r.entries[1].size, 0U);
    EXPECT_EQ(r.entries[2].name(), "Level1.rdl");
    EXPECT_EQ(r.entries[2].offset, 42U);
    EXPECT_EQ(r.entries[2].end(), a.size());
}

TEST(HogIndex, SizeIsLittleEndianAndUnsigned)
{
    // A size with its high bit set runs past this small file: read as
    // signed, it would be negative and pass.
    bytes a = {'D', 'H', 'F'};
    const bytes h = header(field("big"), 0x80000001U);
    a.insert(a.end(), h.begin(), h.end());
    EXPECT_EQ(index_of(a).status, hog_status::size_past_end);

    // The size 0x0102 is stored as 02 01 00 00. Exactly 258 bytes of data follow, so the entry
    // just fits; read in the other byte order, it would be 0x02010000 and run past the end.
    bytes b = {'D', 'H', 'F'};
    const bytes h2 = header(field("x"), 0x0102U);
    b.insert(b.end(), h2.begin(), h2.end());
    b.resize(b.size() + 0x0102U, 'z');
    const auto r = index_of(b);
    ASSERT_EQ(r.status, hog_status::ok);
    ASSERT_EQ(r.entries.size(), 1U);
    EXPECT_EQ(r.entries[0].size, 0x0102U);
}

TEST(HogIndex, NameFieldIsKeptWholeWithWhatFollowsTheNul)
{
    auto f = field("a.txb");
    f[7] = 'Q'; // left over after the NUL, as some tools leave it
    f[12] = 0xFF;
    const bytes a = hog_test::archive_of_fields({{f, "data"}});
    const auto r = index_of(a);
    ASSERT_EQ(r.entries.size(), 1U);
    EXPECT_EQ(r.entries[0].name(), "a.txb");
    // name() stops at the first NUL, so only a comparison of the whole field shows that the bytes
    // at 7 and 12 were kept. Writing an archive back unchanged depends on them.
    EXPECT_EQ(0, std::memcmp(r.entries[0].name_field, f.data(), f.size()));
}

// One row of the table that HogDamage runs through: an archive and all that the walk must report
// of it. `name` also becomes part of the test's name.
struct damage_case {
    const char* name;
    bytes archive;
    hog_status status;
    std::uint64_t at;         // where the walk stops
    std::size_t entries;      // read before it
    std::string_view damaged; // the damaged entry's name, as far as read
};

// GoogleTest finds this by the argument's type and prints the case's name in place of a dump of
// the struct's bytes.
void PrintTo(const damage_case& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<damage_case> damage_cases()
{
    // One whole entry comes first, so that the walk has something to read before the damage: 3 +
    // 17 + 3 bytes of data make 23, the offset at which whatever `plus` appends begins, and the
    // `at` of the cases built with it.
    const bytes good = archive_of({{"one.txb", "abc"}});
    const auto plus = [&](bytes more) {
        bytes a = good;
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    // Only the 13 name bytes are overwritten, so the size after them stays 0. The entry then fits
    // in the archive, and the lack of a NUL is the one thing wrong with it.
    bytes no_nul = header({}, 0);
    std::memset(no_nul.data(), 'N', hog_name_field_size);
    // The size is 0 here too, so that a bad name can't be hidden behind size_past_end.
    const auto with_name = [&](std::string_view n) { return plus(header(field(n), 0)); };
    return {
        {"Empty", {}, hog_status::not_hog, 0, 0, ""},
        {"TooShortForTheSignature", {'D', 'H'}, hog_status::not_hog, 0, 0, ""},
        {"OtherBytes", {'P', 'K', 3, 4, 0}, hog_status::not_hog, 0, 0, ""},
        {"LowerCaseSignature", {'d', 'h', 'f'}, hog_status::not_hog, 0, 0, ""},
        {"MovieLibrary", {'D', 'M', 'V', 'L', 2, 0, 0, 0}, hog_status::movie_library, 0, 0, ""},
        {"Descent3Archive", {'H', 'O', 'G', '2', 1, 0, 0, 0}, hog_status::hog2, 0, 0, ""},
        {"HeaderCutShortInTheName", plus({'t', 'w', 'o'}), hog_status::header_cut_short, 23, 1,
         "two"},
        {"HeaderCutShortInTheSize", plus({'t', 'w', 'o', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0}),
         hog_status::header_cut_short, 23, 1, "two"},
        {"SizeOneBytePastTheEnd", plus(header(field("two"), 1)), hog_status::size_past_end, 23, 1,
         "two"},
        {"SizeFarPastTheEnd", plus(header(field("two"), 0xFFFFFFFFU)), hog_status::size_past_end,
         23, 1, "two"},
        {"NameWithoutNul", plus(no_nul), hog_status::name_without_nul, 23, 1, "NNNNNNNNNNNNN"},
        {"NameWithAControlCharacter", with_name("a\nb"), hog_status::bad_name, 23, 1, "a\nb"},
        {"NameWithDelete", with_name("a\x7f"), hog_status::bad_name, 23, 1, "a\x7f"},
        {"NameWithASlash", with_name("../evil"), hog_status::bad_name, 23, 1, "../evil"},
        {"NameWithABackslash", with_name("..\\evil"), hog_status::bad_name, 23, 1, "..\\evil"},
        {"DamageAtTheFirstEntry", {'D', 'H', 'F', 'x'}, hog_status::header_cut_short, 3, 0, "x"},
    };
}

class HogDamage : public testing::TestWithParam<damage_case> {};

TEST_P(HogDamage, WalkStopsWhereAndWhyTheArchiveIsDamaged)
{
    const damage_case& c = GetParam();
    const auto r = index_of(c.archive);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.stopped_at, c.at);
    EXPECT_EQ(r.entries.size(), c.entries);
    EXPECT_EQ(r.damaged.offset, c.at);
    EXPECT_EQ(r.damaged.name(), c.damaged);
    // In this table, a file that is no hog archive stops the walk at 0, while damage within an
    // archive stops it at 3 or later, after the signature. A nonzero `at` therefore tells the two
    // kinds apart, and hog_damaged must agree.
    EXPECT_EQ(hog_damaged(c.status), c.at != 0);
}

// The case names become test names, so each must be unique and made of letters, digits or
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Archives, HogDamage, testing::ValuesIn(damage_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(HogIndex, NamesBeyondAsciiAreRead)
{
    const auto r = index_of(archive_of({{"caf\xe9.txb", "x"}}));
    EXPECT_EQ(r.status, hog_status::ok);
    ASSERT_EQ(r.entries.size(), 1U);
}

// A reader of the caller's, over the same bytes, and one that fails after
// a number of reads.
struct counted_reader {
    // Not owned: the bytes must outlive this struct and each reader made from it.
    const bytes* data;
    int reads_left;
    static bool read(void* self, std::uint64_t offset, unsigned char* to,
                     std::size_t count) noexcept
    {
        auto& r = *static_cast<counted_reader*>(self);
        // The count is tested before it is lowered: with 2, two reads succeed and the third
        // returns false. It then stands at -1, so the failure is for that one read.
        if (r.reads_left-- == 0) {
            return false;
        }
        // The range is not checked here; the caller must keep offset + count within the size that
        // reader() gave.
        std::memcpy(to, r.data->data() + offset, count);
        return true;
    }
    // The reader carries `this` as its `self`, so the struct must stay alive and in place while
    // the reader is used, and all readers made from it draw on the same count.
    hog_reader reader() { return {read, this, data->size(), nullptr}; }
};

TEST(HogIndex, ReaderFunctionGivesWhatMemoryGives)
{
    const bytes a = archive_of({{"a", "1"}, {"b", "22"}, {"c", ""}});
    // Far more reads than the walk needs, so that the count never ends it.
    counted_reader cr{&a, 1000};
    const auto from_function = index_of(cr.reader());
    const auto from_memory = index_of(a);
    ASSERT_EQ(from_function.entries.size(), from_memory.entries.size());
    for (std::size_t i = 0; i < from_memory.entries.size(); ++i) {
        EXPECT_EQ(from_function.entries[i].offset, from_memory.entries[i].offset);
        EXPECT_EQ(from_function.entries[i].size, from_memory.entries[i].size);
        EXPECT_EQ(from_function.entries[i].name(), from_memory.entries[i].name());
    }
}

TEST(HogIndex, FailedReadStopsTheWalkAsAReadFailure)
{
    const bytes a = archive_of({{"a", "1"}, {"b", "22"}});
    // The expected numbers allow one read for the signature and one for each header. With 0 or 1
    // reads no entry is complete, and with 2 the first one is; two entries need three reads, so
    // each round fails.
    for (int reads = 0; reads < 3; ++reads) {
        counted_reader cr{&a, reads};
        const auto r = index_of(cr.reader());
        EXPECT_EQ(r.status, hog_status::read_failed) << reads;
        EXPECT_EQ(r.entries.size(), reads == 0 ? 0U : static_cast<std::size_t>(reads - 1));
    }
}

// ---- Writing ------------------------------------------------------------

TEST(HogWrite, ReadingThenWritingGivesTheSameBytes)
{
    auto odd = field("Odd.Name");
    odd[10] = 'j'; // junk after the NUL
    // Cases that a writer could be tempted to tidy: no entries at all, two names that differ only
    // in case, an empty entry, and bytes left after a name's NUL. Each must come back as it was,
    // in the same order.
    const std::vector<bytes> archives = {
        {'D', 'H', 'F'},
        archive_of({{"BRIEFING.TXB", "text"}, {"briefing.txb", "twice"}, {"e", ""}}),
        hog_test::archive_of_fields({{odd, std::string(5000, '\0')}}),
    };
    for (const bytes& a : archives) {
        EXPECT_EQ(hog_test::rewrite(a), a);
    }
}

TEST(HogWrite, ItemsFromTheOldArchiveAndFromNewBytesInTheirOrder)
{
    const bytes old = archive_of({{"keep.txb", "old one"}, {"swap.txb", "old two"}});
    const auto index = index_of(old);
    ASSERT_EQ(index.entries.size(), 2U);
    const hog_reader from_old = hog_memory(view(old));
    const bytes fresh = {'n', 'e', 'w'};
    const hog_reader from_fresh = hog_memory(view(fresh));

    // `offset` is left as constructed; the expected "new" relies on that being the start of the
    // fresh bytes.
    hog_item replaced;
    std::memcpy(replaced.name_field, index.entries[1].name_field, hog_name_field_size);
    // The item holds a pointer to its reader, so the reader must live until the archive is
    // written.
    replaced.from = &from_fresh;
    replaced.size = 3;
    hog_item added;
    hog_make_name_field("ADDED.TXT", added.name_field);
    added.from = &from_fresh;
    // Skips the first byte of "new", so this entry's data is "ew": two items may share a reader
    // and take different parts of it.
    added.offset = 1;
    added.size = 2;
    const std::vector<hog_item> items = {hog_keep(index.entries[0], from_old), replaced, added};

    const bytes want =
        archive_of({{"keep.txb", "old one"}, {"swap.txb", "new"}, {"ADDED.TXT", "ew"}});
    // The size is worked out before anything is written: 3 for the signature, 3 * 17 for the
    // headers and 7 + 3 + 2 of data make 66.
    EXPECT_EQ(hog_archive_size(items), want.size());
    EXPECT_EQ(hog_test::write(items), want);
}

TEST(HogWrite, LargeEntryThroughAReaderComesOutWhole)
{
    // Longer than the copy buffer, and not a multiple of it.
    std::string data((std::size_t{3} << 20) + 5, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        // i * 7 alone repeats every 256 bytes; adding i / 4096 makes neighbouring 4096-byte blocks
        // differ, so that one written twice or left out shows. Byte 0 is 0, for instance, and byte
        // 4096 is 1.
        data[i] = static_cast<char>(i * 7 + i / 4096);
    }
    const bytes a = archive_of({{"big.raw", data}, {"small", "s"}});
    // The walk and the copying below share these 1000 reads, which also means the copying can't go
    // in very small pieces.
    counted_reader cr{&a, 1000};
    const hog_reader reader = cr.reader();
    const auto index = index_of(reader);
    std::vector<hog_item> items;
    for (const auto& e : index.entries) {
        items.push_back(hog_keep(e, reader));
    }
    EXPECT_EQ(hog_test::write(items), a);
}

TEST(HogWrite, FailuresAreReportedAsTheyHappen)
{
    const bytes a = archive_of({{"x", std::string(100, 'x')}});
    const auto index = index_of(a);
    // The index was read from memory above, so the writer's first read through this reader is the
    // one that fails.
    counted_reader failing{&a, 0};
    const hog_reader reader = failing.reader();
    const std::vector<hog_item> from_failing = {hog_keep(index.entries[0], reader)};
    EXPECT_EQ(hog_test::write_status(from_failing), hog_status::read_failed);

    // An item that does not lie within its reader.
    const hog_reader memory = hog_memory(view(a));
    hog_item outside = hog_keep(index.entries[0], memory);
    // The archive is 3 + 17 + 100 = 120 bytes long. The item's 100 bytes now start at 110 and
    // would end at 210, past what the reader has.
    outside.offset = a.size() - 10;
    EXPECT_EQ(hog_test::write_status({outside}), hog_status::read_failed);

    // A writer that fails at its first, second and third write.
    const std::vector<hog_item> items = {hog_keep(index.entries[0], memory)};
    // `writes` is how many succeed before the failure. Writing this one entry must therefore take
    // at least three writes; if some were joined into one, the last round would no longer fail.
    for (int writes = 0; writes < 3; ++writes) {
        EXPECT_EQ(hog_test::write_status(items, writes), hog_status::write_failed) << writes;
    }
}

// ---- Names ----------------------------------------------------------------

TEST(HogNames, NewNamesAreCheckedForLengthAndCharacters)
{
    // `at`: the character hog_name_bad_character names (the name's size
    // where there is none).
    const struct {
        // A string_view, because one case has a NUL inside and gives its length of 3 itself.
        std::string_view name;
        hog_name_check want;
        std::size_t at;
    } cases[] = {
        {"BRIEFING.TXB", hog_name_check::ok, 12},
        {"a", hog_name_check::ok, 1},
        {"long name ok", hog_name_check::ok, 12}, // 12 bytes, though not 8.3
        {"caf\xc3\xa9.txb", hog_name_check::ok, 9},
        {"", hog_name_check::empty, 0},
        {"thirteen.txb1", hog_name_check::too_long, 13},
        {"a/b", hog_name_check::bad_character, 1},
        {"a\\b", hog_name_check::bad_character, 1},
        {"c:x", hog_name_check::bad_character, 1},
        {"a*", hog_name_check::bad_character, 1},
        {"a?", hog_name_check::bad_character, 1},
        {"\"a\"", hog_name_check::bad_character, 0},
        {"<a>", hog_name_check::bad_character, 0},
        {"a|b", hog_name_check::bad_character, 1},
        {"a\tb", hog_name_check::bad_character, 1},
        {"a\x7f", hog_name_check::bad_character, 1},
        {std::string_view("a\0b", 3), hog_name_check::bad_character, 1},
        // The first, whichever rule it breaks.
        {"ab?c/d", hog_name_check::bad_character, 2},
        {"ab\x01c:d", hog_name_check::bad_character, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hog_check_name(c.name), c.want) << c.name;
        // Asked apart from the check above, since this looks at characters and not at length:
        // "thirteen.txb1" is too long, yet has no bad character, so the answer is its size, 13.
        EXPECT_EQ(hog_name_bad_character(c.name), c.at) << c.name;
    }
}

TEST(HogNames, DosNamesAreEightDotThree)
{
    // "12345678.123" is the longest that fits, eight before the dot and three after; the dot and
    // what follows it may be missing altogether, as in "A".
    for (const std::string_view name :
         {"BRIEFING.TXB", "briefing.txb", "A", "A.B", "12345678.123", "MY-LVL_1.RDL", "{X}~!.$#"}) {
        EXPECT_TRUE(hog_is_dos_name(name)) << name;
    }
    // Among these are nine characters before the dot, four after it, nothing on one side of it,
    // and a second dot.
    for (const std::string_view name : {"", ".TXB", "A.", "123456789.TX", "A.TXBX", "A.B.C",
                                        "HAS SPACE", "caf\xe9.txb", "a+b.txt", "a=b"}) {
        EXPECT_FALSE(hog_is_dos_name(name)) << name;
    }
}

TEST(HogNames, SameNameIgnoresTheCaseOfAsciiLettersOnly)
{
    EXPECT_TRUE(hog_same_name("BRIEFING.TXB", "briefing.txb"));
    EXPECT_TRUE(hog_same_name("Mixed.Ctb", "mIXED.cTB"));
    EXPECT_FALSE(hog_same_name("briefing.txb", "briefing.txt"));
    EXPECT_FALSE(hog_same_name("brief", "briefing"));
    // The two bytes differ by 0x20, just as 'a' and 'A' do, so a comparison that ignored that bit
    // in any byte would wrongly match them.
    EXPECT_FALSE(hog_same_name("\xe9", "\xc9")); // é and É in Latin-1 are other bytes
}

TEST(HogNames, ATypedNameIsOneBytePerCharacterAsThePageStoresIt)
{
    struct row {
        const char* typed;
        std::string stored; // empty: no name
    };
    // In the second row, C3 89 is U+00C9 and becomes the single byte C9, so six bytes typed are
    // five stored. The literal split before "b" keeps that letter from being read as one more
    // digit of the hex escape.
    const row rows[] = {
        {"BRIEFING.TXB", "BRIEFING.TXB"},
        {"\xC3\x89.TXB", "\xC9.TXB"},           // É in UTF-8, stored as the page stores it
        {"caf\xC3\xA9\xC3\xBF", "caf\xE9\xFF"}, // é and ÿ, the last of a byte
        {"\xC9.TXB", "\xC9.TXB"},               // not UTF-8: the bytes as they are
        {"a\xE9"
         "b",
         "a\xE9"
         "b"},                    // a lone lead byte is not UTF-8 either
        {"\xE2\x86\x92.txb", ""}, // → is beyond a byte
        {"\xC4\x80", ""},         // Ā, U+0100
        {"thirteen.txb1", ""},    // more than the room
    };
    for (const row& r : rows) {
        // Room for the longest name: the 13-byte field less the NUL that must end it.
        char out[12];
        const std::size_t n = hog_typed_name(r.typed, out, sizeof out);
        // hog_no_name has to be ruled out before `n` is used as a length. The length is passed on
        // because a name that fills `out` leaves no room for a NUL.
        EXPECT_EQ(n == hog_no_name ? std::string() : std::string(out, n), r.stored) << r.typed;
    }
}

TEST(HogNames, NameFieldIsTheNamePaddedWithNul)
{
    unsigned char f[hog_name_field_size];
    // Filled with something other than NUL first, so that the comparison shows the padding was
    // written and not merely there already.
    std::memset(f, 'x', sizeof f);
    hog_make_name_field("ab", f);
    // The elements not listed are zero, so this is "ab" and eleven NULs.
    const unsigned char want[hog_name_field_size] = {'a', 'b'};
    EXPECT_EQ(0, std::memcmp(f, want, sizeof f));
    hog_make_name_field("twelve.chars", f);
    // Twelve characters fill bytes 0 to 11, which leaves just the last byte for the NUL that a
    // reader looks for.
    EXPECT_EQ(f[12], 0);
    EXPECT_EQ(0, std::memcmp(f, "twelve.chars", 12));
}

} // namespace
