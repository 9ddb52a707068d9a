// Opening an archive and reading its index; finding entries by name; what
// is said of a damaged archive or one of another kind.
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "txbhog.hpp"

namespace txbhog {

namespace {

// Messages are the program's only channel besides the exit status: should
// writing one fail too, nothing is left to tell, and the status still does.
void print(const char* text) noexcept
{
    (void)std::fputs(text, stderr);
}

bool read_archive(void* file, std::uint64_t offset, unsigned char* to, std::size_t count) noexcept
{
    return txb_cli::read_at(static_cast<std::FILE*>(file), offset, to, count);
}

// An entry's name for a message, with any byte that a terminal would take
// as a command shown as \xNN.
void print_entry_name(const hog_entry& e) noexcept
{
    for (const char ch : e.name()) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            (void)std::fprintf(stderr, "\\x%02X", c);
        } else {
            (void)std::fputc(c, stderr);
        }
    }
}

// How many entries are called `name`.
std::size_t count_named(const archive& a, std::string_view name) noexcept
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.count; ++i) {
        if (hog_same_name(a.entries[i].name(), name)) {
            ++n;
        }
    }
    return n;
}

} // namespace

void say(const char* words, const char* name) noexcept
{
    print(words);
    print(" (");
    txb_cli::print_name(stderr, name);
    print(")\n");
}

void say_number(const char* before, std::uint64_t n, const char* after, const char* name) noexcept
{
    (void)std::fprintf(stderr, "%s%" PRIu64, before, n);
    say(after, name);
}

int open_archive(archive& a, const char* name) noexcept
{
    a = {};
    a.name = name;
    a.file = txb_cli::open_input(name);
    if (a.file.stream == nullptr || !a.file.regular) {
        if (a.file.stream != nullptr) {
            (void)std::fclose(a.file.stream);
        }
        a.file = {};
        say("Can't open archive", name);
        return status_cannot_open;
    }
    // Headers are read one at a time and data in large blocks: a stdio
    // buffer would only add a copy.
    (void)std::setvbuf(a.file.stream, nullptr, _IONBF, 0);
    a.reader = {read_archive, a.file.stream, a.file.size, nullptr};
    hog_walk walk = hog_begin(a.reader);
    std::size_t room = 0;
    hog_entry e;
    while (hog_next(walk, e)) {
        if (a.count == room) {
            room = room == 0 ? 64 : 2 * room;
            void* more = std::realloc(a.entries, room * sizeof(hog_entry));
            if (more == nullptr) {
                say("Not enough memory to read archive", name);
                return status_io_failed;
            }
            a.entries = static_cast<hog_entry*>(more);
        }
        a.entries[a.count++] = e;
    }
    a.status = walk.status;
    a.damaged = e;
    if (a.status == hog_status::ok || hog_damaged(a.status)) {
        return status_ok;
    }
    report_damage(a);
    return a.status == hog_status::read_failed ? status_io_failed : status_damaged;
}

void close_archive(archive& a) noexcept
{
    if (a.file.stream != nullptr) {
        (void)std::fclose(a.file.stream); // only read
    }
    std::free(a.entries);
    a = {};
}

void report_damage(const archive& a) noexcept
{
    switch (a.status) {
    case hog_status::ok: return;
    case hog_status::not_hog: say("Not a HOG archive", a.name); return;
    case hog_status::movie_library:
        say("A Descent 2 movie library (DMVL), not a HOG archive", a.name);
        return;
    case hog_status::hog2: say("A Descent 3 archive (HOG2), not a HOG archive", a.name); return;
    case hog_status::read_failed:
    case hog_status::write_failed: say("Can't read archive", a.name); return;
    default: break;
    }
    (void)std::fprintf(stderr, "Archive damaged at byte %" PRIu64, a.damaged.offset);
    const bool named = a.status == hog_status::size_past_end || a.status == hog_status::bad_name;
    if (named) {
        print(", entry \"");
        print_entry_name(a.damaged);
        print("\"");
    }
    switch (a.status) {
    case hog_status::header_cut_short: print(": the file ends inside an entry's header"); break;
    case hog_status::size_past_end:
        (void)std::fprintf(stderr, ": its size, %" PRIu32 " bytes, runs past the end of the file",
                           a.damaged.size);
        break;
    case hog_status::name_without_nul: print(": an entry's name field holds no NUL"); break;
    default: print(": the name holds a control character or a path separator"); break;
    }
    say("", a.name);
}

std::size_t find_entry(const archive& a, const char* name) noexcept
{
    std::size_t first = a.count;
    for (std::size_t i = 0; i < a.count && first == a.count; ++i) {
        if (hog_same_name(a.entries[i].name(), name)) {
            first = i;
        }
    }
    if (first < a.count && count_named(a, name) > 1) {
        say_number("The archive holds this name more than once; the first of them, entry ",
                   first + 1, ", is used", name);
    }
    return first;
}

} // namespace txbhog
