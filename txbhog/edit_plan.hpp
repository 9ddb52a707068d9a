// What putting files into an archive does, decided in one place for
// `txbhog put`, `enbrief` and the page's Add and Replace: which entry each
// name meets (the first of that name, whatever the case), what is refused
// (a name no entry can have, with the character that breaks the rule; plain
// text for a .txb or .ctb entry; two files of one name), what is replaced,
// and what is warned of (a name the original game will not find; more
// entries than it loads). It opens no file and prints nothing.
#ifndef TXBHOG_EDIT_PLAN_HPP
#define TXBHOG_EDIT_PLAN_HPP

#include <cstddef>
#include <iterator>
#include <span>
#include <string_view>

#include <txb/hog.hpp>
#include <txb/txb.hpp>

namespace txbhog {

// Why a typed name is no entry's name; the rule's order is the order asked.
enum class name_fault : unsigned char {
    none,
    empty,
    too_long,    // over 12 bytes
    beyond_byte, // a character beyond U+00FF, which no byte of a name holds
    control,     // a control character
    separator,   // a path separator (`character`)
    reserved,    // one of : * ? " < > | (`character`)
};
// Their names, in their order, as the page and the tests write them.
inline constexpr const char* name_fault_names[] = {
    "none", "empty", "too_long", "beyond_byte", "control", "separator", "reserved",
};
static_assert(std::size(name_fault_names) == static_cast<std::size_t>(name_fault::reserved) + 1);

// A typed name (UTF-8, or bytes) as an entry's name: its bytes, or the rule
// it breaks and the character that breaks it.
struct name_verdict {
    name_fault fault = name_fault::none;
    char character = 0;
    std::size_t length = 0;
    char bytes[hog_name_field_size] = {};
};
name_verdict judge_name(std::string_view typed) noexcept;

// The rule a name breaks, in words that follow "it": "is empty", "holds a
// path separator, /"; empty for name_fault::none.
inline constexpr std::size_t name_fault_words_room = 80;
std::size_t name_fault_words(name_fault fault, char character,
                             char (&out)[name_fault_words_room]) noexcept;

// One file of a batch put in: its typed name, and what it holds, as
// txb_what_holds reads it (not told by its name).
struct plan_file {
    std::string_view typed;
    txb_form holds = txb_form::empty;
};

enum class plan_kind : unsigned char {
    add,           // a new entry at `entry`, of name field `field`
    replace,       // replaces entry `entry`, which keeps its name field
    refused_name,  // `verdict` says why
    refused_text,  // plain text for the .txb or .ctb entry `entry` (or for a
                   // new one, entries.size()): encode it first
    refused_twice, // the same name as file `entry` of the batch, whatever the case
};
inline constexpr const char* plan_kind_names[] = {
    "add", "replace", "refused_name", "refused_text", "refused_twice",
};
static_assert(std::size(plan_kind_names) == static_cast<std::size_t>(plan_kind::refused_twice) + 1);

struct plan_row {
    plan_kind kind = plan_kind::add;
    name_verdict verdict;
    std::size_t entry = 0;
    bool not_dos = false; // added under a name the original game will not find
    unsigned char field[hog_name_field_size] = {};
};

struct plan_summary {
    std::size_t entries_after = 0; // once every file not refused is in
    bool past_limit = false;       // more than the game loads, by an added entry
    bool refused = false;          // a file is refused: nothing is put in
};

// Plans putting `files` into an archive of `entries`, a row each into
// `rows` (files.size() of them).
plan_summary plan_put(std::span<const hog_entry> entries, std::span<const plan_file> files,
                      plan_row* rows) noexcept;

// Renaming entry `at` of `entries` to `typed`: `verdict` says whether the
// name may be given; `clash` is another entry of that name already,
// whatever the case (entries.size() for none).
struct rename_plan {
    name_verdict verdict;
    std::size_t clash = 0;
    bool not_dos = false; // a name the original game will not find
    unsigned char field[hog_name_field_size] = {};
};
rename_plan plan_rename(std::span<const hog_entry> entries, std::size_t at,
                        std::string_view typed) noexcept;

} // namespace txbhog

#endif // TXBHOG_EDIT_PLAN_HPP
