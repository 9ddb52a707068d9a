// txbhog started as a user starts it: what it prints, its exit status and
// every file left in its folder, pinned together; and a changed archive is
// always the old one or the new one, whatever stops the change.
//
// Settings, from the environment, besides those of program_harness.hpp:
//   TXB_TXBHOG, TXB_UNBRIEF, TXB_ENBRIEF  the programs (default: this build's)
#include "program_harness.hpp"

#include <sched.h>
#include <sys/mount.h>

#include <map>

#include "hog_test_support.hpp"

namespace {

using namespace txb_harness;

std::string txbhog()
{
    return setting("TXB_TXBHOG", TXB_DEFAULT_TXBHOG);
}

bytes as_bytes(const hog_test::bytes& b)
{
    return {b.begin(), b.end()};
}

bytes archive(const std::vector<std::pair<std::string, std::string>>& entries)
{
    return as_bytes(hog_test::archive_of(entries));
}

bytes header(std::string_view name, std::uint32_t size)
{
    return as_bytes(hog_test::header(hog_test::field(name), size));
}

const std::string usage_text =
    "txbhog - part of txbtools, free software under the MIT licence\n"
    "The entries of a Descent HOG archive, out and in again.\n"
    "Usage: txbhog list    ARCHIVE              each entry's size and name\n"
    "       txbhog extract ARCHIVE NAME OUTPUT  the entry's bytes as they are\n"
    "       txbhog unbrief ARCHIVE NAME OUTPUT  the entry decoded from TXB to text\n"
    "       txbhog put     ARCHIVE NAME INPUT   INPUT's bytes become the entry\n"
    "       txbhog enbrief ARCHIVE NAME INPUT   INPUT encoded from text to TXB becomes the entry\n"
    "       txbhog remove  ARCHIVE NAME\n"
    "Example: txbhog unbrief mission.hog briefing.txb briefing.txt\n";

// "Hi" CR LF, a NUL and a DOS end-of-file mark, "yo" without a line break,
// and its TXB form.
const bytes sample_text("Hi\r\n\0\x1a\r\nyo", 10);
const bytes sample_txb("\xfb\xb3\n\xe9\x6f\n\xb7\x32", 8);

const bytes sample =
    archive({{"BRIEFING.TXB", sample_txb}, {"level01.rdl", "LEVEL"}, {"Help.Txt", "Press F1\r\n"}});
const std::string sample_list = "         8  BRIEFING.TXB\n"
                                "         5  level01.rdl\n"
                                "        10  Help.Txt\n";
// The sample with a last entry whose size runs past the end, at byte 77.
const bytes damaged = sample + header("cut.txb", 64) + "abc";
const std::string damage = "Archive damaged at byte 77, entry \"cut.txb\": its size, 64 bytes, "
                           "runs past the end of the file (d.hog)\n";
const bytes twice = archive({{"BRIEF.TXB", "first"}, {"other", "x"}, {"brief.txb", "second"}});

using files = std::vector<std::pair<std::string, bytes>>; // "<folder>" makes a folder

struct hog_case {
    std::string name;
    files before;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
    // Every file in the folder afterwards, none left out; nullopt: the
    // same as before.
    std::optional<files> after = std::nullopt;
    bool linux_only = false;
};

void PrintTo(const hog_case& c, std::ostream* os)
{
    *os << c.name;
}

files with(files f, const files& more)
{
    for (const auto& file : more) {
        const auto at =
            std::find_if(f.begin(), f.end(), [&](const auto& e) { return e.first == file.first; });
        if (at != f.end()) {
            at->second = file.second;
        } else {
            f.push_back(file);
        }
    }
    return f;
}

std::vector<hog_case> cases()
{
    const files a{{"a.hog", sample}};
    const files d{{"d.hog", damaged}};
    const files two{{"t.hog", twice}};
    const files a_new = with(a, {{"new", "NEWLEVEL"}});
    const std::string not_a_name = "Not a name an entry can have: 1 to 12 bytes, with no control "
                                   "character, no path separator and none of : * ? \" < > | (";
    const std::string refused_damaged =
        "Archive left unchanged: writing it would lose what lies past the damage (d.hog)\n";
    const std::string first_of_two =
        "The archive holds this name more than once; the first of them, entry 1, is used "
        "(brief.txb)\n";
    // clang-format off
    return {
        // The command line.
        {"NoArguments", a, {}, "", usage_text, 1},
        {"UnknownCommand", a, {"show", "a.hog"}, "", usage_text, 1},
        {"CommandInCapitals", a, {"LIST", "a.hog"}, "", usage_text, 1},
        {"TooManyArguments", a, {"list", "a.hog", "more"}, "", usage_text, 1},
        {"TooFewArguments", a, {"extract", "a.hog", "level01.rdl"}, "", usage_text, 1},
        {"RemoveWithAnOutput", a, {"remove", "a.hog", "level01.rdl", "out"}, "", usage_text, 1},

        // list
        {"List", a, {"list", "a.hog"}, sample_list, "", 0},
        {"ListEmptyArchive", {{"e.hog", "DHF"}}, {"list", "e.hog"}, "", "", 0},
        {"ListMarksANameHeldTwice", two, {"list", "t.hog"},
         "         5  BRIEF.TXB  (name held twice)\n"
         "         1  other\n"
         "         6  brief.txb  (name held twice)\n", "", 0},
        {"ListDamaged", d, {"list", "d.hog"}, sample_list, damage, 4},
        {"ListHeaderCutShort", {{"d.hog", sample + "cut"}}, {"list", "d.hog"}, sample_list,
         "Archive damaged at byte 77: the file ends inside an entry's header (d.hog)\n", 4},
        {"ListNameWithoutNul", {{"d.hog", sample + std::string(17, 'N')}}, {"list", "d.hog"},
         sample_list, "Archive damaged at byte 77: an entry's name field holds no NUL (d.hog)\n", 4},
        {"ListNameWithAControlCharacter", {{"d.hog", archive({{"a\x1b[2Jb", "x"}})}},
         {"list", "d.hog"}, "",
         "Archive damaged at byte 3, entry \"a\\x1B[2Jb\": the name holds a control character or "
         "a path separator (d.hog)\n", 4},
        {"ListNotAnArchive", {{"x.hog", "PK\x03\x04"}}, {"list", "x.hog"}, "",
         "Not a HOG archive (x.hog)\n", 4},
        {"ListEmptyFile", {{"x.hog", ""}}, {"list", "x.hog"}, "", "Not a HOG archive (x.hog)\n", 4},
        {"ListMovieLibrary", {{"m.mvl", bytes("DMVL\x01\0\0\0", 8)}}, {"list", "m.mvl"}, "",
         "A Descent 2 movie library (DMVL), not a HOG archive (m.mvl)\n", 4},
        {"ListDescent3Archive", {{"d3.hog", bytes("HOG2\x01\0\0\0", 8)}}, {"list", "d3.hog"}, "",
         "A Descent 3 archive (HOG2), not a HOG archive (d3.hog)\n", 4},
        {"ListMissingArchive", a, {"list", "none.hog"}, "", "Can't open archive (none.hog)\n", 2},
        {"ListFolder", {{"sub", "<folder>"}}, {"list", "sub"}, "", "Can't open archive (sub)\n", 2},

        // extract and unbrief
        {"Extract", a, {"extract", "a.hog", "level01.rdl", "out"}, "", "", 0,
         with(a, {{"out", "LEVEL"}})},
        {"ExtractAnyCase", a, {"extract", "a.hog", "HELP.TXT", "out"}, "", "", 0,
         with(a, {{"out", "Press F1\r\n"}})},
        {"ExtractReplacesTheOutput", with(a, {{"out", "old"}}),
         {"extract", "a.hog", "level01.rdl", "out"}, "", "", 0, with(a, {{"out", "LEVEL"}})},
        {"ExtractMissingEntry", a, {"extract", "a.hog", "nope", "out"}, "",
         "No such entry in the archive (nope)\n", 2},
        {"ExtractOverTheArchive", a, {"extract", "a.hog", "level01.rdl", "a.hog"}, "",
         "Archive and output are the same file (a.hog)\n", 2},
        {"ExtractOverTheArchiveByAnotherSpelling", with(a, {{"sub", "<folder>"}}),
         {"extract", "a.hog", "level01.rdl", "sub/../a.hog"}, "",
         "Archive and output are the same file (sub/../a.hog)\n", 2},
        {"ExtractToAMissingFolder", a, {"extract", "a.hog", "level01.rdl", "nowhere/x"}, "",
         "Can't open file (nowhere/x)\n", 2},
        {"ExtractBeforeTheDamage", d, {"extract", "d.hog", "help.txt", "out"}, "",
         damage + "The entry lies before the damage, and is taken out whole (help.txt)\n", 0,
         with(d, {{"out", "Press F1\r\n"}})},
        {"ExtractPastTheDamage", d, {"extract", "d.hog", "cut.txb", "out"}, "",
         damage + "No such entry before the damage (cut.txb)\n", 4},
        {"ExtractTheFirstOfANameHeldTwice", two, {"extract", "t.hog", "brief.txb", "out"}, "",
         first_of_two, 0, with(two, {{"out", "first"}})},
        {"ExtractFromAForeignFile", {{"m.mvl", bytes("DMVL\x01\0\0\0", 8)}},
         {"extract", "m.mvl", "x", "out"}, "",
         "A Descent 2 movie library (DMVL), not a HOG archive (m.mvl)\n", 4},
        {"ExtractToAFullDisk", a, {"extract", "a.hog", "level01.rdl", "/dev/full"}, "",
         "Can't write file (/dev/full)\n", 3, std::nullopt, true},
        {"Unbrief", a, {"unbrief", "a.hog", "briefing.txb", "out.txt"}, "", "", 0,
         with(a, {{"out.txt", sample_text}})},
        {"UnbriefMissingEntry", a, {"unbrief", "a.hog", "ending.txb", "out.txt"}, "",
         "No such entry in the archive (ending.txb)\n", 2},

        // put and enbrief
        {"PutReplacesInPlace", a_new, {"put", "a.hog", "level01.rdl", "new"}, "", "", 0,
         with(a_new, {{"a.hog", archive({{"BRIEFING.TXB", sample_txb}, {"level01.rdl", "NEWLEVEL"},
                                         {"Help.Txt", "Press F1\r\n"}})}})},
        {"PutKeepsTheStoredSpelling", a_new, {"put", "a.hog", "LEVEL01.RDL", "new"}, "", "", 0,
         with(a_new, {{"a.hog", archive({{"BRIEFING.TXB", sample_txb}, {"level01.rdl", "NEWLEVEL"},
                                         {"Help.Txt", "Press F1\r\n"}})}})},
        {"PutAddsAtTheEnd", a_new, {"put", "a.hog", "level02.rdl", "new"}, "", "", 0,
         with(a_new, {{"a.hog", sample + header("level02.rdl", 8) + "NEWLEVEL"}})},
        {"PutIntoAnEmptyArchive", {{"e.hog", "DHF"}, {"new", "NEWLEVEL"}},
         {"put", "e.hog", "L.RDL", "new"}, "", "", 0,
         files{{"e.hog", archive({{"L.RDL", "NEWLEVEL"}})}, {"new", "NEWLEVEL"}}},
        {"PutAnEmptyFile", with(a, {{"none", ""}}), {"put", "a.hog", "level01.rdl", "none"}, "",
         "", 0,
         with(a, {{"a.hog", archive({{"BRIEFING.TXB", sample_txb}, {"level01.rdl", ""},
                                     {"Help.Txt", "Press F1\r\n"}})}, {"none", ""}})},
        {"PutWarnsOfANameThatIsNot8Dot3", a_new, {"put", "a.hog", "my level.rdl", "new"}, "",
         "Warning: not a DOS 8.3 name, so the original game will not find the entry (my level.rdl)\n",
         0, with(a_new, {{"a.hog", sample + header("my level.rdl", 8) + "NEWLEVEL"}})},
        {"PutRefusesAPathInTheName", a_new, {"put", "a.hog", "../x.rdl", "new"}, "",
         not_a_name + "../x.rdl)\n", 1},
        {"PutRefusesAnEmptyName", a_new, {"put", "a.hog", "", "new"}, "", not_a_name + ")\n", 1},
        {"PutRefusesALongName", a_new, {"put", "a.hog", "thirteen.rdl1", "new"}, "",
         not_a_name + "thirteen.rdl1)\n", 1},
        {"PutRefusesADriveInTheName", a_new, {"put", "a.hog", "c:x", "new"}, "",
         not_a_name + "c:x)\n", 1},
        {"PutRefusesTheArchiveAsItsInput", a, {"put", "a.hog", "copy", "a.hog"}, "",
         "Archive and input are the same file (a.hog)\n", 2},
        {"PutMissingInput", a, {"put", "a.hog", "x", "none"}, "", "Can't open file (none)\n", 2},
        {"PutFolderAsInput", with(a, {{"sub", "<folder>"}}), {"put", "a.hog", "x", "sub"}, "",
         "Can't open file (sub)\n", 2},
        {"PutInputThatFailsToRead", a, {"put", "a.hog", "x", "/proc/self/mem"}, "",
         "Can't read file (/proc/self/mem)\n", 3, std::nullopt, true},
        {"PutMissingArchive", {{"new", "NEWLEVEL"}}, {"put", "none.hog", "x", "new"}, "",
         "Can't open archive (none.hog)\n", 2},
        {"PutRefusesADamagedArchive", with(d, {{"new", "NEWLEVEL"}}),
         {"put", "d.hog", "level01.rdl", "new"}, "", damage + refused_damaged, 4},
        {"PutRefusesAForeignFile", {{"d3.hog", bytes("HOG2\x01\0\0\0", 8)}, {"new", "NEWLEVEL"}},
         {"put", "d3.hog", "x", "new"}, "", "A Descent 3 archive (HOG2), not a HOG archive (d3.hog)\n",
         4},
        {"PutReplacesTheFirstOfANameHeldTwice", with(two, {{"new", "NEW"}}),
         {"put", "t.hog", "brief.txb", "new"}, "", first_of_two, 0,
         files{{"new", "NEW"},
               {"t.hog", archive({{"BRIEF.TXB", "NEW"}, {"other", "x"}, {"brief.txb", "second"}})}}},
        {"Enbrief", with(a, {{"in.txt", sample_text}}),
         {"enbrief", "a.hog", "help.txt", "in.txt"}, "", "", 0,
         with(a, {{"a.hog", archive({{"BRIEFING.TXB", sample_txb}, {"level01.rdl", "LEVEL"},
                                     {"Help.Txt", sample_txb}})}, {"in.txt", sample_text}})},
        {"EnbriefAdds", with(a, {{"in.txt", sample_text}}),
         {"enbrief", "a.hog", "ENDING.TXB", "in.txt"}, "", "", 0,
         with(a, {{"a.hog", sample + header("ENDING.TXB", 8) + sample_txb}, {"in.txt", sample_text}})},
        {"EnbriefRefusesTheArchiveAsItsInput", a, {"enbrief", "a.hog", "x.txb", "./a.hog"}, "",
         "Archive and input are the same file (./a.hog)\n", 2},

        // remove
        {"Remove", a, {"remove", "a.hog", "LEVEL01.RDL"}, "", "", 0,
         files{{"a.hog", archive({{"BRIEFING.TXB", sample_txb}, {"Help.Txt", "Press F1\r\n"}})}}},
        {"RemoveTheLastEntry", {{"e.hog", archive({{"only", "x"}})}}, {"remove", "e.hog", "only"},
         "", "", 0, files{{"e.hog", "DHF"}}},
        {"RemoveMissingEntry", a, {"remove", "a.hog", "nope"}, "",
         "No such entry in the archive (nope)\n", 2},
        {"RemoveRefusesADamagedArchive", d, {"remove", "d.hog", "level01.rdl"}, "",
         damage + refused_damaged, 4},
        {"RemoveTheFirstOfANameHeldTwice", two, {"remove", "t.hog", "brief.txb"}, "", first_of_two,
         0, files{{"t.hog", archive({{"other", "x"}, {"brief.txb", "second"}})}}},
    };
    // clang-format on
}

files sorted(files f)
{
    std::sort(f.begin(), f.end());
    return f;
}

void make(const fs::path& dir, const files& f)
{
    for (const auto& [name, data] : f) {
        if (data == "<folder>") {
            fs::create_directory(dir / name);
        } else {
            write_file(dir / name, data);
        }
    }
}

class HogCommandLine : public Folder, public testing::WithParamInterface<hog_case> {
    [[nodiscard]] bool needs_linux() const override { return GetParam().linux_only; }
};

TEST_P(HogCommandLine, PrintsExitsAndLeavesFilesAsExpected)
{
    const hog_case& c = GetParam();
    make(dir, c.before);
    const result r = run(txbhog(), c.args, dir);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(listing(), sorted(c.after.value_or(c.before)));
}

INSTANTIATE_TEST_SUITE_P(Txbhog, HogCommandLine, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<hog_case>& p) { return p.param.name; });

