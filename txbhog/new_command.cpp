// new: an archive made from files and folders, each file streamed into it
// in its turn; a folder that `unpack` wrote gives back its archive.
#include <cstdlib>
#include <cstring>
#include <utility>

#include <txb/mission.hpp>
#include <txb/txb.hpp>

#include "replace.hpp"
#include "txbhog.hpp"

namespace txbhog {

namespace {

// A file that becomes an entry.
struct source {
    char* path = nullptr;       // from malloc, as opened and as said
    const char* file = nullptr; // its name within `path`
    unsigned char field[hog_name_field_size] = {};
    bool recorded = false;   // its name field comes from an unpacked list
    bool listed = false;     // the list names it, with its field or without
    bool named = false;      // `field` holds a name an entry can have
    bool plain_text = false; // its list line marks a TXB entry of plain text
    std::uint64_t size = 0;
    std::FILE* stream = nullptr; // open while it is read
    txb_cli::read_failure why;   // why reading it failed, if it did
};

// Owns the files gathered so far, in the order their entries will have. The first `count` of
// `room` slots are in use. Since `refused` is only ever set, gathering and checking go on after
// one offender and the user hears of the others in the same run.
struct sources {
    source* all = nullptr;
    std::size_t count = 0;
    std::size_t room = 0;
    bool refused = false; // an offender was said: nothing is made

    // Runs on each way out of `make`, which is why its early returns free nothing themselves. A
    // stream is still open here only where the writing stopped part way through that file.
    ~sources()
    {
        for (std::size_t i = 0; i < count; ++i) {
            if (all[i].stream != nullptr) {
                (void)std::fclose(all[i].stream); // only read
            }
            std::free(all[i].path);
        }
        std::free(all);
    }
};

// Returns a pointer into `path`, not a copy, so it lasts only as long as `path` does.
// "maps/one.txt" gives "one.txt", and a path ending in a separator gives an empty name. A
// backslash separates only where names don't keep case; elsewhere it is an ordinary character of a
// name.
const char* base_of(const char* path) noexcept
{
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || (!txb_cli::names_keep_case() && *p == '\\')) {
            base = p + 1;
        }
    }
    return base;
}

// Adds the file `path` (from malloc, taken over); false without memory.
source* add(sources& s, char* path) noexcept
{
    // Lets callers hand over the result of `path_in` or `malloc` unchecked: a failed allocation
    // there and one here both come back as null.
    if (path == nullptr) {
        return nullptr;
    }
    if (s.count == s.room) {
        // Room grows 64, 128, 256 and so on. Growing may move the array, so a `source*` from an
        // earlier call must not be used after the next one.
        const std::size_t room = s.room == 0 ? 64 : 2 * s.room;
        void* more =
            room > SIZE_MAX / sizeof(source) ? nullptr : std::realloc(s.all, room * sizeof(source));
        if (more == nullptr) {
            // The path was taken over, so it is freed on failure too and the caller must not free
            // it. The old array is untouched by a failed `realloc` and stays with `s` for the
            // destructor.
            std::free(path);
            return nullptr;
        }
        s.all = static_cast<source*>(more);
        s.room = room;
    }
    source& f = s.all[s.count++];
    // The slot comes from `realloc` and holds no set values yet; without this the destructor could
    // close a stray stream.
    f = {};
    f.path = path;
    // Points inside `path`, so it needs no freeing of its own.
    f.file = base_of(path);
    return &f;
}

// Names the entry after its file, where no list recorded its field.
void name_by_file(source& f) noexcept
{
    char bytes[hog_name_field_size];
    const std::size_t length = hog_typed_name(f.file, bytes, hog_max_name_length);
    // On failure nothing is said here: `field` stays zeroed and `named` false, and `all_fit`
    // reports the file later with the others.
    f.named = length != hog_no_name && hog_check_name({bytes, length}) == hog_name_check::ok;
    if (f.named) {
        hog_make_name_field({bytes, length}, f.field);
    }
}

