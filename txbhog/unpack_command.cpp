// unpack: every entry of an archive into a file of its own in a new or
// empty folder, and the list that `new` takes back to the same archive.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "txbhog.hpp"

namespace txbhog {

namespace {

// Unpacks an archive under a shared lock: the folder is made or found empty first, then the
// entries are written in archive order, and the list comes last. The count `written` ties these
// steps together: where[i] describes a.entries[i], and the list takes only the first `written` of
// them, so a run that stops part way still lists the files it finished. Entry data passes through
// one static block, so calls of write_entry must not overlap.
bool count_one(void* context, const char* /*entry*/, bool /*regular*/) noexcept
{
    ++*static_cast<std::size_t*>(context);
    return false; // one is enough
}

// Makes the folder, or takes an empty one; says why not.
int take_folder(const char* folder) noexcept
{
    switch (txb_cli::kind_of(folder)) {
    case txb_cli::name_kind::none:
        if (!txb_cli::make_folder(folder)) {
            say_why("Can't create folder", folder, txb_cli::last_error());
            return status_cannot_open;
        }
        return status_ok;
    case txb_cli::name_kind::folder: {
        std::size_t there = 0;
        // count_one stops the walk at the first name, so a false result alone may just mean that
        // something was found. Only false with `there` still 0 is a failure to read.
        if (!txb_cli::each_in_folder(folder, count_one, &there) && there == 0) {
            say_why("Can't read folder", folder, txb_cli::last_error());
            return status_cannot_open;
        }
        if (there != 0) {
            say("Folder is not empty; unpack writes only into a new or an empty folder, and "
                "wrote nothing",
                folder);
            return status_cannot_open;
        }
        return status_ok;
    }
    default: say("Not a folder", folder); return status_cannot_open;
    }
}

constexpr std::size_t unpack_block_size = std::size_t{1} << 20;
unsigned char unpack_block[unpack_block_size];

// Writes the entry's bytes to `path`, a new file, and marks `p` where it is
// a .txb or .ctb entry of plain text; false, said, where it cannot (the
// file is then gone).
bool write_entry(archive& a, const hog_entry& e, const char* path, unpacked& p) noexcept
{
    std::FILE* out = txb_cli::create_new(path);
    if (out == nullptr) {
        say_why("Can't create file", path, txb_cli::last_error());
        return false;
    }
    (void)std::setvbuf(out, nullptr, _IONBF, 0);
    bool read_ok = true;
    bool written = true;
    int code = 0;
    // 2,500,000 bytes go out as two blocks of 1,048,576 and one of 402,848. An empty entry skips
    // the loop, leaving an empty file and no plain text mark.
    for (std::uint64_t done = 0; done < e.size && read_ok && written;) {
        const auto n = static_cast<std::size_t>(
            e.size - done < unpack_block_size ? e.size - done : unpack_block_size);
        read_ok =
            txb_cli::read_at(a.file.stream, e.data_offset() + done, unpack_block, n, a.source.why);
        // Only the start of the first block is judged. The second argument tells txb_what_holds
        // whether the sample is the whole entry or just its beginning.
        if (read_ok && done == 0) {
            const std::size_t sample = std::min(n, txb_holds_sample);
            p.plain_text = plain_text_in_txb(
                e.name(), txb_what_holds({unpack_block, sample}, sample == e.size, false).form);
        }
        // A failed read also makes `written` false, so the block's contents are not written out
        // after it.
        written = read_ok && std::fwrite(unpack_block, 1, n, out) == n;
        // The error is kept at once, because closing and removing the file below may replace it. A
        // read failure leaves `code` alone, as a.source.why tells of it.
        code = written || !read_ok ? code : txb_cli::last_error();
        done += n;
    }
    // Closed after a failure too, and before the removal, since Windows may refuse to delete a
    // file that is still open.
    const bool closed = txb_cli::finish_new_file(out);
    if (read_ok && written && closed) {
        return true;
    }
    (void)txb_cli::remove_file(path);
    if (!read_ok) {
        say_cannot_read("Can't read archive", a.name, a.source.why);
    } else {
        say_why("Can't write file", path, written ? txb_cli::last_error() : code);
    }
    return false;
}

} // namespace

int unpack(char** args) noexcept
{
    const char* const folder = args[1];
    archive a;
    int s = open_archive(a, args[0], txb_cli::lock_kind::shared);
    if (s == status_ok) {
        s = take_folder(folder);
    }
    // One element more than needed, so an empty archive does not ask for zero bytes and null can
    // only mean that memory ran out. Below, a non-null `where` also tells that the folder was
    // taken and a list is due.
    auto* where = s == status_ok
                      ? static_cast<unpacked*>(std::calloc(a.count + 1, sizeof(unpacked)))
                      : nullptr;
    if (s == status_ok && where == nullptr) {
        say("Not enough memory to unpack archive", a.name);
        s = status_io_failed;
    }
    std::size_t written = 0;
    for (; s == status_ok && written < a.count; ++written) {
        const hog_entry& e = a.entries[written];
        bool twice = false;
        // The first entry of a name keeps it and later ones are written apart: of A.TXT, B.TXB and
        // a.txt, the third is. Without this, create_new would meet the earlier file where the file
        // system ignores case.
        for (std::size_t k = 0; k < written && !twice; ++k) {
            twice = hog_same_name(a.entries[k].name(), e.name());
        }
        unpacked& p = where[written];
        p = unpacked_file(written + 1, e.name(), e.name_field, twice);
        if (p.apart) {
            char shown[entry_file_room];
            (void)file_name_of(e.name(), shown);
            txb_cli::print(messages(), "Written as ");
            print_shown(p.file);
            say(twice ? ", since another entry has this name, whatever the case; the list maps "
                        "it back"
                      : ", since the entry's name cannot be a file's; the list maps it back",
                shown);
        }
        char* path = path_in(folder, p.file);
        if (path == nullptr || !write_entry(a, e, path, p)) {
            if (path == nullptr) {
                say("Not enough memory to unpack archive", a.name);
            }
            say_number("Unpacking stopped at entry ", written + 1,
                       "; the entries before it were written", folder);
            s = status_io_failed;
            // Cancels the loop's own increment, which still runs: a failure at index 4 goes to 3
            // and back to 4, and the list covers indexes 0 to 3. At index 0 the unsigned count
            // wraps and returns to 0.
            --written; // this one was not
        }
        std::free(path);
    }
    // The list, of what was written.
    if (where != nullptr) {
        // Reached after a stopped run as well; `s` then keeps its failure even when the list is
        // written.
        char* path = path_in(folder, list_file_name);
        std::FILE* list_file = path == nullptr ? nullptr : txb_cli::create_new(path);
        bool ok = list_file != nullptr && std::fputs(list_heading, list_file) >= 0;
        for (std::size_t i = 0; ok && i < written; ++i) {
            ok = write_list_line(list_file, where[i], a.entries[i].name_field);
        }
        const int code = txb_cli::last_error();
        if (list_file != nullptr) {
            // finish_new_file stands first in the condition so that the file is closed even when a
            // line failed.
            ok = txb_cli::finish_new_file(list_file) && ok;
        }
        if (!ok || !txb_cli::sync_new_files(folder)) {
            say_why("Can't write the list of entries", path != nullptr ? path : folder,
                    ok ? txb_cli::last_error() : code);
            s = status_io_failed;
        }
        std::free(path);
    }
    std::free(where);
    // Damage is reported only after the readable entries are out. An earlier failure keeps its own
    // status instead.
    if (s == status_ok && a.status != hog_status::ok) {
        report_damage(a);
        say_number("Unpacked the ", a.count, " entries before the damage", a.name);
        s = status_damaged;
    }
    close_archive(a);
    return s;
}

} // namespace txbhog
