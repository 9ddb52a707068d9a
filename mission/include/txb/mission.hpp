// txb/mission.hpp - Descent's mission files, checked against their archive.
//
// A mission is a HOG archive and a mission file beside it: `.msn` for
// Descent 1, `.mn2` for Descent 2. The mission file is plain text, one
// `keyword = value` a line, `;` starting a comment:
//
//   name = Vesta Deep          the title, on the first line that holds anything
//   type = normal              or anarchy; normal where it is missing
//   hog = vesta.hog            the archive, where it is not the file's own name .hog
//   briefing = vesta           a text in the archive, NAME.txb or NAME.tex
//   num_levels = 2             then one level file a line
//   level01.rdl
//   level02.rdl
//   num_secrets = 1            then FILE,LEVEL a line: the level whose exit leads there
//   levels1.rdl,2
//
// Descent 2 also knows `xname` and `zname` for its extended versions. Other
// keywords (author, dates, custom data flags) are kept as they are.
//
// The module reads bytes and reports findings, each with its line; it prints
// nothing and opens no files.
#ifndef TXB_MISSION_HPP
#define TXB_MISSION_HPP

#if !defined(__cplusplus) || (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "<txb/mission.hpp> needs C++20 or newer (for example -std=c++20)"
#endif

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

enum class mission_game { descent1, descent2 };

// The game a mission file is for, by its name's extension (.msn or .mn2, in
// any case); false for any other name.
[[nodiscard]] bool mission_game_of(std::string_view file_name, mission_game& game) noexcept;

// What a check finds. Problems keep the mission from loading or playing as
// its author meant; warnings may be intended. Each kind is a row of
// mission_findings below, in this order.
enum class mission_finding_kind {
    no_name,           // no name (Descent 2: xname, zname) line at all
    name_not_first,    // the name line is not the first that holds anything
    name_empty,        // the name line names nothing
    byte_order_mark,   // the file starts with a UTF-8 byte-order mark
    no_level_count,    // no num_levels line
    no_levels,         // num_levels = 0
    count_not_number,  // num_levels or num_secrets (`subject`) is not a number
    fewer_lines,       // `subject`'s count, `number`, is more than the `found` lines
                       // before the file ends, or before the key on `next_line`
    list_broken,       // a blank or comment line inside a list, after `found` lines
    lines_past_count,  // a level line past the count: never played
    level_twice,       // a level (`subject`) named before, on `next_line`
    level_missing,     // a level (`subject`) the archive does not hold; `near`, a
                       // name of the archive close to it, where one is
    secret_missing,    // the same, for a secret level
    no_entrance,       // a secret level's line without ",LEVEL"
    bad_entrance,      // its entrance, `number`, is outside 1 to num_levels
    other_games_level, // a level named as the other game's (by its extension)
    other_games_data,  // a level holding the other game's level (version `number`)
    only_other_games,  // levels missing, and the archive holds only the other game's
    not_level_data,    // an entry named as a level that holds no level
    level_cut_short,   // a level whose offsets lie past its end (`number` bytes)
    odd_level_version, // a level of a version, `number`, neither game's levels carry
    not_a_level,       // a level whose name is no level file's (`subject`)
    unknown_type,      // a type other than normal or anarchy (`subject`)
    text_missing,      // briefing or ending (`subject`) names no text of the archive
    after_end_of_file, // bytes after a 0x1A, where the game's reading ends
};

