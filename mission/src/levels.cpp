// What a level entry holds, from its first bytes: a level starts with
// "LVLP", then a little-endian 32-bit version, then the offsets of its
// mine data and of its objects, each from the level's own first byte.
// Descent 1's levels are of version 1, Descent 2's of 2 to 8.
#include "levels.hpp"

namespace mission_detail {

namespace {

std::uint32_t le32(std::span<const unsigned char> b, std::size_t at) noexcept
{
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8U |
           static_cast<std::uint32_t>(b[at + 2]) << 16U |
           static_cast<std::uint32_t>(b[at + 3]) << 24U;
}

// The game whose levels carry `version`, or false for neither.
bool game_of_version(std::uint32_t version, mission_game& game) noexcept
{
    if (version == 1) {
        game = mission_game::descent1;
        return true;
    }
    if (version >= 2 && version <= 8) {
        game = mission_game::descent2;
        return true;
    }
    return false;
}

struct level_rule {
    // Whether the rule finds a fault, and the number it names.
    bool (*finds)(const level_look& l, std::uint64_t& number) noexcept;
    mission_finding_kind kind;
    // Once it finds one, the rules after it are not asked.
    bool last;
};

constexpr unsigned char magic[] = {'L', 'V', 'L', 'P'};

// One row a rule, in the order they are asked.
constexpr level_rule rules[] = {
    {[](const level_look& l, std::uint64_t&) noexcept {
         if (l.head.size() < sizeof magic) {
             return true;
         }
         for (std::size_t i = 0; i < sizeof magic; ++i) {
             if (l.head[i] != magic[i]) {
                 return true;
             }
         }
         return false;
     },
     mission_finding_kind::not_level_data, true},
    {[](const level_look& l, std::uint64_t& number) noexcept {
         number = l.size;
         return l.head.size() < mission_level_head || le32(l.head, 8) >= l.size ||
                le32(l.head, 12) >= l.size;
     },
     mission_finding_kind::level_cut_short, true},
    {[](const level_look& l, std::uint64_t& number) noexcept {
         number = le32(l.head, 4);
         mission_game g = mission_game::descent1;
         return !game_of_version(le32(l.head, 4), g);
     },
     mission_finding_kind::odd_level_version, true},
    {[](const level_look& l, std::uint64_t& number) noexcept {
         number = le32(l.head, 4);
         mission_game g = mission_game::descent1;
         return game_of_version(le32(l.head, 4), g) && g != l.game;
     },
     mission_finding_kind::other_games_data, true},
};

} // namespace

void look_at_level(const level_look& l,
                   void (*say)(void*, mission_finding_kind, std::uint64_t) noexcept,
                   void* context) noexcept
{
    for (const level_rule& r : rules) {
        std::uint64_t number = 0;
        if (r.finds(l, number)) {
            say(context, r.kind, number);
            if (r.last) {
                return;
            }
        }
    }
}

bool holds_level_of(std::span<const unsigned char> head, mission_game& game) noexcept
{
    if (head.size() < 8 || head[0] != 'L' || head[1] != 'V' || head[2] != 'L' || head[3] != 'P') {
        return false;
    }
    return game_of_version(le32(head, 4), game);
}

} // namespace mission_detail