// ---- Against the converters -------------------------------------------------

class HogPrograms : public Folder {};

TEST_F(HogPrograms, UnbriefAndEnbriefWriteWhatTheConvertersWrite)
{
    bytes every_byte;
    for (int i = 0; i < 256; ++i) {
        every_byte += static_cast<char>(i);
    }
    const std::string unbrief = setting("TXB_UNBRIEF", TXB_DEFAULT_UNBRIEF);
    const std::string enbrief = setting("TXB_ENBRIEF", TXB_DEFAULT_ENBRIEF);
    const bytes briefing = read_file(fs::path(TXB_EXAMPLES_DIR) / "briefing.txb");
    for (const bytes& data : {briefing, every_byte, every_byte + every_byte + "\r\n"}) {
        write_file(dir / "data", data);
        write_file(dir / "a.hog", archive({{"first", "1"}, {"DATA.TXB", data}, {"last", "2"}}));
        ASSERT_EQ(run(unbrief, {"data", "converted.txt"}, dir).status, 0);
        ASSERT_EQ(run(txbhog(), {"unbrief", "a.hog", "data.txb", "out.txt"}, dir).status, 0);
        EXPECT_EQ(read_file(dir / "out.txt"), read_file(dir / "converted.txt"));
        ASSERT_EQ(run(txbhog(), {"extract", "a.hog", "data.txb", "out"}, dir).status, 0);
        EXPECT_EQ(read_file(dir / "out"), data);

        ASSERT_EQ(run(enbrief, {"data", "converted.txb"}, dir).status, 0);
        ASSERT_EQ(run(txbhog(), {"enbrief", "a.hog", "data.txb", "data"}, dir).status, 0);
        EXPECT_EQ(read_file(dir / "a.hog"), archive({{"first", "1"},
                                                     {"DATA.TXB", read_file(dir / "converted.txb")},
                                                     {"last", "2"}}));
    }
}

