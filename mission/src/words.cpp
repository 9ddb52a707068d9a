// What each finding of a mission check says.
#include <cstdint>

#include <txb/mission_words.hpp>

// Hands the pieces over in order, all before it returns. A number's digits live in a local array,
// so `put` must use or copy each piece during the call.
void mission_words(const mission_finding& f, mission_game game, std::string_view archive,
                   void (*put)(void* context, std::string_view piece) noexcept,
                   void* context) noexcept
{
    const auto say = [&](std::string_view piece) { put(context, piece); };
    const auto number = [&](std::uint64_t n) {
        // Enough for the largest 64-bit value, 18446744073709551615, which has 20 digits.
        char digits[20];
        std::size_t at = sizeof digits;
        // Fills the array from its end, lowest digit first: 42 puts 2 in the last place and 4
        // before it. Testing at the end of the loop lets 0 still give one digit.
        do {
            digits[--at] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        say({digits + at, sizeof digits - at});
    };
    const bool d1 = game == mission_game::descent1;
    using k = mission_finding_kind;
    // There is no default, so a compiler that warns about unhandled enumerators can point out a
    // new kind that has no words yet.
    switch (f.kind) {
    case k::no_name:
        say(d1 ? R"(no "name" line)" : R"(no "name", "xname" or "zname" line)");
        say(", so the game does not list the mission");
        break;
    case k::name_not_first:
        say("\"");
        say(f.subject);
        say("\" must be the first line that holds anything, or the game does not list the "
            "mission");
        break;
    case k::no_level_count: say("no \"num_levels\" line, so the mission has no levels"); break;
    case k::count_not_number:
        say("\"");
        say(f.subject);
        say("\" is not a number");
        break;
    // For num_levels = 3 with two lines after it, this ends in "the file ends after 2".
    case k::fewer_lines:
        say("fewer lines follow than \"");
        say(f.subject);
        say("\" says: the file ends after ");
        number(f.number);
        break;
    case k::list_broken:
        say("a blank or comment line inside the list of \"");
        say(f.subject);
        say("\": the game ends the list here, after ");
        number(f.number);
        break;
    // Both kinds share one sentence and differ only in how it begins.
    case k::level_missing:
    case k::secret_missing:
        say(f.kind == k::secret_missing ? "the secret level " : "the level ");
        say(f.subject);
        say(" is not in the archive (");
        say(archive);
        say(")");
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
        // `d1` is the mission's game, so the level is named for the other one.
        say(d1 ? " is named as a Descent 2 level, in a Descent 1 mission"
               : " is named as a Descent 1 level, in a Descent 2 mission");
        break;
    case k::not_a_level:
        say(f.subject);
        say(" is not named as a level file (");
        // The mission's own extensions, the same pairs that checker::level tests; a change there
        // has to be made here too.
        say(d1 ? ".rdl or .sdl" : ".rl2 or .sl2");
        say(")");
        break;
    case k::unknown_type:
        say("type \"");
        say(f.subject);
        say("\" is neither normal nor anarchy");
        break;
    // For `briefing = vesta` and the archive vesta.hog: "the archive holds no vesta.txb or .tex
    // (vesta.hog)".
    case k::text_missing:
        say("the archive holds no ");
        say(f.subject);
        say(".txb or .tex (");
        say(archive);
        say(")");
        break;
    }
}
