// The mission module: one small mission file a row, for each problem and
// warning, and clean ones for both games.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <txb/mission.hpp>

#include "support/level_bytes.hpp"

namespace {

// An entry: its name, and its bytes; a level file's name alone stands for
// a sound level of the game its extension names.
struct entry {
    // Must stay declared before `data`: members are initialised in declaration order, and the
    // one-argument constructor builds `data` from `name`. As a view it owns nothing, which works
    // here because the rows name their entries with string literals.
    std::string_view name;
    std::string data;
    // cppcheck-suppress noExplicitConstructor
    entry(const char* n) : name(n), data(level_for(name)) {} // NOLINT: rows read as names
    entry(std::string_view n, std::string d) : name(n), data(std::move(d)) {}

    // The defaults give a level that passes the checks: 16 and 20 both fall inside a size of 32.
    // Rows break one value at a time. `level(1, 40, 16, 40)` puts the objects value right at the
    // size and is expected as level_cut_short, so an offset equal to the size already counts as
    // outside. `level(1, 8)` is expected as level_cut_short with the number 8, the size passed in.
    static std::string level(std::uint32_t version, std::uint32_t size = 32,
                             std::uint32_t mine = 16, std::uint32_t objects = 20)
    {
        return level_bytes(version, size, mine, objects);
    }
    // Gives version 1 for `.rdl` and `.sdl`, version 7 for `.rl2` and `.sl2`, and the four bytes
    // "text" for other names. LEVEL01.RDL thus holds a version 1 level, while BRIEF.TXB holds
    // something that is no level at all.
    static std::string level_for(std::string_view name)
    {
        // A name shorter than four characters gets an empty extension, since `size() - 4` would
        // wrap round for it.
        const std::string_view ext = name.size() >= 4 ? name.substr(name.size() - 4) : "";
        // Only the name's side is lowered, so the extensions passed in must be written in lower
        // case. The four-iterator form of `std::equal` also compares lengths, so an empty
        // extension matches none of them.
        const auto is = [&](std::string_view e) {
            return std::equal(ext.begin(), ext.end(), e.begin(), e.end(),
                              [](char a, char b) { return std::tolower(a) == b; });
        };
        return is(".rdl") || is(".sdl") ? level(1) : is(".rl2") || is(".sl2") ? level(7) : "text";
    }
};

// One row of the table. The rows in `cases()` are brace lists filled in member order, so a field
// added or moved here shifts the values of every row.
struct mission_case {
    // Also becomes the test's name through the generator at the instantiation, so it must be
    // unique and hold only letters, digits and underscores.
    std::string name;
    mission_game game;
    std::string text;
    std::vector<entry> entries;
    // Each finding as "<kind> <line> <subject> <number>", then found=,
    // next= and near= where they are set.
    std::vector<std::string> findings;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `mission_case`.
void PrintTo(const mission_case& c, std::ostream* os)
{
    *os << c.name;
}

// The expected strings in the table are spelled with the names the module's own rules carry, so
// renaming a rule there means changing the rows too.
const char* kind_name(mission_finding_kind k)
{
    return mission_rule(k).name;
}

// Runs `mission_check` on one row and turns each finding into a line of text, in the order
// reported. The order matters, because the test compares the whole list.
std::vector<std::string> findings_of(const mission_case& c)
{
    std::vector<std::string> found;
    std::vector<mission_entry> entries;
    // Taken by reference on purpose: the spans built below point into the row's own strings, and a
    // copy would be gone before `mission_check` reads them.
    for (const entry& e : c.entries) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(e.data.data());
        // The check gets at most the first `mission_level_head` bytes, with the full size beside
        // them. The `std::min` keeps the span inside entries shorter than that, such as the empty
        // level or the 8-byte one.
        entries.push_back(
            {e.name, {bytes, std::min(e.data.size(), mission_level_head)}, e.data.size()});
    }
    const std::span bytes(reinterpret_cast<const unsigned char*>(c.text.data()), c.text.size());
    // The lambda captures nothing and reaches `found` through the untyped pointer passed last. It
    // is noexcept, so an exception while building a string would end the program rather than pass
    // through `mission_check`.
    mission_check(
        bytes, c.game, entries,
        [](void* to, const mission_finding& f) noexcept {
            // An empty subject still leaves its two surrounding spaces, which is why rows read
            // "no_name 0  0" with a double space.
            std::string said = std::string(kind_name(f.kind)) + " " + std::to_string(f.line) + " " +
                               std::string(f.subject) + " " + std::to_string(f.number);
            // Zero is left out, so a row without found= also says that nothing was found. In
            // CommentLineEndsTheList the list breaks before its first level, and the row expects
            // "list_broken 3 num_levels 2" and no more.
            if (f.found != 0) {
                said += " found=" + std::to_string(f.found);
            }
            if (f.next_line != 0) {
                said += " next=" + std::to_string(f.next_line);
            }
            if (!f.near.empty()) {
                said += " near=" + std::string(f.near);
            }
            // The cast must name the exact type of `found` above, since nothing checks it after
            // the trip through `void*`.
            static_cast<std::vector<std::string>*>(to)->push_back(said);
        },
        &found);
    return found;
}

// The mixed case is deliberate: rows ask for level01.rdl and LEVEL02.RDL and must still find these
// entries. BRIEF.TXB answers both `briefing = brief` and `briefing = BRIEF.TXB`.
const std::vector<entry> d1_levels{"LEVEL01.RDL", "level02.rdl", "BRIEF.TXB", "secret1.sdl"};
// Here the text entry ends in `.tex`, so `ending = ending` shows that this extension is found as
// well as `.txb`.
const std::vector<entry> d2_levels{"level01.rl2", "level02.rl2", "ending.tex"};

std::vector<mission_case> cases()
{
    using g = mission_game;
    // Covers CRLF line ends, names whose case differs from the entries, and a comment after a
    // level name. It declares two levels, so the entrance 2 in the row that adds `secret1.sdl,2`
    // is in range.
    const std::string d1 = "name = Vesta\r\ntype = normal\r\nbriefing = brief\r\nnum_levels = 2\r\n"
                           "level01.rdl\r\nLEVEL02.RDL ; the reactor\r\n";
    return {
        {"CleanDescent1", g::descent1, d1 + "num_secrets = 1\r\nsecret1.sdl,2\r\n", d1_levels, {}},
        {"CleanDescent2WithXname",
         g::descent2,
         "; made by hand\n\nxname = Vesta\nending = ending\nauthor = someone\nnum_levels=2\n"
         "level01.rl2\nlevel02.rl2\n",
         d2_levels,
         {}},
        {"NoName",
         g::descent1,
         "type = normal\nnum_levels = 1\nlevel01.rdl\n",
         d1_levels,
         {"no_name 0  0"}},
        {"XnameIsNotDescent1s",
         g::descent1,
         "xname = V\nnum_levels = 1\nlevel01.rdl\n",
         d1_levels,
         {"no_name 0  0"}},
        {"NameNotFirst",
         g::descent1,
         "type = normal\nname = V\nnum_levels = 1\nlevel01.rdl\n",
         d1_levels,
         {"name_not_first 2 name 0"}},
        {"NoLevelCount", g::descent1, "name = V\n", {}, {"no_level_count 0  0"}},
        {"CountNotANumber",
         g::descent1,
         "name = V\nnum_levels = two\n",
         {},
         {"count_not_number 2 num_levels 0"}},
        {"FewerLevelLines",
         g::descent1,
         "name = V\nnum_levels = 3\nlevel01.rdl\n",
         d1_levels,
         {"fewer_lines 2 num_levels 3 found=1"}},
        {"BlankLineEndsTheList",
         g::descent1,
         "name = V\nnum_levels = 2\nlevel01.rdl\n\nlevel02.rdl\n",
         d1_levels,
         {"list_broken 4 num_levels 2 found=1"}},
        {"CommentLineEndsTheList",
         g::descent1,
         "name = V\nnum_levels = 2\n; next\nlevel01.rdl\n",
         d1_levels,
         {"list_broken 3 num_levels 2"}},
        {"LevelMissing",
         g::descent1,
         "name = V\nnum_levels = 1\nlevel09.rdl\n",
         d1_levels,
         {"level_missing 3 level09.rdl 0 near=LEVEL01.RDL"}},
        {"SecretMissingAndOutOfRange",
         g::descent1,
         "name = V\nnum_levels = 1\nlevel01.rdl\nnum_secrets = 2\nsecret2.sdl,1\nsecret1.sdl,5\n",
         d1_levels,
         {"secret_missing 5 secret2.sdl 0 near=secret1.sdl", "bad_entrance 6 secret1.sdl 5"}},
        {"SecretWithoutEntrance",
         g::descent1,
         "name = V\nnum_levels = 1\nlevel01.rdl\nnum_secrets = 1\nsecret1.sdl\n",
         d1_levels,
         {"no_entrance 5 secret1.sdl 0"}},
        {"OtherGamesLevel",
         g::descent2,
         "name = V\nnum_levels = 1\nlevel01.rdl\n",
         d1_levels,
         {"other_games_data 3 level01.rdl 1"}},
        {"OtherGamesLevelByNameAlone",
         g::descent2,
         "name = V\nnum_levels = 1\nlevel01.rdl\n",
         {{"level01.rdl", entry::level(7)}},
         {"other_games_level 3 level01.rdl 0"}},
        {"NotALevelFile",
         g::descent1,
         "name = V\nnum_levels = 1\nbrief.txb\n",
         d1_levels,
         {"not_a_level 3 brief.txb 0"}},
        {"UnknownType",
         g::descent1,
         "name = V\ntype = coop\nnum_levels = 1\nlevel01.rdl\n",
         d1_levels,
         {"unknown_type 2 coop 0"}},
        {"TextMissing",
         g::descent1,
         "name = V\nbriefing = A long description\nnum_levels = 1\nlevel01.rdl\n",
         d1_levels,
         {"text_missing 2 A long description 0"}},
        {"TextWithItsExtension",
         g::descent1,
         "name = V\nbriefing = BRIEF.TXB\nnum_levels = 1\nlevel01.rdl\n",
         d1_levels,
         {}},

        // The file as the game reads it.
        {"EndsAtTheDosEndOfFileByte",
         g::descent1,
         "name = V\nnum_levels = 1\nlevel01.rdl\x1A",
         d1_levels,
         {}},
        {"BytesAfterTheDosEndOfFileByte",
         g::descent1,
         "name = V\nnum_levels = 1\nlevel01.rdl\r\n\x1Alevel02.rdl\r\n",
         d1_levels,
         {"after_end_of_file 4  13"}},
        {"ByteOrderMark",
         g::descent1,
         "\xEF\xBB\xBFname = V\nnum_levels = 1\nlevel01.rdl\n",
         d1_levels,
         {"byte_order_mark 1  0"}},
        {"EmptyName",
         g::descent1,
         "name =\nnum_levels = 1\nlevel01.rdl\n",
         d1_levels,
         {"name_empty 1 name 0"}},

        // Counts as the game counts.
        {"NoLevels", g::descent1, "name = V\nnum_levels = 0\n", {}, {"no_levels 2 num_levels 0"}},
        {"LinesPastTheCount",
         g::descent1,
         "name = V\nnum_levels = 1\nlevel01.rdl\nlevel02.rdl\nsecret1.sdl\n\nauthor = me\n",
         d1_levels,
         {"lines_past_count 4 level02.rdl 1 found=1", "lines_past_count 5 secret1.sdl 1 found=1"}},
        {"ACountLargerThanItsLinesStopsAtTheNextKey",
         g::descent1,
         "name = V\nnum_levels = 4\nlevel01.rdl\nlevel02.rdl\nsecret1.sdl\nnum_secrets = 1\n"
         "secret9.sdl,2\n",
         d1_levels,
         {"fewer_lines 2 num_levels 4 found=3 next=6",
          "secret_missing 7 secret9.sdl 0 near=secret1.sdl"}},
        {"AShortCountIsSaidBeforeTheLinesOfItsList",
         g::descent1,
         "name = V\nnum_levels = 3\nlevel01.rdl\nlevel09.rdl\n",
         d1_levels,
         {"fewer_lines 2 num_levels 3 found=2", "level_missing 4 level09.rdl 0 near=LEVEL01.RDL"}},
        {"ASecretCountLargerThanItsLines",
         g::descent1,
         "name = V\nnum_levels = 1\nlevel01.rdl\nnum_secrets = 2\nsecret1.sdl,1\n",
         d1_levels,
         {"fewer_lines 4 num_secrets 2 found=1"}},
        {"LevelNamedTwice",
         g::descent1,
         "name = V\nnum_levels = 2\nlevel01.rdl\nLEVEL01.RDL\n",
         d1_levels,
         {"level_twice 4 LEVEL01.RDL 0 next=3"}},
        {"NearName",
         g::descent1,
         "name = V\nnum_levels = 1\nlupsi2.rdl\n",
         {"LUPIS2.RDL", "other.rdl"},
         {"level_missing 3 lupsi2.rdl 0 near=LUPIS2.RDL"}},
        {"NoNearNameFarAway",
         g::descent1,
         "name = V\nnum_levels = 1\nzzz.rdl\n",
         {"level01.rdl"},
         {"level_missing 3 zzz.rdl 0"}},

        // Level entries known by what they hold.
        {"NotALevelInside",
         g::descent1,
         "name = V\nnum_levels = 1\nlevel01.rdl\n",
         {{"level01.rdl", "PK\x03\x04 not a level at all"}},
         {"not_level_data 3 level01.rdl 0"}},
        {"EmptyLevel",
         g::descent1,
         "name = V\nnum_levels = 1\nlevel01.rdl\n",
         {{"level01.rdl", ""}},
         {"not_level_data 3 level01.rdl 0"}},
        {"Descent2LevelInADescent1Name",
         g::descent1,
         "name = V\nnum_levels = 1\nlevel01.rdl\n",
         {{"level01.rdl", entry::level(7)}},
         {"other_games_data 3 level01.rdl 7"}},
        {"Descent1LevelInADescent2Name",
         g::descent2,
         "name = V\nnum_levels = 1\nlevel01.rl2\n",
         {{"level01.rl2", entry::level(1)}},
         {"other_games_data 3 level01.rl2 1"}},
        {"Descent2LevelNamedSoInADescent1Mission",
         g::descent1,
         "name = V\nnum_levels = 1\nlevel01.rl2\n",
         {"level01.rl2"},
         {"other_games_data 3 level01.rl2 7"}},
        {"EachDescent2Version",
         g::descent2,
         "name = V\nnum_levels = 2\na.rl2\nb.sl2\n",
         {{"a.rl2", entry::level(2)}, {"b.sl2", entry::level(8)}},
         {}},
        {"VersionNeitherGamesLow",
         g::descent1,
         "name = V\nnum_levels = 1\nlevel01.rdl\n",
         {{"level01.rdl", entry::level(0)}},
         {"odd_level_version 3 level01.rdl 0"}},
        {"VersionNeitherGamesHigh",
         g::descent2,
         "name = V\nnum_levels = 1\nlevel01.rl2\n",
         {{"level01.rl2", entry::level(9)}},
         {"odd_level_version 3 level01.rl2 9"}},
        {"OffsetPastTheEnd",
         g::descent1,
         "name = V\nnum_levels = 1\nlevel01.rdl\n",
         {{"level01.rdl", entry::level(1, 40, 16, 40)}},
         {"level_cut_short 3 level01.rdl 40"}},
        {"HeaderCutShort",
         g::descent1,
         "name = V\nnum_levels = 1\nlevel01.rdl\n",
         {{"level01.rdl", entry::level(1, 8)}},
         {"level_cut_short 3 level01.rdl 8"}},
        {"ADescent1MissionOverDescent2Levels",
         g::descent1,
         "name = Panic\nnum_levels = 1\npanic.rdl\n",
         {"panic.rl2", "briefing.txb"},
         {"level_missing 3 panic.rdl 0 near=panic.rl2", "only_other_games 0  0"}},
        {"EmptyFile", g::descent2, "", {}, {"no_name 0  0", "no_level_count 0  0"}},
        {"NoNameAndNoCount",
         g::descent1,
         "; nothing\n",
         {},
         {"no_name 0  0", "no_level_count 0  0"}},
    };
}

class MissionCheck : public testing::TestWithParam<mission_case> {};

TEST_P(MissionCheck, FindsWhatTheRowSays)
{
    // Compares the full lists, so a finding too many, one missing or two swapped all fail. Clean
    // rows expect an empty list.
    EXPECT_EQ(findings_of(GetParam()), GetParam().findings);
}

INSTANTIATE_TEST_SUITE_P(Table, MissionCheck, testing::ValuesIn(cases()),
                         [](const auto& row) { return row.param.name; });

TEST(MissionFile, TheGameComesFromTheExtensionAndTheArchiveFromHog)
{
    // Starts as the game the first call must not give, so the first check fails if `g` is left
    // unset. The second call then has to change it back.
    mission_game g = mission_game::descent1;
    EXPECT_TRUE(mission_game_of("VESTA.MN2", g));
    EXPECT_EQ(g, mission_game::descent2);
    EXPECT_TRUE(mission_game_of("vesta.msn", g));
    EXPECT_EQ(g, mission_game::descent1);
    EXPECT_FALSE(mission_game_of("vesta.hog", g));
    const std::string_view text = "name = V\n; hog = no.hog\nhog = other.hog ; there\n";
    const mission_archive a =
        mission_archive_of({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
    EXPECT_EQ(a.name, "other.hog");
    EXPECT_EQ(a.line, 3U);
}

} // namespace