TEST_F(HogPrograms, BundledMissionListsAndItsBriefingDecodes)
{
    const fs::path examples(TXB_EXAMPLES_DIR);
    const result r = run(txbhog(), {"list", (examples / "mission.hog").string()}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("BRIEFING.TXB"), std::string::npos);
    ASSERT_EQ(run(txbhog(),
                  {"unbrief", (examples / "mission.hog").string(), "briefing.txb", "b.txt"}, dir)
                  .status,
              0);
    EXPECT_EQ(read_file(dir / "b.txt"), read_file(examples / "briefing.txt"));
}

TEST_F(HogPrograms, WarnsOnlyWhenAnEntryTakesTheArchivePast250)
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 1; i <= 250; ++i) {
        entries.emplace_back(std::string(1, 'E').append(std::to_string(i)), "x");
    }
    write_file(dir / "a.hog", archive(entries));
    write_file(dir / "new", "y");
    result r = run(txbhog(), {"put", "a.hog", "e7", "new"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "") << "replacing adds no entry";
    r = run(txbhog(), {"put", "a.hog", "E251", "new"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Warning: the archive now holds 251 entries, and the original game loads no "
                     "more than 250 (a.hog)\n");
    entries[6].second = "y";
    entries.emplace_back("E251", "y");
    EXPECT_EQ(read_file(dir / "a.hog"), archive(entries));
}

// ---- An archive is the old one or the new one ---------------------------------

class LinuxHog : public Folder {
protected:
    [[nodiscard]] bool needs_linux() const override { return true; }
    void SetUp() override
    {
        Folder::SetUp();
        if (!setting("TXB_LAUNCHER", "").empty()) {
            GTEST_SKIP() << "needs the program's own system calls";
        }
    }
    // What every run below changes: a.hog, replacing level01.rdl by "new".
    void make_sample()
    {
        write_file(dir / "a.hog", sample);
        write_file(dir / "new", "NEWLEVEL");
    }
    const bytes changed = archive(
        {{"BRIEFING.TXB", sample_txb}, {"level01.rdl", "NEWLEVEL"}, {"Help.Txt", "Press F1\r\n"}});
    // Runs with the program's O_TMPFILE refused, so that it falls back to a
    // named temporary file, when `named` is true.
    void no_tmpfile(bool named)
    {
        if (named) {
            setenv("LD_PRELOAD", TXB_NO_TMPFILE_LIB, 1);
            setenv("TXB_NO_TMPFILE", "1", 1);
            setenv("ASAN_OPTIONS", (asan + ":verify_asan_link_order=0").c_str(), 1);
        } else {
            unsetenv("LD_PRELOAD");
            unsetenv("TXB_NO_TMPFILE");
            setenv("ASAN_OPTIONS", asan.c_str(), 1);
        }
    }
    void TearDown() override
    {
        no_tmpfile(false);
        Folder::TearDown();
    }
    const std::string asan = setting("ASAN_OPTIONS", "");
};

// Makes `dir` a mount point of its own in a mount namespace of this test's
// process (and the programs it starts): a read-only view of itself, or a
// small file system. Only root may; false elsewhere.
bool private_mount(const fs::path& dir, const char* type, const char* options, unsigned long flags)
{
    if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return false;
    }
    if (type == nullptr) {
        return mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
               mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    return mount(type, dir.c_str(), type, flags, options) == 0;
}

TEST_F(LinuxHog, KeepsTheArchivesPermissionsAndReplacesALinksTarget)
{
    for (const bool named : {false, true}) {
        no_tmpfile(named);
        fs::remove_all(dir / "real");
        fs::remove(dir / "link.hog");
        fs::create_directory(dir / "real");
        write_file(dir / "real" / "a.hog", sample);
        write_file(dir / "new", "NEWLEVEL");
        ASSERT_EQ(chmod((dir / "real" / "a.hog").c_str(), 0640), 0);
        fs::create_symlink("real/a.hog", dir / "link.hog");
        const result r = run(txbhog(), {"put", "link.hog", "level01.rdl", "new"}, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(dir / "link.hog")) << "the link stays";
        EXPECT_EQ(read_file(dir / "real" / "a.hog"), changed);
        struct stat st {};
        ASSERT_EQ(stat((dir / "real" / "a.hog").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640U) << "named temporary file: " << named;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1)
            << "nothing left beside the archive";
    }
}

TEST_F(LinuxHog, ReadOnlyFolderLeavesTheArchiveAsItWas)
{
    make_sample();
    const bool mounted = private_mount(dir, nullptr, nullptr, 0);
    if (!mounted && geteuid() == 0) {
        GTEST_SKIP() << "root writes into any folder, and may not mount one read-only here";
    }
    if (!mounted) {
        ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    }
    for (const bool named : {false, true}) {
        no_tmpfile(named);
        const result r = run(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "Can't create a new archive in the archive's folder; the archive was left "
                         "unchanged (a.hog)\n");
        EXPECT_EQ(read_file(dir / "a.hog"), sample);
    }
    if (mounted) {
        umount(dir.c_str());
    }
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(listing(), sorted({{"a.hog", sample}, {"new", "NEWLEVEL"}}));
}

TEST_F(LinuxHog, FullDiskLeavesTheArchiveAsItWas)
{
    if (!private_mount(dir, "tmpfs", "size=256k", 0)) {
        GTEST_SKIP() << "needs root, to mount a small file system";
    }
    // An archive of 150 KiB on a file system of 256: no room for a second.
    const bytes big = archive({{"big.raw", bytes(150 << 10, 'b')}, {"level01.rdl", "LEVEL"}});
    for (const bool named : {false, true}) {
        no_tmpfile(named);
        write_file(dir / "a.hog", big);
        write_file(dir / "new", "NEWLEVEL");
        const result r = run(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "Can't write archive, which was left unchanged (a.hog)\n");
        EXPECT_EQ(listing(), sorted({{"a.hog", big}, {"new", "NEWLEVEL"}})) << named;
    }
    umount(dir.c_str());
}

TEST_F(LinuxHog, WriteProtectedArchiveIsLeftAsItWas)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may write any file";
    }
    make_sample();
    ASSERT_EQ(chmod((dir / "a.hog").c_str(), 0444), 0);
    const result r = run(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "Archive is write-protected, and was left unchanged (a.hog)\n");
    EXPECT_EQ(read_file(dir / "a.hog"), sample);
}

