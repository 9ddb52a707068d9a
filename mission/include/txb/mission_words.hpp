// txb/mission_words.hpp - what a mission check's finding says, in the words
// that txbhog check and the page both use.
//
// The words come in pieces, each handed to `put` in turn: fixed words, and
// the finding's subject and the archive's name as their bytes stand (the
// caller shows what would not show). They start with a small letter and
// end without a full stop, as after "MISSION:LINE: " or "warning: ".
#ifndef TXB_MISSION_WORDS_HPP
#define TXB_MISSION_WORDS_HPP

#include <string_view>

#include <txb/mission.hpp>

void mission_words(const mission_finding& f, mission_game game, std::string_view archive,
                   void (*put)(void* context, std::string_view piece) noexcept,
                   void* context) noexcept;

#endif // TXB_MISSION_WORDS_HPP
