// Starting the programs as a user starts them, for the program tests: in a
// folder of their own, with standard output and standard error captured,
// under the launcher the settings name.
//
// Settings, from the environment:
//   TXB_LAUNCHER  a command to start the programs with, such as wine64
//   TXB_WINDOWS   set to 1 for Windows builds: skips the cases that need
//                 POSIX devices and folds CR LF in what the programs print
#ifndef TXB_PROGRAM_HARNESS_HPP
#define TXB_PROGRAM_HARNESS_HPP

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace txb_harness {

namespace fs = std::filesystem;

using bytes = std::string; // file contents, any byte values

inline std::string setting(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? v : fallback;
}

inline bool windows_target()
{
    return setting("TXB_WINDOWS", "0") == "1";
}

struct result {
    int status = -1;
    std::string out;
    std::string err;
};

inline bytes read_file(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void write_file(const fs::path& p, const bytes& data)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline std::string fold_crlf(std::string s)
{
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) {
            r += s[i];
        }
    }
    return r;
}

// A program started in the background, to be waited for with `finish`.
struct started {
    pid_t pid = 0; // 0 when it could not be started
    fs::path out_file;
    fs::path err_file;
};

// Starts `wrapper... program args...` in folder `cwd`, standard input from
// /dev/null, the launcher (if any) before the program. Standard output is
// captured, or goes to `out_fd` when one is given.
inline started start(const std::string& program, const std::vector<std::string>& args,
                     const fs::path& cwd, int out_fd = -1,
                     const std::vector<std::string>& wrapper = {})
{
    std::vector<std::string> argv = wrapper;
    std::istringstream launcher(setting("TXB_LAUNCHER", ""));
    for (std::string word; launcher >> word;) {
        argv.push_back(word);
    }
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    cargv.reserve(argv.size() + 1);
    for (auto& a : argv) {
        cargv.push_back(a.data());
    }
    cargv.push_back(nullptr);

    started s;
    s.out_file = cwd.parent_path() / (cwd.filename().string() + ".out");
    s.err_file = cwd.parent_path() / (cwd.filename().string() + ".err");
    // Started with posix_spawn rather than fork and exec: under some
    // emulators (qemu-user for 32-bit x86) a forked child never reaches
    // its exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, s.out_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawn_file_actions_addopen(&actions, 2, s.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    if (posix_spawnp(&s.pid, cargv[0], &actions, nullptr, cargv.data(), environ) != 0) {
        s.pid = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    return s;
}

// Waits for a started program: its exit status (128 + the signal's number
// when a signal ended it; 127 when it could not be started) and what it
// printed. A run that takes longer than a minute is killed and reported as
// status -2.
inline result finish(const started& s)
{
    result r;
    r.status = 127;
    int wstatus = 0;
    for (int waited = 0; s.pid > 0; ++waited) {
        const pid_t done = waitpid(s.pid, &wstatus, WNOHANG);
        if (done == s.pid) {
            r.status = WIFEXITED(wstatus)     ? WEXITSTATUS(wstatus)
                       : WIFSIGNALED(wstatus) ? 128 + WTERMSIG(wstatus)
                                              : -1;
            break;
        }
        if (done < 0 || waited == 60'000) {
            kill(s.pid, SIGKILL);
            waitpid(s.pid, &wstatus, 0);
            r.status = -2;
            break;
        }
        usleep(1000);
    }
    r.out = read_file(s.out_file);
    r.err = read_file(s.err_file);
    fs::remove(s.out_file);
    fs::remove(s.err_file);
    if (windows_target()) {
        // Standard output and standard error are in text mode there.
        r.out = fold_crlf(r.out);
        r.err = fold_crlf(r.err);
    }
    return r;
}

inline result run(const std::string& program, const std::vector<std::string>& args,
                  const fs::path& cwd, int out_fd = -1)
{
    return finish(start(program, args, cwd, out_fd));
}

// A fresh folder for each test, removed afterwards. A test that needs what
// only Linux programs have (its devices, /proc, terminals, pipes as
// /dev/stdout, file size limits, preloaded libraries) says so through
// needs_linux(), and is skipped for Windows programs.
class Folder : public testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "txbtools-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        if (needs_linux() && windows_target()) {
            GTEST_SKIP() << "needs Linux programs";
        }
    }
    [[nodiscard]] virtual bool needs_linux() const { return false; }
    void TearDown() override
    {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    // Every file in the folder and its contents.
    [[nodiscard]] std::vector<std::pair<std::string, bytes>> listing() const
    {
        std::vector<std::pair<std::string, bytes>> l;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            l.emplace_back(fs::relative(e.path(), dir).string(), e.is_regular_file()
                                                                     ? read_file(e.path())
                                                                 : e.is_fifo() ? bytes("<fifo>")
                                                                               : bytes("<folder>"));
        }
        std::sort(l.begin(), l.end());
        return l;
    }
    fs::path dir;
};

// A Folder for tests of what only the Linux programs' own system calls do:
// skipped for Windows programs, and under a launcher (qemu-user), which
// stands between the program and the system.
class NativeLinuxFolder : public Folder {
protected:
    [[nodiscard]] bool needs_linux() const override { return true; }
    void SetUp() override
    {
        Folder::SetUp();
        if (!setting("TXB_LAUNCHER", "").empty()) {
            GTEST_SKIP() << "needs the program's own system calls";
        }
    }
};

} // namespace txb_harness

#endif // TXB_PROGRAM_HARNESS_HPP
