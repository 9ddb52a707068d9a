// UNBRIEF and ENBRIEF started as a user starts them: output, messages,
// exit status and the files left behind, pinned together.
//
// Settings, from the environment, besides those of program_harness.hpp:
//   TXB_UNBRIEF, TXB_ENBRIEF  the programs under test (default: this build's)
// With --skip-unless-kernel-supported first, the run ends as skipped (77)
// when the programs are built to force a kernel this processor lacks.
#include "program_harness.hpp"

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace txb_harness;

// ---- The two programs and what they print --------------------------------

struct program {
    const char* name;
    std::string path;
    std::string usage;
    std::string cant_open_input;
    std::string cant_read_input;
    const char* in_ext;
    const char* out_ext;
    bytes in;  // a sample input
    bytes out; // what it converts to
};

// "Hi" CR LF, a NUL and a DOS end-of-file mark, "yo" without a line break.
const bytes sample_text("Hi\r\n\0\x1a\r\nyo", 10);
const bytes sample_txb("\xfb\xb3\n\xe9\x6f\n\xb7\x32", 8);

program unbrief()
{
    return {"UNBRIEF",
            setting("TXB_UNBRIEF", TXB_DEFAULT_UNBRIEF),
            "UNBRIEF V1.0 - part of txbtools, free software under the MIT licence\n"
            "TXB to Text converter for Descent HOG files.\n"
            "Converts a *.txb descent hog file to an ascii file.\n"
            "Usage: UNBRIEF <txb file name> <text file name>\n"
            "Example: UNBRIEF briefing.txb briefing.txt\n",
            "Can't open txb file",
            "Can't read txb file",
            ".txb",
            ".txt",
            sample_txb,
            sample_text};
}

program enbrief()
{
    return {"ENBRIEF",
            setting("TXB_ENBRIEF", TXB_DEFAULT_ENBRIEF),
            "ENBRIEF V1.0 - part of txbtools, free software under the MIT licence\n"
            "Text to TXB converter for Descent HOG files.\n"
            "Converts a ascii text files to *.txb descent hog file format.\n"
            "Usage: ENBRIEF <text file name> <txb file name>\n"
            "Example: ENBRIEF breifing.txt breifing.txb\n",
            "Can't open file",
            "Can't read file",
            ".txt",
            ".txb",
            sample_text,
            sample_txb};
}

// ---- Table of command lines -----------------------------------------------

struct setup_entry {
    enum kind { file, folder, symlink, hardlink } what;
    std::string name;
    bytes data; // contents, or the target of a link
};

struct cli_case {
    std::string name;
    program prog;
    std::vector<setup_entry> before;
    std::vector<std::string> args;
    std::string out;
    int status;
    // Files afterwards: nullopt means the file must not exist.
    std::vector<std::pair<std::string, std::optional<bytes>>> after;
    bool linux_only = false;
};

