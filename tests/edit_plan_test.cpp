// What putting files into an archive does: the table in edit_plan.txt,
// which the page's tests read too.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit_plan.hpp"

namespace {

// Splits at any run of whitespace, so the padding that columns() leaves in a cell does no harm,
// and a blank cell gives no words at all.
std::vector<std::string> words(const std::string& s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;) {
        out.push_back(w);
    }
    return out;
}

// Splits only at a bar with a space on each side, and trims nothing. "a | b" is cut at 1 and goes
// on from 4. An empty cell needs both its spaces: "a |  | b" has three cells, while "a | | b" has
// two, the second being "| b".
std::vector<std::string> columns(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t bar; (bar = line.find(" | ", at)) != std::string::npos; at = bar + 3) {
        out.push_back(line.substr(at, bar - at));
    }
    out.push_back(line.substr(at));
    return out;
}

// A word other than these three, the empty one included, gives the empty form.
txb_form form_of(const std::string& s)
{
    return s == "txb"      ? txb_form::txb
           : s == "text"   ? txb_form::text
           : s == "binary" ? txb_form::binary
                           : txb_form::empty;
}

// Spells a planned row as the table's third column does, so that the two compare as plain strings.
// The kind's value indexes plan_kind_names, so the two must keep the same order. An add whose
// entry is 2 ends in ":2", or in ":2!" where the name is not a DOS one; a kind with no case below
// is its name alone.
std::string row_text(const txbhog::plan_row& r)
{
    using k = txbhog::plan_kind;
    std::ostringstream out;
    out << txbhog::plan_kind_names[static_cast<std::size_t>(r.kind)];
    switch (r.kind) {
    case k::add: out << ":" << r.entry << (r.not_dos ? "!" : ""); break;
    case k::replace:
    case k::refused_text:
    case k::refused_twice: out << ":" << r.entry; break;
    case k::refused_name:
        out << ":" << txbhog::name_fault_names[static_cast<std::size_t>(r.verdict.fault)];
        break;
    }
    return out.str();
}

TEST(EditPlan, EveryCaseOfTheTable)
{
    std::ifstream table(TXB_EDIT_PLAN_FILE);
    ASSERT_TRUE(table) << TXB_EDIT_PLAN_FILE;
    int cases = 0;
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        SCOPED_TRACE(line);
        const std::vector<std::string> c = columns(line);
        // The cells are indexed unchecked below, so a row of another shape ends the test here.
        ASSERT_EQ(c.size(), 4U);
        std::vector<hog_entry> entries;
        for (const std::string& w : words(c[0])) {
            std::vector<std::string> names;
            // A lone "-" stands for an archive without entries.
            if (w == "-") {
                continue;
            }
            // "E*3" is short for the entries E1, E2 and E3.
            if (w.rfind("E*", 0) == 0) {
                for (int i = 1; i <= std::stoi(w.substr(2)); ++i) {
                    std::ostringstream name;
                    name << 'E' << i;
                    names.push_back(name.str());
                }
            } else {
                names.push_back(w);
            }
            for (const std::string& n : names) {
                hog_entry e;
                hog_make_name_field(n, e.name_field);
                entries.push_back(e);
            }
        }
        // A file "=text" has an empty name: split at the last "=".
        std::vector<std::string> typed;
        std::vector<txbhog::plan_file> files;
        for (const std::string& w : words(c[1])) {
            typed.push_back(w.substr(0, w.rfind('=')));
        }
        const std::vector<std::string> file_words = words(c[1]);
        files.reserve(typed.size());
        for (std::size_t i = 0; i < typed.size(); ++i) {
            // "a=b=text" is the name "a=b" with the form text. In a word without "=", npos + 1
            // wraps to 0, so the whole word is looked up as the form as well as being the name.
            files.push_back(
                {typed[i], form_of(file_words[i].substr(file_words[i].rfind('=') + 1))});
        }
        // plan_put gets a bare pointer, so the room for one row per file is made beforehand.
        std::vector<txbhog::plan_row> rows(files.size());
        const txbhog::plan_summary s = txbhog::plan_put(entries, files, rows.data());
        std::vector<std::string> got;
        got.reserve(rows.size());
        for (const txbhog::plan_row& r : rows) {
            got.push_back(row_text(r));
        }
        EXPECT_EQ(got, words(c[2]));
        const std::vector<std::string> summary = words(c[3]);
        EXPECT_EQ(std::to_string(s.entries_after), summary.at(0));
        // "past" is the optional second word; without it, the plan must say that the limit is not
        // passed.
        EXPECT_EQ(s.past_limit, summary.size() > 1 && summary[1] == "past");
        ++cases;
    }
    // A table with no rows left in it would otherwise pass without checking anything.
    EXPECT_GT(cases, 0);
}

} // namespace

TEST(EditPlan, RenameMeetsEveryOtherEntryWhateverTheCase)
{
    std::vector<hog_entry> entries;
    for (const std::string_view name : {"A.TXB", "b.txt", "C.TXT"}) {
        hog_make_name_field(name, entries.emplace_back().name_field);
    }
    // Each case renames entry `at` to `typed`. A clash is told apart from a fault: "B.TXT" for
    // entry 0 is a good name that meets "b.txt" at 1, while entry 1 may take it, since an entry
    // does not clash with itself.
    const struct {
        std::string_view typed;
        std::string_view stored;
        std::string_view words; // of the fault
        std::size_t at;
        std::size_t clash; // 3 for none
        txbhog::name_fault fault;
        bool not_dos;
    } cases[] = {
        {"B.TXT", "B.TXT", "", 0, 1, txbhog::name_fault::none, false},
        {"B.TXT", "B.TXT", "", 1, 3, txbhog::name_fault::none, false}, // its own name, recased
        {"c.txt", "c.txt", "", 2, 3, txbhog::name_fault::none, false},
        {"long name ok", "long name ok", "", 0, 3, txbhog::name_fault::none, true},
        {"Caf\xc3\xa9", "Caf\xe9", "", 0, 3, txbhog::name_fault::none, true},
        {"a:b", "", "holds \":\", which no name may", 0, 3, txbhog::name_fault::reserved, false},
        {"a/b", "", "holds a path separator, /", 0, 3, txbhog::name_fault::separator, false},
        {"a\tb", "", "holds a control character", 0, 3, txbhog::name_fault::control, false},
        {"", "", "is empty", 0, 3, txbhog::name_fault::empty, false},
        {"\xe6\x97\xa5", "", "holds a character beyond U+00FF, which no byte of a name can hold", 0,
         3, txbhog::name_fault::beyond_byte, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const txbhog::rename_plan p = txbhog::plan_rename(entries, c.at, c.typed);
        EXPECT_EQ(p.verdict.fault, c.fault);
        EXPECT_EQ(p.clash, c.clash);
        char words[txbhog::name_fault_words_room];
        // The view is built from the returned length, which must be 0 where there is no fault.
        EXPECT_EQ(std::string_view(
                      words, txbhog::name_fault_words(p.verdict.fault, p.verdict.character, words)),
                  c.words);
        // A refused name has no stored form to compare; its `stored` is only a filler.
        if (c.fault == txbhog::name_fault::none) {
            EXPECT_EQ(p.not_dos, c.not_dos);
            hog_entry renamed;
            // The planned field is read back through an entry's own name(). The size is the
            // source's, so both fields must be equally long.
            std::memcpy(renamed.name_field, p.field, sizeof p.field);
            EXPECT_EQ(renamed.name(), c.stored);
        }
    }
}