// What each kind is: its name (as the page and the tests call it) and
// whether it is a problem.
struct mission_finding_rule {
    const char* name;
    mission_finding_kind kind;
    bool problem;
};
inline constexpr mission_finding_rule mission_findings[] = {
    {"no_name", mission_finding_kind::no_name, true},
    {"name_not_first", mission_finding_kind::name_not_first, true},
    {"name_empty", mission_finding_kind::name_empty, true},
    {"byte_order_mark", mission_finding_kind::byte_order_mark, true},
    {"no_level_count", mission_finding_kind::no_level_count, true},
    {"no_levels", mission_finding_kind::no_levels, true},
    {"count_not_number", mission_finding_kind::count_not_number, true},
    {"fewer_lines", mission_finding_kind::fewer_lines, true},
    {"list_broken", mission_finding_kind::list_broken, true},
    {"lines_past_count", mission_finding_kind::lines_past_count, false},
    {"level_twice", mission_finding_kind::level_twice, false},
    {"level_missing", mission_finding_kind::level_missing, true},
    {"secret_missing", mission_finding_kind::secret_missing, true},
    {"no_entrance", mission_finding_kind::no_entrance, true},
    {"bad_entrance", mission_finding_kind::bad_entrance, true},
    {"other_games_level", mission_finding_kind::other_games_level, true},
    {"other_games_data", mission_finding_kind::other_games_data, true},
    {"only_other_games", mission_finding_kind::only_other_games, true},
    {"not_level_data", mission_finding_kind::not_level_data, true},
    {"level_cut_short", mission_finding_kind::level_cut_short, true},
    {"odd_level_version", mission_finding_kind::odd_level_version, false},
    {"not_a_level", mission_finding_kind::not_a_level, false},
    {"unknown_type", mission_finding_kind::unknown_type, false},
    {"text_missing", mission_finding_kind::text_missing, false},
    {"after_end_of_file", mission_finding_kind::after_end_of_file, false},
};
inline constexpr std::size_t mission_finding_kinds =
    sizeof mission_findings / sizeof mission_findings[0];

constexpr bool mission_findings_in_order() noexcept
{
    for (std::size_t i = 0; i < mission_finding_kinds; ++i) {
        if (static_cast<std::size_t>(mission_findings[i].kind) != i) {
            return false;
        }
    }
    return true;
}
static_assert(mission_findings_in_order(), "mission_findings is in the enum's order");
static_assert(static_cast<std::size_t>(mission_finding_kind::after_end_of_file) + 1 ==
                  mission_finding_kinds,
              "every kind has its row");

constexpr const mission_finding_rule& mission_rule(mission_finding_kind k) noexcept
{
    return mission_findings[static_cast<std::size_t>(k)];
}
constexpr bool mission_is_problem(mission_finding_kind k) noexcept
{
    return mission_rule(k).problem;
}

struct mission_finding {
    mission_finding_kind kind = mission_finding_kind::no_name;
    std::size_t line = 0;     // from 1; 0 for the file as a whole
    std::string_view subject; // within the mission file's bytes, or the keyword
    std::uint64_t number = 0;
    std::uint64_t found = 0;   // lines found, where a count is short
    std::size_t next_line = 0; // the line a list stops at, or names a level first
    std::string_view near;     // an entry's name close to the subject
};

// An entry of the archive as the check sees it: its name, its first bytes
// (mission_level_head of them, or all where it is shorter) and its size. A
// level starts with "LVLP", a little-endian 32-bit version (1 for Descent
// 1's levels, 2 to 8 for Descent 2's), then the offsets of its mine data and
// of its objects, from its own first byte.
inline constexpr std::size_t mission_level_head = 16;
struct mission_entry {
    std::string_view name;
    std::span<const unsigned char> head;
    std::uint64_t size = 0;
};

// What a check looked at: the levels and secret levels its lists name.
struct mission_summary {
    std::uint64_t levels = 0;
    std::uint64_t secrets = 0;
};

// The archive a mission file names with `hog =`, empty where it names none,
// and the line it does so on.
struct mission_archive {
    std::string_view name;
    std::size_t line = 0;
};
[[nodiscard]] mission_archive mission_archive_of(std::span<const unsigned char> text) noexcept;

// Checks a mission file against its archive's entries, and calls `report`
// for each finding, in the order of their lines (findings of the file as a
// whole last). The text ends at a 0x1A byte, as the game's reading does.
mission_summary mission_check(std::span<const unsigned char> text, mission_game game,
                              std::span<const mission_entry> entries,
                              void (*report)(void* context, const mission_finding& f) noexcept,
                              void* context) noexcept;

#endif // TXB_MISSION_HPP