std::vector<cli_case> cases_for(const program& p)
{
    const std::string in = std::string("in") + p.in_ext;
    const std::string out = std::string("out") + p.out_ext;
    const setup_entry input{setup_entry::file, in, p.in};
    const setup_entry old_output{setup_entry::file, out, "keep me"};
    const std::string same = "Input and output are the same file (";
    const std::string long_name(300, 'n'); // longer than any system allows for one name
    const std::string n = p.name;
    // clang-format off
    return {
        {n + "_NoArguments", p, {input}, {}, p.usage, 1, {{out, std::nullopt}}},
        {n + "_OneArgument", p, {input}, {in}, p.usage, 1, {{out, std::nullopt}}},
        {n + "_ThreeArguments", p, {input}, {in, out, "extra"}, p.usage, 1,
         {{out, std::nullopt}, {"extra", std::nullopt}}},
        {n + "_Converts", p, {input}, {in, out}, "", 0, {{out, p.out}, {in, p.in}}},
        {n + "_ReplacesAnExistingOutput", p, {input, old_output}, {in, out}, "", 0, {{out, p.out}}},
        {n + "_EmptyInputGivesEmptyOutput", p, {{setup_entry::file, in, ""}}, {in, out}, "", 0,
         {{out, ""}}},
        {n + "_MissingInputLeavesTheOutputAlone", p, {old_output}, {"missing.x", out},
         p.cant_open_input + " (missing.x)\n", 2, {{out, "keep me"}}},
        {n + "_FolderAsInputCreatesNoOutput", p, {{setup_entry::folder, "sub", ""}}, {"sub", out},
         p.cant_open_input + " (sub)\n", 2, {{out, std::nullopt}}},
        {n + "_FolderAsOutput", p, {input, {setup_entry::folder, "sub", ""}}, {in, "sub"},
         "Can't open file (sub)\n", 2, {{in, p.in}}},
        {n + "_OutputInAMissingFolder", p, {input}, {in, "nowhere/x"},
         "Can't open file (nowhere/x)\n", 2, {{"nowhere", std::nullopt}}},
        {n + "_SameName", p, {input}, {in, in}, same + in + ")\n", 2, {{in, p.in}}},
        {n + "_SameFileOtherSpelling", p, {input, {setup_entry::folder, "sub", ""}},
         {in, "sub/../" + in}, same + "sub/../" + in + ")\n", 2, {{in, p.in}}},
        {n + "_SameFileThroughASymbolicLink", p, {input, {setup_entry::symlink, "link", in}},
         {in, "link"}, same + "link)\n", 2, {{in, p.in}}},
        {n + "_SameFileThroughAHardLink", p, {input, {setup_entry::hardlink, "twin", in}},
         {"twin", in}, same + in + ")\n", 2, {{in, p.in}, {"twin", p.in}}},
        {n + "_NamesWithSpacesAndAccents", p, {{setup_entry::file, "mé brief ü", p.in}},
         {"mé brief ü", "sortie à l'écran"}, "", 0, {{"sortie à l'écran", p.out}}},
        {n + "_NamesWithALeadingDash", p, {{setup_entry::file, "-in", p.in}}, {"-in", "-out"}, "",
         0, {{"-out", p.out}}},
        {n + "_MissingNameWithSpacesIsQuotedAsTyped", p, {}, {"no such ü", out},
         p.cant_open_input + " (no such ü)\n", 2, {{out, std::nullopt}}},
        {n + "_SameFileByItsFullPath", p, {input}, {in, "{dir}/" + in},
         same + "{dir}/" + in + ")\n", 2, {{in, p.in}}},
        {n + "_SameFileThroughALinkedFolder", p,
         {input, {setup_entry::folder, "sub", ""}, {setup_entry::symlink, "sub/up", ".."}},
         {"sub/up/" + in, in}, same + in + ")\n", 2, {{in, p.in}}},
        {n + "_InputNameTooLong", p, {old_output}, {long_name, out},
         p.cant_open_input + " (" + long_name + ")\n", 2, {{out, "keep me"}}},
        {n + "_OutputNameTooLong", p, {input}, {in, long_name},
         "Can't open file (" + long_name + ")\n", 2, {{in, p.in}}},
        {n + "_FailedWriteIsReported", p, {input}, {in, "/dev/full"},
         "Can't write file (/dev/full)\n", 3, {}, true},
        {n + "_FailedReadIsReported", p, {}, {"/proc/self/mem", out},
         p.cant_read_input + " (/proc/self/mem)\n", 3, {}, true},
        {n + "_FailedWriteOfALargeFileIsReported", p, {{setup_entry::file, "big", bytes(3 << 20, 'x')}},
         {"big", "/dev/full"}, "Can't write file (/dev/full)\n", 3, {}, true},
    };
    // clang-format on
}

// A table's cases for UNBRIEF, then for ENBRIEF.
template <class Case> std::vector<Case> for_both(std::vector<Case> (*cases_for)(const program&))
{
    auto list = cases_for(unbrief());
    auto more = cases_for(enbrief());
    list.insert(list.end(), more.begin(), more.end());
    return list;
}

