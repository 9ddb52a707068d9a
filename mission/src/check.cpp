// Reading a mission file line by line, and what it finds against the
// archive's names.
#include <algorithm>

#include <txb/mission.hpp>

#include "levels.hpp"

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

// How far `a` is from `b`, whatever the case: the fewest characters put
// in, taken out or changed; past `most`, `most + 1`.
std::size_t distance(std::string_view a, std::string_view b, std::size_t most) noexcept
{
    constexpr std::size_t longest = 64;
    if (a.size() > longest || b.size() > longest) {
        return most + 1;
    }
    std::size_t row[longest + 1] = {};
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const std::size_t change = diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, change});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool is_level_name(std::string_view name, mission_game game) noexcept
{
    return game == mission_game::descent1 ? ends_with(name, ".rdl") || ends_with(name, ".sdl")
                                          : ends_with(name, ".rl2") || ends_with(name, ".sl2");
}

mission_game other(mission_game game) noexcept
{
    return game == mission_game::descent1 ? mission_game::descent2 : mission_game::descent1;
}

// A finding of a count's list: `n` said, `got` lines found.
mission_finding of_list(mission_finding_kind k, std::size_t at, std::string_view subject,
                        std::uint64_t n, std::uint64_t got, std::size_t next_line = 0) noexcept
{
    mission_finding f;
    f.kind = k;
    f.line = at;
    f.subject = subject;
    f.number = n;
    f.found = got;
    f.next_line = next_line;
    return f;
}

struct checker {
    mission_game game;
    std::span<const mission_entry> entries;
    void (*report)(void*, const mission_finding&) noexcept;
    void* context;
    // The levels named so far, for the same one named twice; past the
    // room, no more are compared (no game plays that many).
    struct named {
        std::string_view name;
        std::size_t line;
    };
    named seen[512] = {};
    std::size_t seen_count = 0;
    bool any_missing = false;

    void say(mission_finding f) const noexcept { report(context, f); }
    void say(mission_finding_kind k, std::size_t at, std::string_view subject = {},
             std::uint64_t number = 0) const noexcept
    {
        mission_finding f;
        f.kind = k;
        f.line = at;
        f.subject = subject;
        f.number = number;
        report(context, f);
    }

    [[nodiscard]] const mission_entry* find(std::string_view name) const noexcept
    {
        for (const mission_entry& e : entries) {
            if (same(e.name, name)) {
                return &e;
            }
        }
        return nullptr;
    }

    // The archive's name nearest to `name`, within two changes, where one is.
    [[nodiscard]] std::string_view near(std::string_view name) const noexcept
    {
        std::string_view best;
        std::size_t best_distance = name.size() < 6 ? 1 : 2;
        for (const mission_entry& e : entries) {
            const std::size_t d = distance(name, e.name, best_distance);
            if (d <= best_distance && (best.empty() || d < best_distance)) {
                best = e.name;
                best_distance = d;
            }
        }
        return best;
    }

    void level(const line& l, bool secret) noexcept
    {
        const std::string_view name = l.content;
        for (std::size_t i = 0; i < seen_count; ++i) {
            if (same(seen[i].name, name)) {
                mission_finding f;
                f.kind = mission_finding_kind::level_twice;
                f.line = l.number;
                f.subject = name;
                f.next_line = seen[i].line;
                say(f);
                break;
            }
        }
        if (seen_count < sizeof seen / sizeof seen[0]) {
            seen[seen_count++] = {name, l.number};
        }
        const bool theirs = is_level_name(name, other(game));
        const mission_entry* e = find(name);
        bool data_said = false;
        if (e == nullptr) {
            any_missing = true;
            mission_finding f;
            f.kind =
                secret ? mission_finding_kind::secret_missing : mission_finding_kind::level_missing;
            f.line = l.number;
            f.subject = name;
            f.near = near(name);
            say(f);
        } else if (is_level_name(name, game) || theirs) {
            struct to {
                const checker* c;
                std::size_t line;
                std::string_view name;
                bool other_game = false;
            } look{this, l.number, name};
            mission_detail::look_at_level(
                {e->head, e->size, game},
                [](void* into, mission_finding_kind k, std::uint64_t number) noexcept {
                    auto& t = *static_cast<to*>(into);
                    t.other_game = t.other_game || k == mission_finding_kind::other_games_data;
                    t.c->say(k, t.line, t.name, number);
                },
                &look);
            data_said = look.other_game;
        }
        if (theirs && !data_said) {
            say(mission_finding_kind::other_games_level, l.number, name);
        } else if (!theirs && !is_level_name(name, game)) {
            say(mission_finding_kind::not_a_level, l.number, name);
        }
    }

    void text(const line& l) const noexcept
    {
        if (l.value.empty()) {
            return;
        }
        // The game adds the extension; a name that has one already may be
        // meant as it is.
        char name[64];
        bool found = find(l.value) != nullptr;
        for (const std::string_view extension :
             {std::string_view(".txb"), std::string_view(".tex")}) {
            if (!found && l.value.size() + extension.size() <= sizeof name) {
                l.value.copy(name, l.value.size());
                extension.copy(name + l.value.size(), extension.size());
                found = find({name, l.value.size() + extension.size()}) != nullptr;
            }
        }
        if (!found) {
            say(mission_finding_kind::text_missing, l.number, l.value);
        }
    }

