// What putting files into an archive does: the rules txbhog and the page
// share.
#include <cstring>

#include "edit_plan.hpp"
#include "unpacked_names.hpp"

namespace txbhog {

// Converts the typed name and then applies the entry-name rules. plan_put and plan_rename both
// start from this verdict, so the same name is refused for the same reason in either. `bytes` and
// `length` are fit to use as a name only while `fault` is none.
name_verdict judge_name(std::string_view typed) noexcept
{
    name_verdict v;
    v.length = hog_typed_name(typed, v.bytes, hog_max_name_length);
    if (v.length == hog_no_name) {
        char room[4096];
        // The first conversion fails both for a name that doesn't fit and for a character with no
        // byte. Converting again with ample room tells them apart: if it now succeeds, only the
        // length was wrong.
        v.fault = hog_typed_name(typed, room, sizeof room) == hog_no_name ? name_fault::beyond_byte
                                                                          : name_fault::too_long;
        v.length = 0;
        return v;
    }
    const std::string_view name(v.bytes, v.length);
    switch (hog_check_name(name)) {
    case hog_name_check::ok: return v;
    case hog_name_check::empty: v.fault = name_fault::empty; return v;
    case hog_name_check::too_long: v.fault = name_fault::too_long; return v;
    case hog_name_check::bad_character: break;
    }
    const char ch = name[hog_name_bad_character(name)];
    // Compared as unsigned: where char is signed, a byte such as 0xE9 would be negative and pass
    // for a control character.
    const auto c = static_cast<unsigned char>(ch);
    v.fault = c < 0x20 || c == 0x7F     ? name_fault::control
              : ch == '/' || ch == '\\' ? name_fault::separator
                                        : name_fault::reserved;
    v.character = ch;
    return v;
}

std::size_t name_fault_words(name_fault fault, char character,
                             char (&out)[name_fault_words_room]) noexcept
{
    // Put together by hand: the page's module carries no printf.
    std::size_t n = 0;
    // Checks no bounds: the longest wording, beyond_byte's, takes 65 bytes and the terminator,
    // within the 80 of `out`. Longer words need more room there.
    const auto put = [&](std::string_view piece) {
        std::memcpy(out + n, piece.data(), piece.size());
        n += piece.size();
    };
    switch (fault) {
    case name_fault::none: break;
    case name_fault::empty: put("is empty"); break;
    case name_fault::too_long: put("is longer than 12 bytes"); break;
    case name_fault::beyond_byte:
        put("holds a character beyond U+00FF, which no byte of a name can hold");
        break;
    case name_fault::control: put("holds a control character"); break;
    case name_fault::separator:
        put("holds a path separator, ");
        put({&character, 1});
        break;
    case name_fault::reserved:
        put("holds \"");
        put({&character, 1});
        put("\", which no name may");
        break;
    }
    out[n] = '\0';
    return n;
}

// Files are judged in order, each against the archive and the rows already filled. The first
// refusal that applies wins: the name, then plain text, then a repeated name.
plan_summary plan_put(std::span<const hog_entry> entries, std::span<const plan_file> files,
                      plan_row* rows) noexcept
{
    plan_summary s;
    std::size_t added = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        plan_row& r = rows[i];
        r = {};
        r.verdict = judge_name(files[i].typed);
        const std::string_view stored(r.verdict.bytes, r.verdict.length);
        if (r.verdict.fault != name_fault::none) {
            r.kind = plan_kind::refused_name;
        } else {
            const std::size_t at = hog_find_typed(entries, files[i].typed);
            // The name the file meets: the entry's own, where it replaces one.
            const std::string_view meets = at < entries.size() ? entries[at].name() : stored;
            std::size_t earlier = i;
            // Stops at the first match, so a third file of one name points to the first, not the
            // second. A row refused for its text still claims its name.
            for (std::size_t k = 0; k < i && earlier == i; ++k) {
                if (rows[k].kind != plan_kind::refused_name &&
                    hog_same_name({rows[k].verdict.bytes, rows[k].verdict.length}, stored)) {
                    earlier = k;
                }
            }
            if (plain_text_in_txb(meets, files[i].holds)) {
                r.kind = plan_kind::refused_text;
                r.entry = at;
            } else if (earlier != i) {
                r.kind = plan_kind::refused_twice;
                r.entry = earlier;
            } else if (at < entries.size()) {
                r.kind = plan_kind::replace;
                r.entry = at;
            } else {
                r.kind = plan_kind::add;
                // Only added files take a new index: with 5 entries, an add, a replace and an add
                // get 5, the replaced entry's own, and 6.
                r.entry = entries.size() + added++;
                hog_make_name_field(stored, r.field);
                r.not_dos = !hog_is_dos_name(stored);
            }
        }
        // One refusal marks the whole batch, yet the loop goes on so that every row gets its
        // verdict.
        s.refused = s.refused || (r.kind != plan_kind::add && r.kind != plan_kind::replace);
    }
    s.entries_after = entries.size() + added;
    // Replacing alone adds nothing, so an archive already over the limit raises no warning.
    s.past_limit = added > 0 && s.entries_after > hog_game_entry_limit;
    return s;
}

rename_plan plan_rename(std::span<const hog_entry> entries, std::size_t at,
                        std::string_view typed) noexcept
{
    rename_plan p;
    p.verdict = judge_name(typed);
    p.clash = entries.size();
    if (p.verdict.fault != name_fault::none) {
        return p;
    }
    const std::string_view stored(p.verdict.bytes, p.verdict.length);
    for (std::size_t i = 0; i < entries.size() && p.clash == entries.size(); ++i) {
        // Skipping `at` lets an entry change only the case of its own name.
        if (i != at && hog_same_name(entries[i].name(), stored)) {
            p.clash = i;
        }
    }
    // Filled in even when there is a clash, so `clash` must be checked before the field is used.
    hog_make_name_field(stored, p.field);
    p.not_dos = !hog_is_dos_name(stored);
    return p;
}

} // namespace txbhog