// A folder's regular files, as each_in_folder gives them.
struct listing {
    char** names = nullptr;
    std::size_t* taken = nullptr; // the list's line that took the file, or 0
    std::size_t count = 0;
    std::size_t room = 0;
    bool full = false; // out of memory
    ~listing()
    {
        for (std::size_t i = 0; i < count; ++i) {
            std::free(names[i]);
        }
        std::free(names);
        std::free(taken);
    }
};

// Called for each name in the folder; returning false stops the walk. Folders and other things
// that aren't regular files are passed over, so subfolders are not entered, and the list file
// itself never becomes an entry. The name is copied, and `full` tells a stop for lack of memory
// from other failures.
bool note_file(void* context, const char* entry, bool regular) noexcept
{
    auto& l = *static_cast<listing*>(context);
    if (!regular || std::strcmp(entry, list_file_name) == 0) {
        return true;
    }
    if (l.count == l.room) {
        const std::size_t room = l.room == 0 ? 64 : 2 * l.room;
        void* more = std::realloc(static_cast<void*>(l.names), room * sizeof(char*));
        if (more == nullptr) {
            l.full = true;
            return false;
        }
        l.names = static_cast<char**>(more);
        l.room = room;
    }
    const std::size_t n = std::strlen(entry);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy == nullptr) {
        l.full = true;
        return false;
    }
    std::memcpy(copy, entry, n + 1);
    l.names[l.count++] = copy;
    return true;
}

// The list `unpack` wrote in `folder`, whole, from malloc; null where there
// is none (or it cannot be read: said, and `failed` set).
char* read_list(const char* folder, bool& failed) noexcept
{
    char* const path = path_in(folder, list_file_name);
    if (path == nullptr) {
        failed = true;
        say("Not enough memory to read the folder", folder);
        return nullptr;
    }
    txb_cli::input_file in = txb_cli::open_input(path);
    char* text = nullptr;
    if (in.stream != nullptr) {
        constexpr std::uint64_t longest = std::uint64_t{4} << 20; // far beyond any list
        // The size is compared as 64 bits before it is narrowed. A list of 4,194,304 bytes or more
        // gets no buffer and is reported as unreadable; an empty one still gets one byte, for the
        // terminator.
        const auto size = static_cast<std::size_t>(in.size < longest ? in.size : 0);
        text = in.size < longest ? static_cast<char*>(std::malloc(size + 1)) : nullptr;
        // A short count is a failure as well, so a list that shrank after it was opened is not
        // used in part.
        if (text == nullptr || std::fread(text, 1, size, in.stream) != size) {
            say_why("Can't read the list of entries", path, txb_cli::last_error());
            std::free(text);
            text = nullptr;
            failed = true;
        } else {
            // The terminator lets `add_folder` search the text with `strchr` and stop at its end.
            text[size] = '\0';
        }
        (void)std::fclose(in.stream); // only read
    } else if (txb_cli::kind_of(path) != txb_cli::name_kind::none) {
        say_why("Can't open the list of entries", path, txb_cli::last_error());
        failed = true;
    }
    std::free(path);
    return text;
}

std::string_view field_name(const list_line& entry) noexcept
{
    const void* nul = std::memchr(entry.field, 0, sizeof entry.field);
    return {reinterpret_cast<const char*>(entry.field),
            nul == nullptr
                ? sizeof entry.field
                : static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - entry.field)};
}

// Whether the line's tab is followed by nothing at all: an archive's empty
// name is written as its bytes, "\x00" at least.
bool written_empty(const list_line& entry) noexcept
{
    return entry.file[std::strlen(entry.file) + 1] == '\0';
}

// `a` and `b` the same but for case and blanks at their ends.
bool nearly_same(std::string_view a, std::string_view b) noexcept
{
    const auto trim = [](std::string_view v) {
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) {
            v.remove_suffix(1);
        }
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) {
            v.remove_prefix(1);
        }
        return v;
    };
    return hog_same_name(trim(a), trim(b));
}

