// What each finding of a mission check says.
#include <cstdint>

#include <txb/mission_words.hpp>

// Turns one finding into a sentence by switching on its kind and passing literals, names and
// digits to `put` in reading order. Everything goes out through the `say` lambda, which the other
// helpers build on, so the sentence is never assembled in one buffer. The finding's fields change
// meaning with its kind: `number` may be a count, a size or a version, and `next_line` a later or
// an earlier line, so each case relies on how the checker filled them. `put` must be done with a
// piece before it returns, since digits live in a helper's local array.
void mission_words(const mission_finding& f, mission_game game, std::string_view archive,
                   void (*put)(void* context, std::string_view piece) noexcept,
                   void* context) noexcept
{
    const auto say = [&](std::string_view piece) { put(context, piece); };
    const auto number = [&](std::uint64_t n) {
        // Twenty digits hold the largest 64-bit value, 18446744073709551615. The array fills from
        // its end, as the last digit comes first: 407 writes 7, 0, 4 and leaves `at` at 17.
        char digits[20];
        std::size_t at = sizeof digits;
        // The test comes after the first digit, so that 0 is written as "0" and not as nothing.
        do {
            digits[--at] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        say({digits + at, sizeof digits - at});
    };
    const bool d1 = game == mission_game::descent1;
    const std::string_view that_game = d1 ? "Descent 2" : "Descent 1";
    const std::string_view this_file =
        d1 ? "a Descent 1 mission file (.msn)" : "a Descent 2 mission file (.mn2)";
    // "3 level lines", "1 secret level line", for the list of `key`.
    const auto lines_of = [&](std::uint64_t n, std::string_view key) {
        number(n);
        // The key arrives as the mission file spells it, so "NUM_SECRETS" must match too. The
        // length test also keeps the index below within the literal's 11 characters.
        bool secrets = key.size() == 11;
        for (std::size_t i = 0; secrets && i < key.size(); ++i) {
            const char c = key[i] >= 'A' && key[i] <= 'Z' ? static_cast<char>(key[i] + 32) : key[i];
            secrets = c == "num_secrets"[i];
        }
        say(secrets ? " secret level line" : " level line");
        // For 1 this hands `put` an empty piece, which it has to accept; 0 takes the plural.
        say(n == 1 ? "" : "s");
    };
    const auto quoted = [&](std::string_view piece) {
        say("\"");
        say(piece);
        say("\"");
    };
    using k = mission_finding_kind;
    switch (f.kind) {
    case k::no_name:
        // Matches `is_name_key`, which takes "xname" and "zname" for Descent 2 only.
        say(d1 ? R"(no "name" line)" : R"(no "name", "xname" or "zname" line)");
        say(", so the game does not list the mission");
        break;
    case k::name_not_first:
        quoted(f.subject);
        say(" must be the first line that holds anything, or the game does not list the "
            "mission");
        break;
    case k::name_empty:
        quoted(f.subject);
        say(" is empty, so the mission is listed without a title: write its title after the "
            "\"=\"");
        break;
    case k::byte_order_mark:
        say("the file starts with a UTF-8 byte-order mark, which the game reads as part of the "
            "first key, so it finds no \"name\" line and does not list the mission: save the "
            "file without the mark (as ANSI, or as UTF-8 without BOM)");
        break;
    case k::no_level_count: say("no \"num_levels\" line, so the mission has no levels"); break;
    case k::no_levels: say("\"num_levels\" is 0, so the mission has no level to play"); break;
    case k::count_not_number:
        quoted(f.subject);
        say(" is not a number");
        break;
    case k::fewer_lines:
        quoted(f.subject);
        say(" says ");
        number(f.number);
        say(", but ");
        lines_of(f.found, f.subject);
        say(f.found == 1 ? " follows" : " follow");
        if (f.next_line != 0) {
            say(" before the key on line ");
            number(f.next_line);
        } else {
            say(" before the file ends");
        }
        say(": make the count ");
        number(f.found);
        say(", or add the lines");
        break;
    case k::list_broken:
        say("a blank or comment line inside the list of ");
        quoted(f.subject);
        say(": the game ends the list here, after ");
        lines_of(f.found, f.subject);
        say(" of ");
        number(f.number);
        break;
    case k::lines_past_count:
        // Here the subject is the surplus line itself, not the count's key as in the two cases
        // above.
        say(f.subject);
        say(" follows the ");
        number(f.found);
        say(f.found == 1 ? " line" : " lines");
        say(" that the count above it says, so the game never reads it: raise the count, or "
            "remove the line");
        break;
    case k::level_twice:
        say("the level ");
        say(f.subject);
        say(" is named twice (first on line ");
        // `next_line` points backwards here: the checker stops at the earliest match, so a third
        // naming also cites the first.
        number(f.next_line);
        say(")");
        break;
    case k::level_missing:
    case k::secret_missing:
        say(f.kind == k::secret_missing ? "the secret level " : "the level ");
        say(f.subject);
        say(" is not in the archive (");
        say(archive);
        say(")");
        // `near` is empty when no archive name lies within one change (names under 6 characters)
        // or two.
        if (!f.near.empty()) {
            say("; did you mean ");
            say(f.near);
            say("?");
        }
        break;
    case k::no_entrance:
        say("the secret level ");
        say(f.subject);
        say(" needs \",LEVEL\", the number of the level whose secret exit leads to it");
        break;
    case k::bad_entrance:
        say("the secret level ");
        say(f.subject);
        say(" is reached from a level that is not one of the mission's (1 to num_levels)");
        break;
    case k::other_games_level:
        say(f.subject);
        say(" is named as a ");
        say(that_game);
        say(" level, in ");
        say(this_file);
        break;
    case k::other_games_data:
        say(f.subject);
        say(" holds a ");
        say(that_game);
        say(" level (version ");
        number(f.number);
        say("), and this is ");
        say(this_file);
        break;
    case k::only_other_games:
        say("the archive (");
        say(archive);
        say(") holds only ");
        say(that_game);
        say(" levels, and this is ");
        say(this_file);
        say(d1 ? ": a Descent 2 mission needs a .mn2 file"
               : ": a Descent 1 mission needs a .msn file");
        break;
    case k::not_level_data:
        say(f.subject);
        say(" is not a level: it does not start with \"LVLP\", as every level does");
        break;
    case k::level_cut_short:
        say("the level ");
        say(f.subject);
        say(" is cut short: it names parts of itself past its end (");
        // This is the entry's whole size, not the offset that overran it: an offset equal to the
        // size already counts as past the end.
        number(f.number);
        say(f.number == 1 ? " byte)" : " bytes)");
        break;
    case k::odd_level_version:
        say(f.subject);
        say(" is a level of version ");
        number(f.number);
        say(", which neither game's levels carry (Descent 1's are 1, Descent 2's 2 to 8)");
        break;
    case k::not_a_level:
        say(f.subject);
        say(" is not named as a level file (");
        say(d1 ? ".rdl or .sdl" : ".rl2 or .sl2");
        say(")");
        break;
    case k::unknown_type:
        say("type ");
        // The quotes keep an empty value visible, as `type ""`.
        quoted(f.subject);
        say(" is neither normal nor anarchy");
        break;
    case k::text_missing:
        say("the archive holds no ");
        say(f.subject);
        // A subject without a dot was tried with both extensions, so "brief" gives "brief.txb or
        // brief.tex"; one with a dot is named as written.
        if (f.subject.find('.') == std::string_view::npos) {
            say(".txb or ");
            say(f.subject);
            say(".tex");
        }
        say(" (");
        say(archive);
        say(")");
        break;
    case k::after_end_of_file:
        say("the game's reading ends at the 0x1A byte on this line (the DOS end of a text): the ");
        // Never 0, as the checker reports this only when something follows the mark: 50 bytes with
        // the mark at offset 40 leave 9.
        number(f.number);
        say(f.number == 1 ? " byte after it is not read" : " bytes after it are not read");
        break;
    }
}
