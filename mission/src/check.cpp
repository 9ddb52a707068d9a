// Reading a mission file line by line, and what it finds against the
// archive's names.
#include <algorithm>

#include <txb/mission.hpp>

namespace {

// ASCII only, whatever the locale.
constexpr char lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// s[from, from + n), cut by hand: substr could throw, and the module needs
// no C++ runtime.
std::string_view part(std::string_view s, std::size_t from,
                      std::size_t n = std::string_view::npos) noexcept
{
    // `from` is brought within the text first, so the subtraction below cannot wrap. A start past
    // the end gives an empty view, and the default n takes all that is left.
    if (from > s.size()) {
        from = s.size();
    }
    if (n > s.size() - from) {
        n = s.size() - from;
    }
    return {s.data() + from, n};
}

// Two empty views are the same, but an empty key never equals a keyword, so lines without `=` fall
// through all the keyword tests.
bool same(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The length is compared first, or the subtraction would wrap for a name shorter than the
// extension.
bool ends_with(std::string_view name, std::string_view extension) noexcept
{
    return name.size() >= extension.size() &&
           same(part(name, name.size() - extension.size()), extension);
}

// Takes '\r' off the end only, so files with CRLF line ends read like those with LF.
std::string_view trimmed(std::string_view s) noexcept
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// One line of the file: what it holds before any comment, trimmed, and
// split at its first `=` where it has one.
struct line {
    // Counted from 1, as findings report it. The views below point into the file's bytes and copy
    // nothing.
    std::size_t number = 0;
    std::string_view content; // empty: blank, or only a comment
    std::string_view key;     // empty where there is no `=`
    std::string_view value;
};

// A cursor over the text: `at` is where the next line starts, `number` the last line handed out.
struct lines {
    std::string_view text;
    std::size_t at = 0;
    std::size_t number = 0;

    // Returns false at the end and then leaves `l` as it was. A newline at the very end starts no
    // further line: "a\n" is one line.
    bool next(line& l) noexcept
    {
        if (at >= text.size()) {
            return false;
        }
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view raw = part(text, at, end - at);
        at = end + 1;
        l = {};
        l.number = ++number;
        // The comment goes before `=` is looked for, so an `=` inside it makes no key. Only the
        // first `=` splits: `name = A=B` has the value A=B.
        if (const std::size_t semicolon = raw.find(';'); semicolon != std::string_view::npos) {
            raw = part(raw, 0, semicolon);
        }
        l.content = trimmed(raw);
        if (const std::size_t eq = l.content.find('='); eq != std::string_view::npos) {
            l.key = trimmed(part(l.content, 0, eq));
            l.value = trimmed(part(l.content, eq + 1));
        }
        return true;
    }
};

std::string_view as_text(std::span<const unsigned char> bytes) noexcept
{
    // Looking at unsigned char as char is allowed by the aliasing rules, so no copy is needed.
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A count as the game reads it: decimal digits only.
bool number_of(std::string_view s, std::uint64_t& n) noexcept
{
    n = 0;
    // Nine digits at most, so n stays at or below 999999999 and the multiplication cannot
    // overflow.
    if (s.empty() || s.size() > 9) {
        return false;
    }
    for (const char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

// What one check needs at every step. Each subject it reports is empty or a view into the mission
// file's bytes, so a finding's words last as long as that text does.
struct checker {
    mission_game game;
    std::span<const std::string_view> entries;
    void (*report)(void*, const mission_finding&) noexcept;
    void* context;

    void say(mission_finding_kind k, std::size_t at, std::string_view subject = {},
             std::uint64_t number = 0) const noexcept
    {
        report(context, {k, at, subject, number});
    }

    // Names are compared without regard to case, so level01.rdl finds LEVEL01.RDL.
    [[nodiscard]] bool holds(std::string_view name) const noexcept
    {
        return std::any_of(entries.begin(), entries.end(),
                           [&](std::string_view e) { return same(e, name); });
    }

    // The two tests are separate, so one line can bring two findings: in a Descent 1 mission, a
    // level01.rl2 that the archive lacks is both missing and the other game's.
    void level(const line& l, bool secret) const noexcept
    {
        const bool d1 = ends_with(l.content, ".rdl") || ends_with(l.content, ".sdl");
        const bool d2 = ends_with(l.content, ".rl2") || ends_with(l.content, ".sl2");
        if (!holds(l.content)) {
            say(secret ? mission_finding_kind::secret_missing : mission_finding_kind::level_missing,
                l.number, l.content);
        }
        // Picks the flag of the game that this mission is not for.
        if (game == mission_game::descent1 ? d2 : d1) {
            say(mission_finding_kind::other_games_level, l.number, l.content);
        } else if (!d1 && !d2) {
            say(mission_finding_kind::not_a_level, l.number, l.content);
        }
    }

    // Tries the value as it stands, then with .txb, then with .tex. An empty value names nothing
    // and is no finding.
    void text(const line& l) const noexcept
    {
        if (l.value.empty()) {
            return;
        }
        // The game adds the extension; a name that has one already may be
        // meant as it is.
        char name[64];
        bool found = holds(l.value);
        for (const std::string_view extension :
             {std::string_view(".txb"), std::string_view(".tex")}) {
            // Values of up to 60 characters fit with their four-character extension. copy adds no
            // NUL, and none is needed, as the view carries the length.
            if (!found && l.value.size() + extension.size() <= sizeof name) {
                l.value.copy(name, l.value.size());
                extension.copy(name + l.value.size(), extension.size());
                found = holds({name, l.value.size() + extension.size()});
            }
        }
        if (!found) {
            say(mission_finding_kind::text_missing, l.number, l.value);
        }
    }
};

// A secret level's line: FILE,LEVEL.
void secret(const checker& c, const line& l, std::uint64_t levels) noexcept
{
    const std::size_t comma = l.content.find(',');
    // A copy with only the content narrowed, so that level() reports the same line number. Without
    // a comma, part() takes the whole line as the file.
    line file = l;
    file.content = trimmed(part(l.content, 0, comma));
    c.level(file, true);
    std::uint64_t entrance = 0;
    if (comma == std::string_view::npos) {
        c.say(mission_finding_kind::no_entrance, l.number, file.content);
    } else if (!number_of(trimmed(part(l.content, comma + 1)), entrance) || entrance < 1 ||
               entrance > levels) {
        c.say(mission_finding_kind::bad_entrance, l.number, file.content, entrance);
    }
}

// The extended names count only in Descent 2; in a Descent 1 file xname is just another keyword.
bool is_name_key(std::string_view key, mission_game game) noexcept
{
    return same(key, "name") ||
           (game == mission_game::descent2 && (same(key, "xname") || same(key, "zname")));
}

} // namespace

// `game` is left alone when the result is false.
bool mission_game_of(std::string_view file_name, mission_game& game) noexcept
{
    if (ends_with(file_name, ".msn")) {
        game = mission_game::descent1;
        return true;
    }
    if (ends_with(file_name, ".mn2")) {
        game = mission_game::descent2;
        return true;
    }
    return false;
}

// The first `hog` line with a value wins; one with nothing after the `=` is passed over. The name
// is a view, so `text` must outlive it.
mission_archive mission_archive_of(std::span<const unsigned char> text) noexcept
{
    lines all{as_text(text)};
    for (line l; all.next(l);) {
        if (same(l.key, "hog") && !l.value.empty()) {
            return {l.value, l.number};
        }
    }
    return {};
}

// One pass over the lines. A count line starts an inner loop that takes its list from the same
// cursor, so level lines are never tried as keywords.
void mission_check(std::span<const unsigned char> text, mission_game game,
                   std::span<const std::string_view> entries,
                   void (*report)(void* context, const mission_finding& f) noexcept,
                   void* context) noexcept
{
    const checker c{game, entries, report, context};
    lines all{as_text(text)};
    bool seen_anything = false;
    bool named = false;
    bool counted = false;
    std::uint64_t levels = 0;
    line l;
    while (all.next(l)) {
        if (l.content.empty()) {
            continue;
        }
        // Taken before the flag is set, so it is true for just one line. Blank and comment lines
        // have been skipped above and do not use it up.
        const bool first = !seen_anything;
        seen_anything = true;
        if (is_name_key(l.key, game)) {
            // Only the first name line is judged. An xname after a proper name line is fine, while
            // a name after `type = normal` is reported.
            if (!first && !named) {
                c.say(mission_finding_kind::name_not_first, l.number, l.key);
            }
            named = true;
        } else if (same(l.key, "type")) {
            if (!same(l.value, "normal") && !same(l.value, "anarchy")) {
                c.say(mission_finding_kind::unknown_type, l.number, l.value);
            }
        } else if (same(l.key, "briefing") || same(l.key, "ending")) {
            c.text(l);
        } else if (same(l.key, "num_levels") || same(l.key, "num_secrets")) {
            const bool secrets = same(l.key, "num_secrets");
            std::uint64_t n = 0;
            if (!number_of(l.value, n)) {
                c.say(mission_finding_kind::count_not_number, l.number, l.key);
                // The line was there, even if its number was not, so no_level_count is not
                // reported as well.
                counted = counted || !secrets;
                continue;
            }
            if (!secrets) {
                counted = true;
                levels = n;
            }
            // The line and key are kept because the loop below overwrites `l` with each line of
            // the list.
            const std::size_t count_line = l.number;
            const std::string_view key = l.key;
            std::uint64_t got = 0;
            bool broken = false;
            // The count is tested before next() is called, so the line after a full list is left
            // for the outer loop, and a count of 0 takes none.
            for (; got < n && !broken && all.next(l); ++got) {
                if (l.content.empty()) {
                    // `got` is still the number of good lines here: with num_levels = 3, one level
                    // and then a blank line, it is 1. The loop adds one more afterwards, which the
                    // test on `broken` below keeps out of any report.
                    c.say(mission_finding_kind::list_broken, l.number, key, got);
                    broken = true;
                } else if (!secrets) {
                    c.level(l, false);
                } else {
                    secret(c, l, levels);
                }
            }
            // Reached with too few lines only when the file itself ended, so the finding goes to
            // the count's own line.
            if (!broken && got < n) {
                c.say(mission_finding_kind::fewer_lines, count_line, key, got);
            }
        }
    }
    if (!named) {
        c.say(mission_finding_kind::no_name, 0);
    }
    if (!counted) {
        c.say(mission_finding_kind::no_level_count, 0);
    }
}
