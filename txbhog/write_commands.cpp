// The commands that change an archive: put, enbrief and remove. Each holds
// the archive's exclusive lock from reading it to putting the whole new
// archive in its place, written beside it.
#include <cstdlib>
#include <cstring>

#include <txb/txb.hpp>

#include "edit_plan.hpp"
#include "entry_input.hpp"
#include "replace.hpp"
#include "txbhog.hpp"

namespace txbhog {

namespace {

bool write_out(void* r, const unsigned char* bytes, std::size_t count) noexcept
{
    return txb_cli::write_replacement(static_cast<txb_cli::replacement*>(r), bytes, count);
}

// Why a replacement failed, said.
void report(const txb_cli::replace_error& why, const archive& a) noexcept
{
    using txb_cli::replace_failure;
    switch (why.what) {
    case replace_failure::none: return;
    case replace_failure::read_only:
        if (why.code == 0) {
            say("Archive is write-protected, and was left unchanged", a.name);
        } else {
            say_why("Archive is write-protected, and was left unchanged", a.name, why.code);
        }
        return;
    case replace_failure::cannot_create:
        say_why("Can't create a new archive in the archive's folder; the archive was left "
                "unchanged",
                a.name, why.code);
        return;
    case replace_failure::write_failed:
        say_why("Can't write archive, which was left unchanged", a.name, why.code);
        return;
    case replace_failure::changed:
        print_shown(a.name);
        txb_cli::print(messages(), " was changed by another program while it was being edited; "
                                   "nothing was changed\n");
        return;
    case replace_failure::exists:
        say("An archive of that name exists already, and was left as it is", a.name);
        return;
    case replace_failure::unfinished: say_unfinished(a.name, why.code); return;
    case replace_failure::busy: say_gave_up(a.name, false); return;
    case replace_failure::rights_kept_out:
        say("Archive left unchanged: it has set-ID bits or a file capability, which changing it in "
            "place clears and only its owner (a capability, root) may set again",
            a.name);
        return;
    case replace_failure::rights_lost:
        say_why("The archive was changed, but the set-ID bits or file capability that the change "
                "cleared could not be set again",
                a.name, why.code);
        return;
    }
}

// Writes the archive that `items` make in place of `a`, and closes `a`'s
// file (and with it the lock) once the new archive has taken its place.
// `input`, where one is given, is the new entry's data, read as the file
// `input_name`; its failures are said with `input_words`.
int write_archive(archive& a, std::span<const hog_item> items, const read_source* input = nullptr,
                  const char* input_name = nullptr, const char* input_words = nullptr) noexcept
{
    txb_cli::replace_error why;
    // Where no lock keeps other runs out, a temporary file beside the
    // archive may be a live run's: none is removed.
    txb_cli::replacement* r = txb_cli::begin_replacement(
        a.name, &a.file, !a.unlocked, hog_archive_size(items), why, {say_removed, nullptr});
    if (r == nullptr) {
        report(why, a);
        return status_io_failed;
    }
    const hog_status s = hog_write(items, {write_out, r});
    if (s != hog_status::ok) {
        const int code = txb_cli::last_error();
        txb_cli::abandon_replacement(r);
        if (s == hog_status::read_failed && input != nullptr && input->why.failed) {
            say_cannot_read(input_words, input_name, input->why);
        } else if (s == hog_status::read_failed) {
            say_cannot_read("Can't read archive, which was left unchanged", a.name, a.source.why);
        } else {
            report({txb_cli::replace_failure::write_failed, code}, a);
        }
        return status_io_failed;
    }
    if (!txb_cli::commit_replacement(r, why)) {
        report(why, a);
        return status_io_failed;
    }
    return status_ok;
}

// Opens the archive for a change: a damaged one is refused, since writing
// it would lose what lies past the damage. (A copy in place that a stopped
// run began is finished as it opens.)
int open_for_change(archive& a, const char* name) noexcept
{
    const int s = open_archive(a, name, txb_cli::lock_kind::exclusive);
    if (s != status_ok) {
        return s;
    }
    if (a.status == hog_status::ok) {
        return status_ok;
    }
    report_damage(a);
    say("Archive left unchanged: writing it would lose what lies past the damage", name);
    return status_damaged;
}

int put_entry(char** args, bool encode) noexcept
{
    const char* const entry_name = args[1]; // as typed, for messages
    char bytes[hog_name_field_size];
    const std::size_t length = new_entry_name(entry_name, bytes);
    if (length == hog_no_name) {
        return status_usage;
    }
    archive a;
    new_data data;
    hog_item* items = nullptr;
    // The input is read, and a pipe's copied aside, before the archive is
    // locked: no other run waits on whoever writes into the pipe.
    int s = open_new_data({args[0]}, entry_name, args[2], encode, data);
    if (s == status_ok) {
        s = open_for_change(a, args[0]);
    }
    if (s == status_ok && txb_cli::same_file(a.file, args[2])) {
        say("Archive and input are the same file", args[2]);
        s = status_cannot_open;
    }
    plan_row row;
    if (s == status_ok) {
        // Said as put says it: the first of a name held twice is used.
        (void)find_entry(a, entry_name);
        const plan_file file{entry_name, encode ? txb_form::txb : data.holds};
        const plan_summary plan = plan_put({a.entries, a.count}, {&file, 1}, &row);
        if (plan.refused && row.kind == plan_kind::refused_text) {
            // A text put into a .txb entry it meets by another case.
            txb_cli::print(messages(),
                           "The file holds plain text, which the game would show scrambled in ");
            print_shown(row.entry < a.count ? a.entries[row.entry].name() : entry_name);
            txb_cli::print(messages(), "; encode it with txbhog enbrief, or give the entry a name "
                                       "ending in .tex, which the game reads as it is");
            say("", args[2]);
            s = status_usage;
        }
    }
    if (s == status_ok) {
        const std::size_t at = row.kind == plan_kind::replace ? row.entry : a.count;
        const std::size_t count = a.count + (at == a.count ? 1 : 0);
        items = count > SIZE_MAX / sizeof(hog_item)
                    ? nullptr
                    : static_cast<hog_item*>(std::malloc(count * sizeof(hog_item)));
        if (items == nullptr) {
            say("Not enough memory to write archive", a.name);
            s = status_io_failed;
        } else {
            for (std::size_t i = 0; i < a.count; ++i) {
                items[i] = hog_keep(a.entries[i], a.reader);
            }
            hog_item& fresh = items[at];
            if (at == a.count) {
                std::memcpy(fresh.name_field, row.field, sizeof fresh.name_field);
                if (row.not_dos) {
                    warn_not_dos(entry_name);
                }
                if (count > hog_game_entry_limit) {
                    say_past_limit(count, a.name, true);
                }
            } // a replaced entry keeps its name field as it is
            fresh.from = &data.reader;
            fresh.offset = 0;
            fresh.size = static_cast<std::uint32_t>(data.size);
            s = write_archive(a, {items, count}, &data.source, args[2],
                              data.spool != nullptr
                                  ? "Can't read the temporary copy of file, and the archive was "
                                    "left unchanged"
                                  : "Can't read file, and the archive was left unchanged");
        }
    }
    std::free(items);
    close_archive(a);
    return s;
}

} // namespace

int rename(char** args) noexcept
{
    const char* const new_name = args[2];
    if (refuse_name(new_name, new_name)) {
        return status_usage;
    }
    archive a;
    int s = open_for_change(a, args[0]);
    if (s != status_ok) {
        close_archive(a);
        return s;
    }
    const std::size_t at = find_entry(a, args[1]);
    const rename_plan plan = plan_rename({a.entries, a.count}, at, new_name);
    auto* items = at == a.count || plan.clash != a.count
                      ? nullptr
                      : static_cast<hog_item*>(std::calloc(a.count + 1, sizeof(hog_item)));
    if (at == a.count) {
        say("No such entry in the archive", args[1]);
        s = status_cannot_open;
    } else if (plan.clash != a.count) {
        say_number("Another entry, number ", plan.clash + 1,
                   ", has that name already, whatever the case; nothing was changed", new_name);
        s = status_usage;
    } else if (items == nullptr) {
        say("Not enough memory to write archive", a.name);
        s = status_io_failed;
    } else {
        for (std::size_t i = 0; i < a.count; ++i) {
            items[i] = hog_keep(a.entries[i], a.reader);
        }
        std::memcpy(items[at].name_field, plan.field, hog_name_field_size);
        if (plan.not_dos) {
            warn_not_dos(new_name);
        }
        s = write_archive(a, {items, a.count});
    }
    std::free(items);
    close_archive(a);
    return s;
}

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
        s = write_archive(a, {items, n});
    }
    std::free(items);
    close_archive(a);
    return s;
}

} // namespace txbhog