// Takes the file that list line `number`, `entry`, names, in the list's
// order. Says a line that names no file of the folder (left out, or the
// file it nearly names), and refuses one naming a file an earlier line took.
bool take_listed(sources& s, listing& l, const char* folder, const list_line& entry,
                 std::size_t number, bool& failed) noexcept
{
    for (std::size_t i = 0; i < l.count; ++i) {
        if (std::strcmp(l.names[i], entry.file) != 0) {
            continue;
        }
        if (l.taken[i] != 0) {
            char words[96];
            (void)std::snprintf(words, sizeof words,
                                "The list's lines %zu and %zu name the same file", l.taken[i],
                                number);
            say(words, entry.file);
            return false;
        }
        l.taken[i] = number;
        source* f = add(s, path_in(folder, entry.file));
        if (f == nullptr) {
            failed = true;
            return true;
        }
        f->listed = true;
        f->plain_text = entry.plain_text;
        if (entry.has_field) {
            std::memcpy(f->field, entry.field, sizeof f->field);
            f->recorded = true;
            f->named = true;
        } else {
            name_by_file(*f);
        }
        return true;
    }
    const char* near = nullptr;
    for (std::size_t i = 0; i < l.count && near == nullptr; ++i) {
        near = l.taken[i] == 0 && nearly_same(l.names[i], entry.file) ? l.names[i] : nullptr;
    }
    if (near != nullptr) {
        (void)std::fprintf(messages(), "Warning: the list's line %zu names ", number);
        print_shown(entry.file);
        txb_cli::print(messages(), ", which the folder does not hold; it holds ");
        print_shown(near);
        txb_cli::print(messages(),
                       ", which goes at the end, named after its file: write its name in the "
                       "line as it is to keep its place (");
        print_shown(folder);
        txb_cli::print(messages(), ")\n");
    } else {
        (void)std::fprintf(messages(), "The list's line %zu names ", number);
        print_shown(entry.file);
        txb_cli::print(messages(),
                       ", which the folder does not hold: left out, as a removed file (");
        print_shown(folder);
        txb_cli::print(messages(), ")\n");
    }
    return true;
}

// Adds a folder's files: those its list records, in its order, then the
// others by name, whatever the case.
int add_folder(sources& s, const char* folder) noexcept
{
    listing l;
    if (!txb_cli::each_in_folder(folder, note_file, &l) || l.full) {
        if (l.full) {
            say("Not enough memory to read the folder", folder);
            return status_io_failed;
        }
        say_why("Can't read folder", folder, txb_cli::last_error());
        return status_cannot_open;
    }
    l.taken = static_cast<std::size_t*>(std::calloc(l.count + 1, sizeof(std::size_t)));
    bool failed = l.taken == nullptr;
    char* const recorded = failed ? nullptr : read_list(folder, failed);
    std::size_t number = 0;
    // A byte-order mark before the first line (a list saved by Notepad).
    char* first = recorded;
    if (first != nullptr && std::strncmp(first, "\xEF\xBB\xBF", 3) == 0) {
        first += 3;
    }
    for (char* line = first; line != nullptr && *line != '\0';) {
        char* const end = std::strchr(line, '\n');
        char* const next = end == nullptr ? nullptr : end + 1;
        if (end != nullptr) {
            *end = '\0';
        }
        ++number;
        list_line entry;
        if (line[0] == '#' || line[0] == '\0' || line[0] == '\r') {
            // the heading, or a line left blank
        } else if (!read_list_line(line, entry)) {
            say_number("The list's line ", number, " holds no name field as an entry's is", folder);
            s.refused = true;
        } else if (const std::string_view field = field_name(entry);
                   entry.has_field &&
                   (written_empty(entry) || hog_stored_name_fault(field) != field.size())) {
            say_number("The list's line ", number,
                       written_empty(entry)
                           ? " gives an empty name field, which no command could name (an "
                             "entry whose name is empty is written \\x00)"
                           : " gives a name field holding a control character or a path "
                             "separator, which no entry's name may hold",
                       folder);
            s.refused = true;
        } else if (!take_listed(s, l, folder, entry, number, failed)) {
            s.refused = true;
        }
        line = next;
    }
    std::free(recorded);
    // The files the list does not record, by name.
    for (std::size_t i = 1; i < l.count && !failed; ++i) {
        for (std::size_t k = i; k > 0 && hog_compare_names(l.names[k - 1], l.names[k]) > 0; --k) {
            std::swap(l.names[k - 1], l.names[k]);
            std::swap(l.taken[k - 1], l.taken[k]);
        }
    }
    for (std::size_t i = 0; i < l.count && !failed; ++i) {
        mission_game game{};
        if (l.taken[i] == 0 && mission_game_of(l.names[i], game)) {
            // The game reads it beside the archive; one the list names, the
            // archive held, and keeps.
            txb_cli::print(messages(), "Left out: a mission file belongs beside the archive, "
                                       "where the game reads it, not in it (");
            print_shown(folder);
            txb_cli::print(messages(), "/");
            print_shown(l.names[i]);
            txb_cli::print(messages(), ")\n");
        } else if (l.taken[i] == 0) {
            source* f = add(s, path_in(folder, l.names[i]));
            failed = f == nullptr;
            if (f != nullptr) {
                name_by_file(*f);
            }
        }
    }
    if (failed) {
        say("Not enough memory to read the folder", folder);
        return status_io_failed;
    }
    return status_ok;
}