TEST_F(LinuxHog, StoppedPartWayTheArchiveIsTheOldOneOrTheNewOne)
{
    // Large enough that a stop lands part-way through the copy; sparse,
    // so that making it costs little.
    constexpr std::uint32_t size = 96U << 20;
    bytes head = "DHF";
    head += header("big.raw", size);
    {
        write_file(dir / "a.hog", head);
        ASSERT_EQ(truncate((dir / "a.hog").c_str(), static_cast<off_t>(head.size() + size)), 0);
    }
    const bytes old = read_file(dir / "a.hog");
    const bytes fresh = old + header("level02.rdl", 8) + "NEWLEVEL";
    write_file(dir / "new", "NEWLEVEL");
    std::map<std::string, int> seen;
    for (const bool named : {false, true}) {
        no_tmpfile(named);
        // SIGKILL cannot be caught: only an unnamed new file is sure to go.
        for (const int sig : named ? std::vector<int>{SIGINT, SIGTERM, SIGHUP}
                                   : std::vector<int>{SIGKILL, SIGINT, SIGTERM}) {
            for (const int delay_ms : {1, 10, 40, 120}) {
                write_file(dir / "a.hog", old);
                const started s = start(txbhog(), {"put", "a.hog", "level02.rdl", "new"}, dir);
                ASSERT_GT(s.pid, 0);
                usleep(static_cast<useconds_t>(delay_ms) * 1000);
                kill(s.pid, sig);
                const result r = finish(s);
                const bytes now = read_file(dir / "a.hog");
                const bool is_old = now == old;
                EXPECT_TRUE(is_old || now == fresh)
                    << "signal " << sig << " after " << delay_ms << " ms: neither archive";
                EXPECT_TRUE(r.status == 128 + sig || (r.status == 0 && !is_old)) << r.status;
                ++seen[is_old ? "old" : "new"];
                std::vector<std::string> names;
                for (const auto& e : fs::directory_iterator(dir)) {
                    names.push_back(e.path().filename().string());
                }
                std::sort(names.begin(), names.end());
                EXPECT_EQ(names, (std::vector<std::string>{"a.hog", "new"}))
                    << "signal " << sig << " after " << delay_ms << " ms, named " << named;
            }
        }
    }
    EXPECT_GT(seen["old"], 0) << "no stop landed before the rename";
}

TEST_F(LinuxHog, PutStreamsTheArchiveInConstantMemory)
{
    if (TXB_SANITIZED) {
        GTEST_SKIP() << "the sanitizers' own memory would be counted";
    }
    constexpr std::uint32_t size = 256U << 20;
    bytes head = "DHF";
    head += header("big.raw", size);
    write_file(dir / "a.hog", head);
    ASSERT_EQ(truncate((dir / "a.hog").c_str(), static_cast<off_t>(head.size() + size)), 0);
    write_file(dir / "new", "NEWLEVEL");
    // With no more than 32 MiB of address space, an eighth of the archive.
    const std::vector<std::string> limited{"sh", "-c", "ulimit -v 32768 && exec \"$@\"", "sh"};
    const result r =
        finish(start(txbhog(), {"put", "a.hog", "level02.rdl", "new"}, dir, -1, limited));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::file_size(dir / "a.hog"), head.size() + size + 17 + 8);
}

} // namespace