    // Whether every level the archive holds is the other game's (and it
    // holds one).
    [[nodiscard]] bool only_other_games() const noexcept
    {
        bool any = false;
        for (const mission_entry& e : entries) {
            mission_game g = game;
            const bool holds_level = mission_detail::holds_level_of(e.head, g);
            if (is_level_name(e.name, game) || (holds_level && g == game)) {
                return false;
            }
            any = any || is_level_name(e.name, other(game)) || holds_level;
        }
        return any;
    }
};

// A secret level's line: FILE,LEVEL.
void secret(checker& c, const line& l, std::uint64_t levels) noexcept
{
    const std::size_t comma = l.content.find(',');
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

// The text as the game reads it: up to a 0x1A byte, where DOS's text
// reading ends.
std::string_view as_read(std::span<const unsigned char> bytes, std::size_t& end_mark) noexcept
{
    const std::string_view all = as_text(bytes);
    end_mark = all.find('\x1A');
    return end_mark == std::string_view::npos ? all : part(all, 0, end_mark);
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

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

mission_archive mission_archive_of(std::span<const unsigned char> text) noexcept
{
    std::size_t end_mark = 0;
    lines all{as_read(text, end_mark)};
    for (line l; all.next(l);) {
        if (same(l.key, "hog") && !l.value.empty()) {
            return {l.value, l.number};
        }
    }
    return {};
}

mission_summary mission_check(std::span<const unsigned char> text, mission_game game,
                              std::span<const mission_entry> entries,
                              void (*report)(void* context, const mission_finding& f) noexcept,
                              void* context) noexcept
{
    checker c{game, entries, report, context};
    mission_summary summary;
    std::size_t end_mark = 0;
    const std::string_view read = as_read(text, end_mark);
    lines all{read};
    const bool marked = read.starts_with(byte_order_mark);
    if (marked) {
        // The game sees the mark as part of the first key, which then is
        // not `name`: said once, and the rest read past it.
        c.say(mission_finding_kind::byte_order_mark, 1);
        all.at = byte_order_mark.size();
    }
    bool seen_anything = false;
    bool named = false;
    bool counted = false;
    std::uint64_t levels = 0;
    line l;
    bool held = false; // `l` is a line a list stopped at, still to be read
    while (held || all.next(l)) {
        held = false;
        if (l.content.empty()) {
            continue;
        }
        const bool first = !seen_anything;
        seen_anything = true;
        if (is_name_key(l.key, game)) {
            if (!first && !named) {
                c.say(mission_finding_kind::name_not_first, l.number, l.key);
            }
            if (l.value.empty()) {
                c.say(mission_finding_kind::name_empty, l.number, l.key);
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
                counted = counted || !secrets;
                continue;
            }
            if (!secrets) {
                counted = true;
                levels = n;
                if (n == 0) {
                    c.say(mission_finding_kind::no_levels, l.number, l.key);
                }
            }
            const std::size_t count_line = l.number;
            const std::string_view key = l.key;
            // A list shorter than its count is said first, at the count's
            // own line, so that the findings stay in the order of their
            // lines: where it stops at a key (read as a key) or at the end.
            {
                lines ahead = all;
                line peek;
                std::uint64_t have = 0;
                bool blank = false;
                std::size_t key_line = 0;
                while (have < n && ahead.next(peek)) {
                    if (peek.content.empty() || !peek.key.empty()) {
                        blank = peek.content.empty();
                        key_line = blank ? 0 : peek.number;
                        break;
                    }
                    ++have;
                }
                if (have < n && !blank) {
                    c.say(of_list(mission_finding_kind::fewer_lines, count_line, key, n, have,
                                  key_line));
                }
            }
            std::uint64_t got = 0;
            bool broken = false;
            for (; got < n && !broken && all.next(l); ++got) {
                if (l.content.empty()) {
                    c.say(of_list(mission_finding_kind::list_broken, l.number, key, n, got));
                    broken = true;
                } else if (!l.key.empty()) {
                    // A key where a level was to be: said above; it is read
                    // as a key.
                    broken = true;
                    held = true;
                } else if (!secrets) {
                    c.level(l, false);
                } else {
                    secret(c, l, levels);
                }
            }
            if (broken) {
                --got; // the line it broke at holds no level
            }
            (secrets ? summary.secrets : summary.levels) += got;
            if (broken || got < n || held) {
                continue;
            }
            // Lines past the count, until a blank line or a key: never read
            // as levels.
            while (all.next(l)) {
                if (l.content.empty() || !l.key.empty()) {
                    held = !l.content.empty();
                    break;
                }
                c.say(of_list(mission_finding_kind::lines_past_count, l.number, l.content, n, got));
            }
        }
    }
    if (end_mark != std::string_view::npos && end_mark + 1 < text.size()) {
        std::size_t at = 1;
        for (const char ch : read) {
            at += ch == '\n' ? 1 : 0;
        }
        c.say(mission_finding_kind::after_end_of_file, at, {}, text.size() - end_mark - 1);
    }
    if (!named && !marked) {
        c.say(mission_finding_kind::no_name, 0);
    }
    if (!counted) {
        c.say(mission_finding_kind::no_level_count, 0);
    }
    if (c.any_missing && c.only_other_games()) {
        c.say(mission_finding_kind::only_other_games, 0);
    }
    return summary;
}