// Supplies `hog_write` with one file's bytes. The file is opened at its first read and closed at
// its last, so files that are waiting or done hold no stream. A file of 100 bytes read as 64 at
// offset 0 and 36 at offset 64 closes after the second, since 64 + 36 equals `size`. The reason
// for a failure stays in `why`, where `make` looks for it.
bool read_one(void* context, std::uint64_t offset, unsigned char* to, std::size_t count) noexcept
{
    auto& f = *static_cast<source*>(context);
    if (f.stream == nullptr) {
        f.stream = txb_cli::open_input(f.path).stream;
        if (f.stream == nullptr) {
            f.why = {true, txb_cli::last_error(), false};
            return false;
        }
        (void)std::setvbuf(f.stream, nullptr, _IONBF, 0);
    }
    const bool ok = txb_cli::read_at(f.stream, offset, to, count, f.why);
    // This end test depends on `size` as `all_fit` set it. A failed read closes the file at once.
    if (!ok || offset + count == f.size) {
        (void)std::fclose(f.stream); // only read
        f.stream = nullptr;
    }
    return ok;
}

// A .txb or .ctb entry given a file of plain text, which the game would
// show scrambled, is refused, as put refuses it, unless the list marks it
// as the archive held it; false where it is refused, said.
bool refused_as_text(const source& f, std::string_view entry) noexcept
{
    static unsigned char sample[txb_holds_sample];
    char c_name[hog_name_field_size + 1] = {};
    std::memcpy(c_name, entry.data(), entry.size() < hog_name_field_size ? entry.size() : 0);
    if (!txb_is_txb_name(c_name) || f.size == 0) {
        return true;
    }
    txb_cli::input_file in = txb_cli::open_input(f.path);
    if (in.stream == nullptr) {
        return true; // said when it is read
    }
    const std::size_t n = std::fread(sample, 1, sizeof sample, in.stream);
    (void)std::fclose(in.stream); // only read
    const txb_form form = txb_what_holds({sample, n}, n == f.size, false).form;
    if (!plain_text_in_txb(entry, form)) {
        return true;
    }
    if (f.plain_text) {
        txb_cli::print(messages(), "Warning: the file holds plain text, kept in ");
        print_shown(entry);
        txb_cli::print(messages(), " as the archive held it, as its line of the list says (");
        print_shown(f.path);
        txb_cli::print(messages(), ")\n");
        return true;
    }
    txb_cli::print(messages(),
                   "The file holds plain text, which the game would show scrambled in ");
    print_shown(entry);
    txb_cli::print(messages(), "; encode it with txbhog encode, or give the entry a name ending in "
                               ".tex, which the game reads as it is (");
    print_shown(f.path);
    txb_cli::print(messages(), ")\n");
    return false;
}

