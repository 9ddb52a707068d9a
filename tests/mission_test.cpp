// The mission module: one small mission file a row, for each problem and
// warning, and clean ones for both games.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <txb/mission.hpp>

namespace {

// One row of the table: text is checked as a mission for game, with entries as the file names at
// hand for its levels and texts. An empty findings list means the mission must come out clean. The
// entries are views, so they must point at storage that outlives the row; the rows here use string
// literals.
struct mission_case {
    std::string name;
    mission_game game;
    std::string text;
    std::vector<std::string_view> entries;
    // Each finding as "<kind> <line> <subject> <number>".
    std::vector<std::string> findings;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// mission_case.
void PrintTo(const mission_case& c, std::ostream* os)
{
    *os << c.name;
}

// Gives the word that starts a finding in the table, so each string must match the spelling used
// in the rows.
const char* kind_name(mission_finding_kind k)
{
    // With no default label, a compiler that warns about unhandled enumerators can point out a
    // kind added later.
    switch (k) {
    case mission_finding_kind::no_name: return "no_name";
    case mission_finding_kind::name_not_first: return "name_not_first";
    case mission_finding_kind::no_level_count: return "no_level_count";
    case mission_finding_kind::count_not_number: return "count_not_number";
    case mission_finding_kind::fewer_lines: return "fewer_lines";
    case mission_finding_kind::list_broken: return "list_broken";
    case mission_finding_kind::level_missing: return "level_missing";
    case mission_finding_kind::secret_missing: return "secret_missing";
    case mission_finding_kind::no_entrance: return "no_entrance";
    case mission_finding_kind::bad_entrance: return "bad_entrance";
    case mission_finding_kind::other_games_level: return "other_games_level";
    case mission_finding_kind::not_a_level: return "not_a_level";
    case mission_finding_kind::unknown_type: return "unknown_type";
    case mission_finding_kind::text_missing: return "text_missing";
    }
    // Reached by a value without a case above; no row expects "?", so such a finding fails its
    // row.
    return "?";
}

// Flattens each finding into one string so that a row compares as plain text. An empty subject
// leaves two spaces in a row, as in "no_name 0  0".
std::vector<std::string> findings_of(const mission_case& c)
{
    std::vector<std::string> found;
    const std::span bytes(reinterpret_cast<const unsigned char*>(c.text.data()), c.text.size());
    // The lambda captures nothing and reaches the vector through the pointer passed as the last
    // argument. Being noexcept, it ends the program if an allocation throws.
    mission_check(
        bytes, c.game, c.entries,
        [](void* to, const mission_finding& f) noexcept {
            static_cast<std::vector<std::string>*>(to)->push_back(
                std::string(kind_name(f.kind)) + " " + std::to_string(f.line) + " " +
                std::string(f.subject) + " " + std::to_string(f.number));
        },
        &found);
    return found;
}

// The mixed case is deliberate: CleanDescent1 asks for level01.rdl and LEVEL02.RDL and must find
// both. BRIEF.TXB serves "briefing = brief", and being present it makes NotALevelFile report
// not_a_level.
const std::vector<std::string_view> d1_levels{"LEVEL01.RDL", "level02.rdl", "BRIEF.TXB",
                                              "secret1.sdl"};
// ending.tex lets "ending = ending" resolve without an extension.
const std::vector<std::string_view> d2_levels{"level01.rl2", "level02.rl2", "ending.tex"};

std::vector<mission_case> cases()
{
    using g = mission_game;
    // A clean start with CRLF line ends and a comment after a level name; the row that uses it
    // adds a secret level entered from level 2 of 2.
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
        {"NoName", g::descent1, "type = normal\nnum_levels = 0\n", {}, {"no_name 0  0"}},
        {"XnameIsNotDescent1s", g::descent1, "xname = V\nnum_levels = 0\n", {}, {"no_name 0  0"}},
        {"NameNotFirst",
         g::descent1,
         "type = normal\nname = V\nnum_levels = 0\n",
         {},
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
         {"fewer_lines 2 num_levels 1"}},
        {"BlankLineEndsTheList",
         g::descent1,
         "name = V\nnum_levels = 2\nlevel01.rdl\n\nlevel02.rdl\n",
         d1_levels,
         {"list_broken 4 num_levels 1"}},
        {"CommentLineEndsTheList",
         g::descent1,
         "name = V\nnum_levels = 2\n; next\nlevel01.rdl\n",
         d1_levels,
         {"list_broken 3 num_levels 0"}},
        {"LevelMissing",
         g::descent1,
         "name = V\nnum_levels = 1\nlevel09.rdl\n",
         d1_levels,
         {"level_missing 3 level09.rdl 0"}},
        {"SecretMissingAndOutOfRange",
         g::descent1,
         "name = V\nnum_levels = 1\nlevel01.rdl\nnum_secrets = 2\nsecret2.sdl,1\nsecret1.sdl,5\n",
         d1_levels,
         {"secret_missing 5 secret2.sdl 0", "bad_entrance 6 secret1.sdl 5"}},
        {"SecretWithoutEntrance",
         g::descent1,
         "name = V\nnum_levels = 1\nlevel01.rdl\nnum_secrets = 1\nsecret1.sdl\n",
         d1_levels,
         {"no_entrance 5 secret1.sdl 0"}},
        {"OtherGamesLevel",
         g::descent2,
         "name = V\nnum_levels = 1\nlevel01.rdl\n",
         d1_levels,
         {"other_games_level 3 level01.rdl 0"}},
        {"NotALevelFile",
         g::descent1,
         "name = V\nnum_levels = 1\nbrief.txb\n",
         d1_levels,
         {"not_a_level 3 brief.txb 0"}},
        {"UnknownType",
         g::descent1,
         "name = V\ntype = coop\nnum_levels = 0\n",
         {},
         {"unknown_type 2 coop 0"}},
        {"TextMissing",
         g::descent1,
         "name = V\nbriefing = A long description\nnum_levels = 0\n",
         {},
         {"text_missing 2 A long description 0"}},
        {"TextWithItsExtension",
         g::descent1,
         "name = V\nbriefing = BRIEF.TXB\nnum_levels = 0\n",
         d1_levels,
         {}},
        {"EmptyFile", g::descent2, "", {}, {"no_name 0  0", "no_level_count 0  0"}},
    };
}

class MissionCheck : public testing::TestWithParam<mission_case> {};

// Compares whole vectors, so an extra, absent or reordered finding fails the row.
TEST_P(MissionCheck, FindsWhatTheRowSays)
{
    EXPECT_EQ(findings_of(GetParam()), GetParam().findings);
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, MissionCheck, testing::ValuesIn(cases()),
                         [](const auto& row) { return row.param.name; });

TEST(MissionFile, TheGameComesFromTheExtensionAndTheArchiveFromHog)
{
    // Starts as the game the first call must not give, so each successful call has to change g to
    // pass.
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
