// What txbhog and the page say of an archive's names and damage, in the
// same words: written once here, and taken by the page through the binding.
#ifndef TXBHOG_HOG_WORDS_HPP
#define TXBHOG_HOG_WORDS_HPP

#include <cstddef>
#include <cstdint>

#include <txb/hog.hpp>

namespace txbhog {

// Of a name that is not DOS 8.3 (after "Warning: ", or after the name).
inline constexpr const char* not_dos_name_words =
    "not a DOS 8.3 name, so the original game will not find the entry";

// What the damage `status` is (its header's size `size` where the damage
// is of it), into `out`, and how long; 0 for a status that is no damage.
constexpr std::size_t damage_words_room = 96;
std::size_t damage_words(hog_status status, std::uint32_t size,
                         char (&out)[damage_words_room]) noexcept;

} // namespace txbhog

#endif // TXBHOG_HOG_WORDS_HPP