// Says every source that cannot become an entry; false where there is one.
bool all_fit(sources& s) noexcept
{
    for (std::size_t i = 0; i < s.count; ++i) {
        source& f = s.all[i];
        if (!f.named) {
            (void)refuse_name(f.path, f.file);
            s.refused = true;
            continue;
        }
        const txb_cli::input_file in = txb_cli::look_up(f.path);
        if (!in.regular) {
            say_not_a("a file", txb_cli::special_kind(f.path), f.path);
            s.refused = true;
        } else if (in.size > hog_max_entry_size) {
            say("Too large for an entry of a HOG archive, whose entries hold 4 GiB at most",
                f.path);
            s.refused = true;
        }
        f.size = in.size;
        const hog_entry e = [&] {
            hog_entry made;
            std::memcpy(made.name_field, f.field, sizeof f.field);
            return made;
        }();
        if (in.regular && !refused_as_text(f, e.name())) {
            s.refused = true;
        }
        for (std::size_t k = 0; k < i; ++k) {
            hog_entry other;
            std::memcpy(other.name_field, s.all[k].field, sizeof other.name_field);
            // An archive unpacked with a name held twice is made again so.
            if (s.all[k].named && hog_same_name(other.name(), e.name()) &&
                !(f.listed && s.all[k].listed)) {
                txb_cli::print(messages(), "Two files give the same name, whatever the case: ");
                print_shown(s.all[k].path);
                txb_cli::print(messages(), " and ");
                print_shown(f.path);
                txb_cli::print(messages(), "\n");
                s.refused = true;
                break;
            }
        }
    }
    return !s.refused;
}

// The mission file beside a new archive, of its base name, if any.
struct beside_mission {
    // Not terminated at `length`: what follows is the rest of the archive's name, so it must be
    // used together with `length`.
    const char* base = nullptr; // the archive's name without .hog
    std::size_t length = 0;
    // Stays empty where no mission file was found, which is how `check_beside` tells.
    char found[entry_file_room * 8] = {};
};

// Keeps the first match and stops the walk. The length test comes first, so that `entry` surely
// has the `m.length` bytes then compared: for "demo.hog" that length is 4, and only names of 8
// characters are looked at. A name too long for `found` with its terminator is passed over.
bool note_mission(void* context, const char* entry, bool regular) noexcept
{
    auto& m = *static_cast<beside_mission*>(context);
    const std::size_t n = std::strlen(entry);
    mission_game game{};
    if (regular && n == m.length + 4 && hog_same_name({entry, m.length}, {m.base, m.length}) &&
        mission_game_of(entry, game) && n < sizeof m.found) {
        std::memcpy(m.found, entry, n + 1);
        return false;
    }
    return true;
}

void check_beside(const char* archive_name) noexcept
{
    const char* base = base_of(archive_name);
    const std::size_t n = std::strlen(base);
    beside_mission m;
    m.base = base;
    m.length = n >= 4 && hog_same_name({base + n - 4, 4}, ".hog") ? n - 4 : n;
    char folder[4096];
    const auto folder_length = static_cast<std::size_t>(base - archive_name);
    if (folder_length >= sizeof folder) {
        return;
    }
    std::memcpy(folder, archive_name, folder_length);
    folder[folder_length] = '\0';
    (void)txb_cli::each_in_folder(folder_length == 0 ? "." : folder, note_mission, &m);
    if (m.found[0] != '\0') {
        char* path = path_in(folder_length == 0 ? "." : folder, m.found);
        if (path != nullptr) {
            (void)check_mission(folder_length == 0 ? m.found : path, false);
        }
        std::free(path);
    }
}

} // namespace

