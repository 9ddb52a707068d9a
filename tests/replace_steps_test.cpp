// What each Win32 failure of putting a new file in place leads to: the
// system calls played by a table, as neither Wine nor Linux produce them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "replace.hpp"
#include "replace_steps.hpp"

namespace {

using txb_cli::placed;
namespace win32 = txb_cli::win32;

// The errors each call returns in turn (0: it works), and what it did.
struct script {
    std::vector<std::uint32_t> replace;
    std::uint32_t move_over = 0;
    std::uint32_t keep_aside = 0;
    std::string calls; // R, M, K and P, as made
    std::size_t next = 0;
};

const txb_cli::replace_calls played{
    [](void* c) noexcept {
        auto& s = *static_cast<script*>(c);
        s.calls += 'R';
        return s.next < s.replace.size() ? s.replace[s.next++] : 0U;
    },
    [](void* c) noexcept {
        auto& s = *static_cast<script*>(c);
        s.calls += 'M';
        return s.move_over;
    },
    [](void* c) noexcept {
        auto& s = *static_cast<script*>(c);
        s.calls += 'K';
        return s.keep_aside;
    },
    [](void* c) noexcept { static_cast<script*>(c)->calls += 'P'; },
    nullptr,
};

struct step_case {
    const char* name;
    std::vector<std::uint32_t> replace;
    std::uint32_t move_over;
    std::uint32_t keep_aside;
    placed how;
    std::uint32_t code;
    const char* calls;
};

void PrintTo(const step_case& c, std::ostream* os)
{
    *os << c.name;
}

class ReplaceSteps : public testing::TestWithParam<step_case> {};

TEST_P(ReplaceSteps, EachFailureLeadsWhereItShould)
{
    const step_case& c = GetParam();
    script s{c.replace, c.move_over, c.keep_aside, {}, 0};
    txb_cli::replace_calls calls = played;
    calls.context = &s;
    const txb_cli::place_result r = txb_cli::put_in_place(calls);
    EXPECT_EQ(r.how, c.how);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(s.calls, c.calls);
}

constexpr std::uint32_t not_found = 2;      // ERROR_FILE_NOT_FOUND
constexpr std::uint32_t disk_full = 112;    // ERROR_DISK_FULL
constexpr std::uint32_t merge_error = 1175; // ERROR_UNABLE_TO_REMOVE_REPLACED

INSTANTIATE_TEST_SUITE_P(
    Win32, ReplaceSteps,
    testing::Values(
        step_case{"Replaced", {0}, 0, 0, placed::replaced, 0, "R"},
        // A scanner holds the file for a moment: waited for, a few times.
        step_case{"ScannerLetsGo",
                  {win32::access_denied, win32::sharing_violation, 0},
                  0,
                  0,
                  placed::replaced,
                  0,
                  "RPRPR"},
        step_case{"ScannerNeverLetsGo",
                  std::vector<std::uint32_t>(txb_cli::replace_retries + 1, win32::access_denied), 0,
                  0, placed::failed, win32::access_denied, "RPRPRPRPRPR"},
        // Nothing moved: the old file is as it was.
        step_case{"OldFileMissing", {not_found}, 0, 0, placed::failed, not_found, "R"},
        step_case{"OldFileKeptItsName", {merge_error}, 0, 0, placed::failed, merge_error, "R"},
        step_case{"DiskFull", {disk_full}, 0, 0, placed::failed, disk_full, "R"},
        // The old file may be gone: the new one is moved in, or kept, and
        // never deleted.
        step_case{"MovedAfterTheReplacementStuck",
                  {win32::unable_to_move_replacement},
                  0,
                  0,
                  placed::moved,
                  0,
                  "RM"},
        step_case{"MovedAfterTheReplacementStuck2",
                  {win32::unable_to_move_replacement_2},
                  0,
                  0,
                  placed::moved,
                  0,
                  "RM"},
        step_case{"KeptBesideWhenItCantBeMoved",
                  {win32::unable_to_move_replacement},
                  win32::access_denied,
                  0,
                  placed::kept_aside,
                  win32::access_denied,
                  "RMK"},
        step_case{"KeptWhereItIsWhenNeitherMoveWorks",
                  {win32::unable_to_move_replacement_2},
                  win32::sharing_violation,
                  win32::access_denied,
                  placed::kept_aside,
                  win32::sharing_violation,
                  "RMK"}),
    [](const testing::TestParamInfo<step_case>& row) { return std::string(row.param.name); });

// The temporary names beside a file: its own name where that leaves room,
// else its start and a hash of the whole, and never a name too long.
TEST(TemporaryPrefix, KeepsTheNameOrCutsItApartFromEveryOther)
{
    char to[512];
    EXPECT_EQ(txb_cli::temporary_prefix("mission.hog", to, sizeof to), 20U);
    EXPECT_STREQ(to, ".mission.hog.txbhog-");
    const std::string longest(txb_cli::longest_file_name - 32, 'x');
    ASSERT_NE(txb_cli::temporary_prefix(longest.c_str(), to, sizeof to), 0U);
    EXPECT_EQ(std::string(to), "." + longest + ".txbhog-");
    std::set<std::string> seen;
    for (const char* end : {"1.hog", "2.hog", "\xC3\xA9.hog"}) {
        const std::string name = std::string(240, 'x') + end;
        const std::size_t n = txb_cli::temporary_prefix(name.c_str(), to, sizeof to);
        EXPECT_LE(n + 20, txb_cli::longest_file_name) << "no room left for a process number";
        EXPECT_TRUE(std::string(to).starts_with(".xxxx")) << to;
        seen.insert(to);
    }
    EXPECT_EQ(seen.size(), 3U) << "two names cut alike share their temporary files";
    const std::u16string wide(300, u'w');
    char16_t wide_to[512];
    EXPECT_NE(txb_cli::temporary_prefix(wide.c_str(), wide_to, 512), 0U);
    EXPECT_EQ(txb_cli::temporary_prefix("mission.hog", to, 20), 0U) << "no room for the NUL";
}

} // namespace
