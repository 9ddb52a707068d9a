// What a level entry holds, asked of its first bytes by a table of rules.
#ifndef TXB_MISSION_LEVELS_HPP
#define TXB_MISSION_LEVELS_HPP

#include <cstdint>
#include <span>

#include <txb/mission.hpp>

namespace mission_detail {

struct level_look {
    std::span<const unsigned char> head; // its first bytes
    std::uint64_t size = 0;
    mission_game game = mission_game::descent1; // the mission's
};

// Calls `say` with each fault the rules find in the level, in the order of
// the rules; after a fault that makes the rest moot, no more.
void look_at_level(const level_look& l,
                   void (*say)(void* context, mission_finding_kind kind,
                               std::uint64_t number) noexcept,
                   void* context) noexcept;

// Whether `head` starts a level of a version one of the games carries,
// and which game's.
bool holds_level_of(std::span<const unsigned char> head, mission_game& game) noexcept;

} // namespace mission_detail

#endif // TXB_MISSION_LEVELS_HPP