int make(char** args, int count) noexcept
{
    const char* const archive_name = args[0];
    if (txb_cli::kind_of(archive_name) != txb_cli::name_kind::none) {
        say("Archive exists already; new makes only a new one, and left it as it is", archive_name);
        return status_cannot_open;
    }
    sources s;
    for (int i = 1; i < count; ++i) {
        const char* const path = args[i];
        const txb_cli::name_kind kind = txb_cli::kind_of(path);
        if (kind == txb_cli::name_kind::folder) {
            if (const int st = add_folder(s, path); st != status_ok) {
                return st;
            }
            continue;
        }
        const txb_cli::input_file in = txb_cli::look_up(path);
        if (!in.identified) {
            say_why("Can't open file", path, txb_cli::last_error());
            return status_cannot_open;
        }
        const std::size_t n = std::strlen(path);
        char* copy = static_cast<char*>(std::malloc(n + 1));
        if (copy != nullptr) {
            std::memcpy(copy, path, n + 1);
        }
        source* f = add(s, copy);
        if (f == nullptr) {
            say("Not enough memory to make archive", archive_name);
            return status_io_failed;
        }
        name_by_file(*f);
    }
    if (!all_fit(s)) {
        return status_usage;
    }
    if (s.count > hog_game_entry_limit) {
        // As put says it; other versions of the game load more.
        say_past_limit(s.count, archive_name, false);
    }
    auto* readers = static_cast<hog_reader*>(std::calloc(s.count + 1, sizeof(hog_reader)));
    auto* items = static_cast<hog_item*>(std::calloc(s.count + 1, sizeof(hog_item)));
    int st = status_ok;
    txb_cli::replace_error why;
    txb_cli::replacement* r = nullptr;
    if (readers == nullptr || items == nullptr) {
        say("Not enough memory to make archive", archive_name);
        st = status_io_failed;
    } else if ((r = txb_cli::begin_creation(archive_name, why)) == nullptr) {
        if (why.what == txb_cli::replace_failure::exists) {
            say("Archive exists already; new makes only a new one, and left it as it is",
                archive_name);
        } else {
            say_why("Can't create archive", archive_name, why.code);
        }
        st = status_cannot_open;
    } else {
        for (std::size_t i = 0; i < s.count; ++i) {
            source& f = s.all[i];
            readers[i] = {read_one, &f, f.size, nullptr};
            std::memcpy(items[i].name_field, f.field, sizeof f.field);
            items[i].from = &readers[i];
            items[i].size = static_cast<std::uint32_t>(f.size);
            hog_entry e;
            std::memcpy(e.name_field, f.field, sizeof f.field);
            if (!f.listed && !hog_is_dos_name(e.name())) {
                warn_not_dos(f.path);
            }
        }
        const hog_status written = hog_write(
            {items, s.count},
            {[](void* to, const unsigned char* b, std::size_t n) noexcept {
                 return txb_cli::write_replacement(static_cast<txb_cli::replacement*>(to), b, n);
             },
             r});
        if (written != hog_status::ok) {
            const int code = txb_cli::last_error();
            txb_cli::abandon_replacement(r);
            const source* bad = nullptr;
            for (std::size_t i = 0; i < s.count && bad == nullptr; ++i) {
                bad = s.all[i].why.failed ? &s.all[i] : nullptr;
            }
            if (written == hog_status::read_failed && bad != nullptr) {
                say_cannot_read("Can't read file, so no archive was made", bad->path, bad->why);
            } else {
                say_why("Can't write archive, so none was made", archive_name, code);
            }
            st = status_io_failed;
        } else if (!txb_cli::commit_replacement(r, why)) {
            if (why.what == txb_cli::replace_failure::exists) {
                say("Archive exists already, made by another program meanwhile; new left it as it "
                    "is",
                    archive_name);
                st = status_cannot_open;
            } else {
                say_why("Can't write archive, so none was made", archive_name, why.code);
                st = status_io_failed;
            }
        }
    }
    std::free(items);
    std::free(readers);
    if (st == status_ok) {
        check_beside(archive_name);
    }
    return st;
}

} // namespace txbhog
