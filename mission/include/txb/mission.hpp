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

// What a check finds. Problems keep the mission from loading as its author
// meant; warnings may be intended.
enum class mission_finding_kind {
    // Problems.
    no_name,          // no name (Descent 2: xname, zname) line at all
    name_not_first,   // the name line is not the first that holds anything
    no_level_count,   // no num_levels line
    count_not_number, // num_levels or num_secrets is not a number (`subject`)
    fewer_lines,      // the list ends after `number` of the lines its count says
    list_broken,      // a blank or comment line inside a list: the game ends it there
    level_missing,    // a level (`subject`) that the archive does not hold
    secret_missing,   // a secret level (`subject`) that the archive does not hold
    no_entrance,      // a secret level's line without ",LEVEL"
    bad_entrance,     // its entrance, `number`, is outside 1 to num_levels
    // Warnings.
    other_games_level, // a level file of the other game (`subject`)
    not_a_level,       // a level whose name is no level file's (`subject`)
    unknown_type,      // a type other than normal or anarchy (`subject`)
    text_missing,      // briefing or ending (`subject`) names no text of the archive
};

constexpr bool mission_is_problem(mission_finding_kind k) noexcept
{
    return k <= mission_finding_kind::bad_entrance;
}

struct mission_finding {
    mission_finding_kind kind = mission_finding_kind::no_name;
    std::size_t line = 0;     // from 1; 0 for the file as a whole
    std::string_view subject; // within the mission file's bytes, or the keyword
    std::uint64_t number = 0;
};

// The archive a mission file names with `hog =`, empty where it names none,
// and the line it does so on.
struct mission_archive {
    std::string_view name;
    std::size_t line = 0;
};
[[nodiscard]] mission_archive mission_archive_of(std::span<const unsigned char> text) noexcept;

// Checks a mission file against the names of its archive's entries, and
// calls `report` for each finding, in the order of their lines.
void mission_check(std::span<const unsigned char> text, mission_game game,
                   std::span<const std::string_view> entries,
                   void (*report)(void* context, const mission_finding& f) noexcept,
                   void* context) noexcept;

#endif // TXB_MISSION_HPP
