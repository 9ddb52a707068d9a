// check: a mission file against its archive, each finding on a line of its
// own, "MISSION:LINE: what is wrong".
#include <cstdlib>
#include <cstring>

#include <txb/mission.hpp>
#include <txb/mission_words.hpp>

#include "txbhog.hpp"

namespace txbhog {

namespace {

// Far beyond any mission file: a larger file is something else.
constexpr std::uint64_t longest_mission = std::uint64_t{1} << 20;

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
    char found[4096] = {};
};

bool note(void* context, const char* entry, bool regular) noexcept
{
    auto& f = *static_cast<finding*>(context);
    if (regular && hog_same_name(entry, f.name) && std::strlen(entry) < sizeof f.found) {
        std::memcpy(f.found, entry, std::strlen(entry) + 1);
        return false;
    }
    return true;
}

} // namespace

int check_mission(const char* name) noexcept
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
        say("Not a file", name);
        return status_cannot_open;
    }
    txb_cli::input_file in = txb_cli::open_input(name);
    if (in.stream == nullptr) {
        say_why("Can't open mission file", name, txb_cli::last_error());
        return status_cannot_open;
    }
    if (!in.regular || in.size > longest_mission) {
        say(in.regular ? "Too large to be a mission file" : "Not a file", name);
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
    int w = 0;
    if (!named.name.empty()) {
        w = std::snprintf(wanted, sizeof wanted, "%.*s", static_cast<int>(named.name.size()),
                          named.name.data());
    } else {
        w = std::snprintf(wanted, sizeof wanted, "%.*s.hog", static_cast<int>(n - folder - 4),
                          base);
    }
    finding f;
    f.name = {wanted, w > 0 ? static_cast<std::size_t>(w) : 0};
    char folder_name[4096];
    (void)std::snprintf(folder_name, sizeof folder_name, "%.*s",
                        static_cast<int>(folder == 0 ? 1 : folder), folder == 0 ? "." : name);
    (void)txb_cli::each_in_folder(folder_name, note, &f);
    char path[8192];
    (void)std::snprintf(path, sizeof path, "%.*s%s", static_cast<int>(folder), name,
                        f.found[0] != '\0' ? f.found : wanted);
    c.archive = path;

    archive a;
    int s = open_archive(a, path, txb_cli::lock_kind::shared);
    if (s == status_ok) {
        let_go(a); // the findings may wait on a pipe

        auto* names =
            static_cast<std::string_view*>(std::calloc(a.count + 1, sizeof(std::string_view)));
        if (names == nullptr) {
            say("Not enough memory to check mission file", name);
            s = status_io_failed;
        } else {
            for (std::size_t i = 0; i < a.count; ++i) {
                names[i] = a.entries[i].name();
            }
            mission_check(bytes, c.game, {names, a.count}, report, &c);
            char before[8200];
            (void)std::snprintf(before, sizeof before, "%s: ", path);
            warn_of_names(a.entries, a.count, path, before);
            s = c.problem ? status_usage : status_ok;
        }
        std::free(names);
        if (a.status != hog_status::ok) {
            report_damage(a);
            s = status_damaged;
        }
    }
    close_archive(a);
    std::free(text);
    return s;
}

int check(char** args) noexcept
{
    return check_mission(args[0]);
}

} // namespace txbhog
