// The commands that change an archive: put, enbrief and remove. Each writes
// the whole new archive beside the old one and puts it in its place.
#include <cstdlib>
#include <cstring>

#include <txb/txb.hpp>

#include "replace.hpp"
#include "txbhog.hpp"

namespace txbhog {

namespace {

bool write_out(void* r, const unsigned char* bytes, std::size_t count) noexcept
{
    return txb_cli::write_replacement(static_cast<txb_cli::replacement*>(r), bytes, count);
}

// Writes the archive that `items` make in place of `a`, and closes `a`'s
// file before the new archive takes its place.
int write_archive(archive& a, const hog_item* items, std::size_t count) noexcept
{
    const std::span<const hog_item> entries(items, count);
    txb_cli::replace_failure why = txb_cli::replace_failure::none;
    txb_cli::replacement* r = txb_cli::begin_replacement(a.name, hog_archive_size(entries), why);
    if (r == nullptr) {
        say(why == txb_cli::replace_failure::read_only
                ? "Archive is write-protected, and was left unchanged"
            : why == txb_cli::replace_failure::cannot_create
                ? "Can't create a new archive in the archive's folder; the archive was left "
                  "unchanged"
                : "Can't write archive, which was left unchanged",
            a.name);
        return status_io_failed;
    }
    const hog_status s = hog_write(entries, {write_out, r});
    if (s != hog_status::ok) {
        txb_cli::abandon_replacement(r);
        say(s == hog_status::read_failed ? "Can't read archive, which was left unchanged"
                                         : "Can't write archive, which was left unchanged",
            a.name);
        return status_io_failed;
    }
    (void)std::fclose(a.file.stream); // only read, and read whole
    a.file.stream = nullptr;
    if (!txb_cli::commit_replacement(r)) {
        say("Can't write archive, which was left unchanged", a.name);
        return status_io_failed;
    }
    return status_ok;
}

// Opens the archive for a change: a damaged one is refused, since writing
// it would lose what lies past the damage.
int open_for_change(archive& a, const char* name) noexcept
{
    const int s = open_archive(a, name);
    if (s != status_ok || a.status == hog_status::ok) {
        return s;
    }
    report_damage(a);
    say("Archive left unchanged: writing it would lose what lies past the damage", name);
    return status_damaged;
}

// A file's bytes, read whole into memory from malloc.
struct loaded {
    unsigned char* bytes = nullptr;
    std::size_t size = 0;
};

// Reads `name` whole; reports and returns the status when it can't.
int load(const archive& a, const char* name, loaded& into) noexcept
{
    if (txb_cli::same_file(a.file, name)) {
        say("Archive and input are the same file", name);
        return status_cannot_open;
    }
    const txb_cli::input_file in = txb_cli::open_input(name);
    if (in.stream == nullptr) {
        say("Can't open file", name);
        return status_cannot_open;
    }
    std::size_t room = in.regular && in.size < SIZE_MAX ? static_cast<std::size_t>(in.size) + 1
                                                        : std::size_t{64} << 10;
    int s = status_ok;
    for (;;) {
        if (into.size == room || into.bytes == nullptr) {
            if (into.bytes != nullptr) {
                room = room > SIZE_MAX / 2 ? SIZE_MAX : 2 * room;
            }
            void* more = std::realloc(into.bytes, room);
            if (more == nullptr) {
                say("Not enough memory to read file", name);
                s = status_io_failed;
                break;
            }
            into.bytes = static_cast<unsigned char*>(more);
        }
        const std::size_t got = std::fread(into.bytes + into.size, 1, room - into.size, in.stream);
        into.size += got;
        if (got == 0) {
            if (std::ferror(in.stream) != 0) {
                say("Can't read file", name);
                s = status_io_failed;
            }
            break;
        }
        if (into.size > hog_max_entry_size) {
            say("Too large for an entry of a HOG archive, whose entries hold 4 GiB at most", name);
            s = status_cannot_open;
            break;
        }
    }
    (void)std::fclose(in.stream); // only read, and read whole
    return s;
}

int put_entry(char** args, bool encode) noexcept
{
    const char* const entry_name = args[1];
    if (hog_check_name(entry_name) != hog_name_check::ok) {
        say("Not a name an entry can have: 1 to 12 bytes, with no control character, no path "
            "separator and none of : * ? \" < > |",
            entry_name);
        return status_usage;
    }
    archive a;
    loaded input;
    loaded encoded;
    hog_item* items = nullptr;
    int s = open_for_change(a, args[0]);
    if (s == status_ok) {
        s = load(a, args[2], input);
    }
    if (s == status_ok && encode) {
        encoded.bytes =
            static_cast<unsigned char*>(std::malloc(text_to_txb_capacity(input.size) + 1));
        if (encoded.bytes == nullptr) {
            say("Not enough memory to encode file", args[2]);
            s = status_io_failed;
        } else {
            encoded.size = text_to_txb({input.bytes, input.size},
                                       {encoded.bytes, text_to_txb_capacity(input.size)});
        }
    }
    if (s == status_ok) {
        const loaded& data = encode ? encoded : input;
        const hog_reader from = hog_memory({data.bytes, data.size});
        const std::size_t at = find_entry(a, entry_name);
        const std::size_t count = a.count + (at == a.count ? 1 : 0);
        items = static_cast<hog_item*>(std::malloc(count * sizeof(hog_item)));
        if (items == nullptr) {
            say("Not enough memory to write archive", a.name);
            s = status_io_failed;
        } else {
            for (std::size_t i = 0; i < a.count; ++i) {
                items[i] = hog_keep(a.entries[i], a.reader);
            }
            hog_item& fresh = items[at];
            if (at == a.count) {
                hog_make_name_field(entry_name, fresh.name_field);
                if (!hog_is_dos_name(entry_name)) {
                    say("Warning: not a DOS 8.3 name, so the original game will not find the "
                        "entry",
                        entry_name);
                }
                if (count > hog_game_entry_limit) {
                    say_number("Warning: the archive now holds ", count,
                               " entries, and the original game loads no more than 250", a.name);
                }
            } // a replaced entry keeps its name field as it is
            fresh.from = &from;
            fresh.offset = 0;
            fresh.size = static_cast<std::uint32_t>(data.size);
            s = write_archive(a, items, count);
        }
    }
    std::free(items);
    std::free(encoded.bytes);
    std::free(input.bytes);
    close_archive(a);
    return s;
}

} // namespace

int put(char** args) noexcept
{
    return put_entry(args, false);
}

int enbrief(char** args) noexcept
{
    return put_entry(args, true);
}

int remove(char** args) noexcept
{
    archive a;
    int s = open_for_change(a, args[0]);
    if (s != status_ok) {
        close_archive(a);
        return s;
    }
    const std::size_t at = find_entry(a, args[1]);
    if (at == a.count) {
        say("No such entry in the archive", args[1]);
        close_archive(a);
        return status_cannot_open;
    }
    auto* items = static_cast<hog_item*>(std::malloc(a.count * sizeof(hog_item)));
    if (items == nullptr) {
        say("Not enough memory to write archive", a.name);
        s = status_io_failed;
    } else {
        std::size_t n = 0;
        for (std::size_t i = 0; i < a.count; ++i) {
            if (i != at) {
                items[n++] = hog_keep(a.entries[i], a.reader);
            }
        }
        s = write_archive(a, items, n);
    }
    std::free(items);
    close_archive(a);
    return s;
}

} // namespace txbhog
