// check: mission files against their archives, each finding on a line of
// its own, "MISSION:LINE: what is wrong", and for a mission with no problem
// one line on standard output saying what was checked.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <txb/mission.hpp>
#include <txb/mission_words.hpp>

#include "txbhog.hpp"

namespace txbhog {

namespace {

// Far beyond any mission file: a larger file is something else.
constexpr std::uint64_t longest_mission = std::uint64_t{1} << 20;

// Shared by check_mission and its callback `report`, which reads the names and the game from it
// and sets `problem`, on which the exit status later depends.
struct context {
    const char* mission = nullptr;
    const char* archive = nullptr;
    mission_game game = mission_game::descent1;
    bool problem = false;
};

void show(void* /*context*/, std::string_view piece) noexcept
{
    print_shown(piece);
}

void report(void* to, const mission_finding& f) noexcept
{
    auto& c = *static_cast<context*>(to);
    c.problem = c.problem || mission_is_problem(f.kind);
    print_shown(c.mission);
    if (f.line != 0) {
        (void)std::fprintf(messages(), ":%zu", f.line);
    }
    txb_cli::print(messages(), mission_is_problem(f.kind) ? ": " : ": warning: ");
    mission_words(f, c.game, c.archive, show, nullptr);
    txb_cli::print(messages(), "\n");
}

// The name in `folder` equal to `name` whatever the case, as the game
// finds it, into `found`.
struct finding {
    std::string_view name;
    // Empty until `note` finds a match, which is how check_mission tells that there was none.
    char found[4096] = {};
};

bool note(void* context, const char* entry, bool regular) noexcept
{
    auto& f = *static_cast<finding*>(context);
    // The length test leaves room for the NUL that is copied along; an entry with a longer name is
    // passed over.
    if (regular && hog_same_name(entry, f.name) && std::strlen(entry) < sizeof f.found) {
        std::memcpy(f.found, entry, std::strlen(entry) + 1);
        return false;
    }
    return true;
}

} // namespace

int check_mission(const char* name, bool say_clean) noexcept
{
    context c;
    c.mission = name;
    if (!mission_game_of(name, c.game)) {
        say("Not a mission file: its name ends neither in .msn (Descent 1) nor in .mn2 "
            "(Descent 2)",
            name);
        return status_usage;
    }
    // A FIFO, a socket or a device is refused before it is opened, which
    // would wait on a FIFO's writer.
    if (const txb_cli::input_file seen = txb_cli::look_up(name);
        seen.identified && !seen.regular && txb_cli::kind_of(name) != txb_cli::name_kind::folder) {
        say_not_a("a mission file", txb_cli::special_kind(name), name);
        return status_cannot_open;
    }
    txb_cli::input_file in = txb_cli::open_input(name);
    if (in.stream == nullptr) {
        say_why("Can't open mission file", name, txb_cli::last_error());
        return status_cannot_open;
    }
    if (!in.regular || in.size > longest_mission) {
        if (in.regular) {
            say("Too large to be a mission file", name);
        } else {
            say_not_a("a mission file", txb_cli::special_kind(name), name);
        }
        (void)std::fclose(in.stream); // only read
        return status_cannot_open;
    }
    const auto size = static_cast<std::size_t>(in.size);
    auto* text = static_cast<unsigned char*>(std::malloc(size + 1));
    const bool read = text != nullptr && std::fread(text, 1, size, in.stream) == size;
    const int code = txb_cli::last_error();
    (void)std::fclose(in.stream); // only read
    if (!read) {
        say_why("Can't read mission file", name, code);
        std::free(text);
        return status_io_failed;
    }
    const std::span<const unsigned char> bytes(text, size);

    // The archive: as `hog =` names it, or the mission's own name .hog,
    // beside it, in either case.
    const std::size_t n = std::strlen(name);
    const char* base = name;
    for (const char* p = name; *p != '\0'; ++p) {
        base = *p == '/' || (!txb_cli::names_keep_case() && *p == '\\') ? p + 1 : base;
    }
    const auto folder = static_cast<std::size_t>(base - name);
    const mission_archive named = mission_archive_of(bytes);
    char wanted[4096];
    char folder_name[4096];
    char path[8192];
    const std::size_t wanted_length = named.name.empty() ? n - folder - 4 + 4 : named.name.size();
    if (wanted_length >= sizeof wanted || folder >= sizeof folder_name ||
        folder + wanted_length >= sizeof path) {
        say("Too long a name for the archive of mission file", name);
        std::free(text);
        return status_cannot_open;
    }
    if (!named.name.empty()) {
        std::memcpy(wanted, named.name.data(), named.name.size());
    } else {
        std::memcpy(wanted, base, n - folder - 4);
        std::memcpy(wanted + n - folder - 4, ".hog", 4);
    }
    wanted[wanted_length] = '\0';
    finding f;
    f.name = {wanted, wanted_length};
    (void)std::snprintf(folder_name, sizeof folder_name, "%.*s",
                        static_cast<int>(folder == 0 ? 1 : folder), folder == 0 ? "." : name);
    (void)txb_cli::each_in_folder(folder_name, note, &f);
    const char* found = f.found[0] != '\0' ? f.found : wanted;
    if (folder + std::strlen(found) >= sizeof path) {
        say("Too long a name for the archive of mission file", name);
        std::free(text);
        return status_cannot_open;
    }
    (void)std::snprintf(path, sizeof path, "%.*s%s", static_cast<int>(folder), name, found);
    c.archive = path;

    if (named.line != 0 && !txb_cli::look_up(path).identified) {
        // The line that names it, where the archive it names is not there.
        print_shown(name);
        (void)std::fprintf(messages(), ":%zu: ", named.line);
    }
    archive a;
    int s = open_archive(a, path, txb_cli::lock_kind::shared);
    if (s == status_ok) {
        // Each entry's name and first bytes, read while the archive is
        // locked: enough to tell a level, and no more.
        auto* entries =
            static_cast<mission_entry*>(std::calloc(a.count + 1, sizeof(mission_entry)));
        auto* heads = static_cast<unsigned char*>(std::malloc((a.count + 1) * mission_level_head));
        bool read_heads = entries != nullptr && heads != nullptr;
        for (std::size_t i = 0; read_heads && i < a.count; ++i) {
            const hog_entry& e = a.entries[i];
            const std::size_t head = e.size < mission_level_head ? e.size : mission_level_head;
            unsigned char* to = heads + i * mission_level_head;
            read_heads = head == 0 ||
                         txb_cli::read_at(a.file.stream, e.data_offset(), to, head, a.source.why);
            entries[i] = {e.name(), {to, head}, e.size};
        }
        // What is said on standard output would land in the archive.
        const bool into_archive = txb_cli::stdout_is_data(a.file, a.name);
        let_go(a); // the findings may wait on a pipe

        if (entries == nullptr || heads == nullptr) {
            say("Not enough memory to check mission file", name);
            s = status_io_failed;
        } else if (!read_heads) {
            say_cannot_read("Can't read archive", path, a.source.why);
            s = status_io_failed;
        } else {
            const mission_summary seen =
                mission_check(bytes, c.game, {entries, a.count}, report, &c);
            char before[8200];
            (void)std::snprintf(before, sizeof before, "%s: ", path);
            warn_of_names(a.entries, a.count, path, before);
            s = c.problem ? status_findings : status_ok;
            if (!c.problem && say_clean && a.status == hog_status::ok && !into_archive) {
                // "m.msn: 5 levels and 1 secret level, all in m.hog"
                txb_cli::print_name(stdout, name);
                (void)std::printf(
                    ": %llu level%s and %llu secret level%s, all in ",
                    static_cast<unsigned long long>(seen.levels), seen.levels == 1 ? "" : "s",
                    static_cast<unsigned long long>(seen.secrets), seen.secrets == 1 ? "" : "s");
                txb_cli::print_name(stdout, path);
                (void)std::printf("\n");
                if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
                    say_why("Can't write to standard output what was checked of mission file", name,
                            txb_cli::last_error());
                    s = status_io_failed;
                }
            }
        }
        std::free(entries);
        std::free(heads);
        if (a.status != hog_status::ok) {
            report_damage(a);
            s = status_damaged;
        }
    }
    close_archive(a);
    std::free(text);
    return s;
}

int check(char** args, int count) noexcept
{
    // Each mission on its own; the status the highest of theirs.
    int worst = status_ok;
    for (int i = 0; i < count; ++i) {
        const int s = check_mission(args[i], true);
        worst = s > worst ? s : worst;
    }
    return worst;
}

} // namespace txbhog