// Names the case in test output instead of dumping its bytes.
void PrintTo(const cli_case& c, std::ostream* os)
{
    *os << c.name;
}

class CommandLine : public Folder, public testing::WithParamInterface<cli_case> {
    [[nodiscard]] bool needs_linux() const override { return GetParam().linux_only; }
};

TEST_P(CommandLine, PrintsExitsAndLeavesFilesAsExpected)
{
    const cli_case& c = GetParam();
    for (const auto& e : c.before) {
        switch (e.what) {
        case setup_entry::file: write_file(dir / e.name, e.data); break;
        case setup_entry::folder: fs::create_directory(dir / e.name); break;
        case setup_entry::symlink: fs::create_symlink(e.data, dir / e.name); break;
        case setup_entry::hardlink: fs::create_hard_link(dir / e.data, dir / e.name); break;
        }
    }
    // "{dir}" stands for the test's folder.
    const auto expand = [&](std::string text) {
        for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) {
            text.replace(at, 5, dir.string());
        }
        return text;
    };
    std::vector<std::string> args;
    for (const auto& a : c.args) {
        args.push_back(expand(a));
    }
    const result r = run(c.prog.path, args, dir);
    EXPECT_EQ(r.out, expand(c.out));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
    for (const auto& [name, want] : c.after) {
        const fs::path p = dir / name;
        if (want) {
            EXPECT_TRUE(fs::is_regular_file(p)) << name;
            EXPECT_EQ(read_file(p), *want) << name;
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(p))) << name << " should not exist";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Both, CommandLine, testing::ValuesIn(for_both(cases_for)),
                         [](const testing::TestParamInfo<cli_case>& p) { return p.param.name; });

// ---- Conversions: what depends on the kernel ---------------------------------
//
// The tests that run once more for each kernel (program_tests_under_<kernel>).

class Conversion : public Folder {};
class LinuxConversion : public Conversion {
    [[nodiscard]] bool needs_linux() const override { return true; }
};

TEST_F(Conversion, CrLfTextAndItsLfTwinGiveIdenticalTxb)
{
    write_file(dir / "crlf.txt", "$S1\r\nLine one\r\n\r\nLine \x1a two\r\n");
    write_file(dir / "lf.txt", "$S1\nLine one\n\nLine \x1a two\n");
    ASSERT_EQ(run(enbrief().path, {"crlf.txt", "a.txb"}, dir).status, 0);
    ASSERT_EQ(run(enbrief().path, {"lf.txt", "b.txb"}, dir).status, 0);
    EXPECT_EQ(read_file(dir / "a.txb"), read_file(dir / "b.txb"));
    EXPECT_EQ(read_file(dir / "a.txb").size(), 25U);
}

TEST_F(Conversion, BundledBriefingDecodesAndRoundTrips)
{
    const fs::path examples = TXB_EXAMPLES_DIR;
    fs::copy_file(examples / "briefing.txb", dir / "briefing.txb");
    ASSERT_EQ(run(unbrief().path, {"briefing.txb", "briefing.txt"}, dir).status, 0);
    EXPECT_EQ(read_file(dir / "briefing.txt"), read_file(examples / "briefing.txt"));
    ASSERT_EQ(run(enbrief().path, {"briefing.txt", "again.txb"}, dir).status, 0);
    EXPECT_EQ(read_file(dir / "again.txb"), read_file(examples / "briefing.txb"));
}

TEST_F(Conversion, EveryByteValueSurvivesBothProgramsExceptTheDocumentedThree)
{
    // A CR LF text of every byte value but CR, LF and 0x8F comes back whole.
    bytes text;
    for (int v = 0; v < 256; ++v) {
        if (v != '\r' && v != '\n' && v != 0x8F) {
            text += static_cast<char>(v);
        }
        if (v % 40 == 39) {
            text += "\r\n";
        }
    }
    write_file(dir / "all.txt", text);
    ASSERT_EQ(run(enbrief().path, {"all.txt", "all.txb"}, dir).status, 0);
    ASSERT_EQ(run(unbrief().path, {"all.txb", "back.txt"}, dir).status, 0);
    EXPECT_EQ(read_file(dir / "back.txt"), text);
}

TEST_F(Conversion, LargeTextRoundTripsThroughBothPrograms)
{
    // Long enough for many blocks, with lines of every length up to 200.
    bytes text;
    for (unsigned i = 0; text.size() < 3'000'000; ++i) {
        text.append(i % 201, static_cast<char>('!' + i % 90));
        text += "\r\n";
    }
    write_file(dir / "big.txt", text);
    ASSERT_EQ(run(enbrief().path, {"big.txt", "big.txb"}, dir).status, 0);
    const auto crs = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r'));
    EXPECT_EQ(read_file(dir / "big.txb").size(), text.size() - crs);
    ASSERT_EQ(run(unbrief().path, {"big.txb", "back.txt"}, dir).status, 0);
    EXPECT_TRUE(read_file(dir / "back.txt") == text);
}

TEST_F(LinuxConversion, ReadThatFailsPartWayIsReportedAndKeepsWhatWasRead)
{
    // A terminal whose other side hangs up: the program reads what was
    // typed, then its next read fails.
    for (const program& p : {unbrief(), enbrief()}) {
        fs::remove(dir / "out");
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const std::string name = ptsname(master);
        const int slave = open(name.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        termios raw{};
        ASSERT_EQ(tcgetattr(slave, &raw), 0);
        cfmakeraw(&raw);
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
        close(slave);

        // The feeder types the sample, waits until the program has opened
        // its output (its next step is reading), then hangs up. It holds
        // the only other end: a process of its own, started like the
        // programs, as some emulators start no other kind.
        write_file(dir / "typed", p.in);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, master, 3);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        std::string script = "cat typed >&3 && for i in $(seq 3000); do [ -e out ] && break; "
                             "sleep 0.01; done; sleep 0.2";
        std::vector<char*> feeder_argv{const_cast<char*>("sh"), const_cast<char*>("-c"),
                                       script.data(), nullptr};
        pid_t feeder = 0;
        ASSERT_EQ(posix_spawnp(&feeder, "sh", &actions, nullptr, feeder_argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(master);
        const result r = run(p.path, {name, "out"}, dir);
        waitpid(feeder, nullptr, 0);
        fs::remove(dir / "typed");
        EXPECT_EQ(r.status, 3) << p.name;
        EXPECT_EQ(r.out, p.cant_read_input + " (" + name + ")\n");
        EXPECT_EQ(read_file(dir / "out"), p.out) << p.name << ": what was read is converted";
    }
}

// ---- Whole runs ---------------------------------------------------------------

class Files : public Folder {};
class LinuxFiles : public Files {
    [[nodiscard]] bool needs_linux() const override { return true; }
};

TEST_F(Files, UsageCreatesNothing)
{
    for (const program& p : {unbrief(), enbrief()}) {
        EXPECT_EQ(run(p.path, {}, dir).status, 1);
        EXPECT_EQ(run(p.path, {"a", "b", "c"}, dir).status, 1);
    }
    EXPECT_TRUE(listing().empty());
}

TEST_F(LinuxFiles, OutputToAPipeWhoseReaderHasGoneEndsPromptly)
{
    write_file(dir / "big", bytes(std::size_t{8} << 20, 'x'));
    for (const program& p : {unbrief(), enbrief()}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        close(fds[0]); // the reader is gone before the first write
        const result r = run(p.path, {"big", "/dev/stdout"}, dir, fds[1]);
        close(fds[1]);
        // Ended by SIGPIPE, as a pipeline expects, or by the write error.
        EXPECT_TRUE(r.status == 128 + SIGPIPE || r.status == 3) << p.name << " " << r.status;
    }
}

TEST_F(LinuxFiles, FailedClosesAreReported)
{
#ifndef TXB_FAIL_CLOSE_LIB
    GTEST_SKIP() << "needs LD_PRELOAD";
#else
    if (!setting("TXB_LAUNCHER", "").empty()) {
        GTEST_SKIP() << "needs LD_PRELOAD into the programs themselves";
    }
    // A close of the output that fails loses data: status 3 and the
    // message. A close of the input that fails loses nothing: status 255
    // and no message.
    const std::string asan = setting("ASAN_OPTIONS", "");
    setenv("LD_PRELOAD", TXB_FAIL_CLOSE_LIB, 1);
    setenv("ASAN_OPTIONS", (asan + ":verify_asan_link_order=0").c_str(), 1);
    for (const program& p : {unbrief(), enbrief()}) {
        write_file(dir / "in", p.in);
        setenv("TXB_FAIL_CLOSE", "out", 1);
        const result out = run(p.path, {"in", "out"}, dir);
        EXPECT_EQ(out.status, 3) << p.name;
        EXPECT_EQ(out.out, "Can't write file (out)\n");
        EXPECT_EQ(out.err, "");
        setenv("TXB_FAIL_CLOSE", "in", 1);
        const result in = run(p.path, {"in", "out"}, dir);
        EXPECT_EQ(in.status, 255) << p.name;
        EXPECT_EQ(in.out, "");
        EXPECT_EQ(in.err, "");
        EXPECT_EQ(read_file(dir / "out"), p.out) << p.name << ": the output is whole";
    }
    unsetenv("TXB_FAIL_CLOSE");
    unsetenv("LD_PRELOAD");
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
#endif
}

// Disk space beyond the end of the output's bytes, allocated to it.
std::uint64_t spare_space(const fs::path& p)
{
    struct stat st {};
    if (stat(p.c_str(), &st) != 0) {
        return 0;
    }
    const auto allocated = static_cast<std::uint64_t>(st.st_blocks) * 512;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    return allocated > size ? allocated - size : 0;
}

TEST_F(Files, OutputKeepsNoSpareDiskSpace)
{
    // A third of the text is CRs, so the TXB file is a third smaller than
    // the space its input would take.
    bytes text;
    while (text.size() < 3'000'000) {
        text += "x\r\n";
    }
    write_file(dir / "in.txt", text);
    ASSERT_EQ(run(enbrief().path, {"in.txt", "out.txb"}, dir).status, 0);
    EXPECT_EQ(fs::file_size(dir / "out.txb"), 2'000'000U);
    EXPECT_LE(spare_space(dir / "out.txb"), std::uint64_t{65536})
        << "disk space stays allocated past the end of the output";
}

TEST_F(LinuxFiles, ConversionStoppedPartWayKeepsLittleSpareDiskSpace)
{
    // A large sparse input (zero bytes, which both programs convert like
    // any other), and a run stopped after its first writes: by SIGKILL,
    // which nothing can catch, and by the file size limit (SIGXFSZ). What
    // was set aside past the end of the writes stays allocated; it must be
    // no more than a few MiB, whatever the input's size.
    constexpr std::uint64_t size = std::uint64_t{512} << 20;
    constexpr std::uint64_t few_mib = std::uint64_t{8} << 20;
    {
        const int fd = open((dir / "in").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        close(fd);
    }
    // The limit in 512-byte blocks, as sh's ulimit counts them: 16 MiB.
    const std::vector<std::string> limited{"sh", "-c", "ulimit -f 32768 && exec \"$@\"", "sh"};
    for (const program& p : {unbrief(), enbrief()}) {
        for (const int signal : {SIGKILL, SIGXFSZ}) {
            fs::remove(dir / "out");
            const started s = start(p.path, {"in", "out"}, dir, -1,
                                    signal == SIGXFSZ ? limited : std::vector<std::string>{});
            ASSERT_GT(s.pid, 0);
            if (signal == SIGKILL) {
                // Once its first writes are out.
                struct stat st {};
                for (int i = 0; i < 60'000 &&
                                (stat((dir / "out").c_str(), &st) != 0 || st.st_size < (1 << 20));
                     ++i) {
                    usleep(1000);
                }
                kill(s.pid, SIGKILL);
            }
            const result r = finish(s);
            EXPECT_EQ(r.status, 128 + signal) << p.name << ": stopped part-way";
            EXPECT_LT(fs::file_size(dir / "out"), size) << p.name;
            EXPECT_LE(spare_space(dir / "out"), few_mib)
                << p.name << ", signal " << signal << ": disk space left allocated";
        }
    }
}

// ---- Messages never land in the data ------------------------------------------
//
// When standard output is the output or the input file itself, a message
// there would become part of the data: it goes to standard error instead.

struct routing_case {
    std::string name;
    program prog;
    // What standard output is.
    enum kind { pipe_read_here, input_appended, dev_full, output_truncated } stdout_is;
    std::vector<std::string> args; // "in" holds the program's sample input
    int status;
    std::string err;
    bool linux_only = false;
};

std::vector<routing_case> routing_cases_for(const program& p)
{
    const std::string n = p.name;
    const std::string missing = p.cant_open_input + " (missing.x)\n";
    // clang-format off
    return {
        // UNBRIEF missing.txb /dev/stdout | ENBRIEF /dev/stdin result.txb
        {n + "_PipeThatIsTheOutput", p, routing_case::pipe_read_here, {"missing.x", "/dev/stdout"},
         2, missing, true},
        // UNBRIEF in.txb /dev/stdout >> in.txb
        {n + "_OutputNamedByStandardOutputThatIsTheInput", p, routing_case::input_appended,
         {"in", "/dev/stdout"}, 2, "Input and output are the same file (/dev/stdout)\n", true},
        // UNBRIEF in.txb missing/dir/out.txt >> in.txb
        {n + "_StandardOutputThatIsTheInput", p, routing_case::input_appended,
         {"in", "nowhere/out"}, 2, "Can't open file (nowhere/out)\n"},
        // UNBRIEF in.txb /dev/stdout > /dev/full
        {n + "_FailedWriteToStandardOutput", p, routing_case::dev_full, {"in", "/dev/stdout"}, 3,
         "Can't write file (/dev/stdout)\n", true},
        // UNBRIEF missing.txb out.txt > out.txt
        {n + "_StandardOutputRedirectedToTheOutput", p, routing_case::output_truncated,
         {"missing.x", "out"}, 2, missing},
    };
    // clang-format on
}

void PrintTo(const routing_case& c, std::ostream* os)
{
    *os << c.name;
}

class MessageRouting : public Folder, public testing::WithParamInterface<routing_case> {
    [[nodiscard]] bool needs_linux() const override { return GetParam().linux_only; }
};

bytes drain(int fd)
{
    bytes got;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

TEST_P(MessageRouting, MessageGoesToStandardErrorAndNotIntoTheData)
{
    const routing_case& c = GetParam();
    write_file(dir / "in", c.prog.in);
    write_file(dir / "out", "");
    int fds[2] = {-1, -1};
    switch (c.stdout_is) {
    case routing_case::pipe_read_here: ASSERT_EQ(pipe(fds), 0); break;
    case routing_case::input_appended:
        fds[1] = open((dir / "in").c_str(), O_WRONLY | O_APPEND);
        break;
    case routing_case::dev_full: fds[1] = open("/dev/full", O_WRONLY); break;
    case routing_case::output_truncated:
        fds[1] = open((dir / "out").c_str(), O_WRONLY | O_TRUNC);
        break;
    }
    ASSERT_GE(fds[1], 0);
    const result r = run(c.prog.path, c.args, dir, fds[1]);
    close(fds[1]);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (c.stdout_is == routing_case::pipe_read_here) {
        EXPECT_EQ(drain(fds[0]), "") << "nothing reaches the pipe";
        close(fds[0]);
    }
    EXPECT_EQ(read_file(dir / "in"), c.prog.in) << "the input keeps every byte";
    if (c.stdout_is == routing_case::output_truncated) {
        EXPECT_EQ(read_file(dir / "out"), "") << "the output holds no message";
    }
}

INSTANTIATE_TEST_SUITE_P(Both, MessageRouting, testing::ValuesIn(for_both(routing_cases_for)),
                         [](const testing::TestParamInfo<routing_case>& p) {
                             return p.param.name;
                         });

// Runs only from the test labelled "large": it writes 8 GiB.
TEST_F(Conversion, LargeFileBeyond4GiBConvertsExactly)
{
    constexpr std::uint64_t edge = std::uint64_t{1} << 32;
    constexpr std::uint64_t size = edge + (std::uint64_t{1} << 20);
    struct statvfs fs_info {};
    if (statvfs(dir.c_str(), &fs_info) == 0 &&
        static_cast<std::uint64_t>(fs_info.f_bavail) * fs_info.f_frsize < 3 * size) {
        GTEST_SKIP() << "needs 12 GiB free in " << dir;
    }
    // A sparse TXB file: zero bytes (text 0xA7), a marker across 2^32 and a
    // final line break.
    const std::string marker = "\xfb\xb3\x0a\xb7\x32"; // "Hi" LF "yo"
    {
        const int fd = open((dir / "big.txb").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        ASSERT_EQ(pwrite(fd, marker.data(), marker.size(), static_cast<off_t>(edge - 2)),
                  static_cast<ssize_t>(marker.size()));
        ASSERT_EQ(pwrite(fd, "\n", 1, static_cast<off_t>(size - 1)), 1);
        close(fd);
    }
    ASSERT_EQ(run(unbrief().path, {"big.txb", "big.txt"}, dir).status, 0);
    ASSERT_EQ(fs::file_size(dir / "big.txt"), size + 2); // two LFs became CR LF

    const auto at = [&](const char* name, std::uint64_t offset, std::size_t n) {
        std::string b(n, '\0');
        const int fd = open((dir / name).c_str(), O_RDONLY);
        EXPECT_EQ(pread(fd, b.data(), n, static_cast<off_t>(offset)), static_cast<ssize_t>(n));
        close(fd);
        return b;
    };
    EXPECT_EQ(at("big.txt", edge - 4, 10), "\xa7\xa7Hi\r\nyo\xa7\xa7");
    EXPECT_EQ(at("big.txt", 0, 2), "\xa7\xa7");
    EXPECT_EQ(at("big.txt", size - 1, 3), "\xa7\r\n");

    ASSERT_EQ(run(enbrief().path, {"big.txt", "again.txb"}, dir).status, 0);
    ASSERT_EQ(fs::file_size(dir / "again.txb"), size);
    // The round trip gives back every byte.
    const int a = open((dir / "big.txb").c_str(), O_RDONLY);
    const int b = open((dir / "again.txb").c_str(), O_RDONLY);
    std::vector<char> x(std::size_t{1} << 22);
    std::vector<char> y(x.size());
    for (std::uint64_t done = 0; done < size;) {
        const ssize_t n = read(a, x.data(), x.size());
        ASSERT_GT(n, 0);
        ASSERT_EQ(read(b, y.data(), static_cast<std::size_t>(n)), n);
        ASSERT_EQ(std::memcmp(x.data(), y.data(), static_cast<std::size_t>(n)), 0)
            << "differs near offset " << done;
        done += static_cast<std::uint64_t>(n);
    }
    close(a);
    close(b);
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const bool probe_kernel =
        argc > 1 && std::string_view(argv[1]) == "--skip-unless-kernel-supported";
    if (!probe_kernel) {
        return RUN_ALL_TESTS();
    }
    // A test build of the programs that forces a kernel this processor
    // lacks ends at once with status 77: then there is nothing to test here.
    std::string tmpl = (fs::temp_directory_path() / "txbtools-probe-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
        return 1;
    }
    const int probe = run(unbrief().path, {}, tmpl).status;
    fs::remove_all(tmpl);
    if (probe == 77) {
        std::printf("%s: its kernel is not supported here\n", unbrief().path.c_str());
        return 77;
    }
    return RUN_ALL_TESTS();
}
