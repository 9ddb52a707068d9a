// Opening an archive and reading its index; finding entries by name; what
// is said of a damaged archive or one of another kind.
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "edit_plan.hpp"
#include "hog_words.hpp"
#include "journal.hpp"
#include "txbhog.hpp"

namespace txbhog {

namespace {

// Opens an archive under a lock, settles a copy that a stopped run left pending, and walks the
// index into a heap array of entries for lookups and warnings. open_archive fills the archive
// struct: find_entry searches its entries, report_damage explains the status and the entry the
// walk ended on, and close_archive releases the whole. The text printed here goes to the stream
// messages() returns, so keep_messages_out_of has to run before anything is said if standard error
// is to carry data.
void print(const char* text) noexcept
{
    txb_cli::print(messages(), text);
}

} // namespace

namespace {

// A callback for open_locked. open_and_lock hands it over with a time limit, while finish passes
// null, as it does not wait.
void say_waiting(const char* name) noexcept
{
    say("Waiting for another program to finish with the archive", name);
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

namespace {

std::FILE* muted = nullptr; // a stream to nowhere, once standard error is data

} // namespace

// Asked afresh for each message, so a switch made by keep_messages_out_of takes effect at once. If
// open_nowhere gave null, messages still go to standard error.
std::FILE* messages() noexcept
{
    return muted != nullptr ? muted : stderr;
}

void keep_messages_out_of(const char* name) noexcept
{
    // Once muted is set, later calls change nothing, so the stream is not opened twice.
    if (muted == nullptr && txb_cli::standard_error_is(name)) {
        muted = txb_cli::open_nowhere();
    }
}

void print_shown(std::string_view name) noexcept
{
    // Shown in pieces, as typed, between the bytes that would not show.
    char piece[256];
    // Bytes now in piece. They are printed and the count set back to 0 whenever the next character
    // might not fit.
    std::size_t n = 0;
    const auto flush = [&] {
        piece[n] = '\0';
        txb_cli::print_name(messages(), piece);
        n = 0;
    };
    for (const char ch : name) {
        // Plain char may be signed: without the cast a byte of 0x80 or more could be negative,
        // pass the test for less than 0x20 and be shown as an escape.
        const auto c = static_cast<unsigned char>(ch);
        // An escape takes four characters and snprintf adds a terminator, five bytes in all. Below
        // the limit n is at most 250, so an escape ends at 254 and the terminator still fits in
        // the 256 bytes.
        if (n + 5 >= sizeof piece) {
            flush();
        }
        if (c < 0x20 || c == 0x7F) {
            n += static_cast<std::size_t>(std::snprintf(piece + n, sizeof piece - n, "\\x%02X", c));
        } else {
            piece[n++] = ch;
        }
    }
    // Prints what the loop left over, which for an empty name is an empty piece.
    flush();
}

// With empty words this just ends a line begun elsewhere, adding the name in brackets and the line
// break. The name must not be null, as it becomes a string_view.
void say(const char* words, const char* name) noexcept
{
    txb_cli::print(messages(), words);
    txb_cli::print(messages(), " (");
    print_shown(name);
    txb_cli::print(messages(), ")\n");
}

void say_not_a(const char* noun, txb_cli::special_file kind, const char* name) noexcept
{
    // Indexed by the value of the special_file, so the order here must follow that enum. The empty
    // string at 0 adds nothing to the noun.
    static constexpr const char* kinds[] = {"", " but a FIFO (a named pipe)", " but a socket",
                                            " but a device"};
    txb_cli::print(messages(), "Not ");
    txb_cli::print(messages(), noun);
    txb_cli::print(messages(), kinds[static_cast<int>(kind)]);
    say("", name);
}

void say_why(const char* words, const char* name, int code) noexcept
{
    if (code == 0) {
        say(words, name); // the system gave no reason
        return;
    }
    txb_cli::print(messages(), words);
    txb_cli::print(messages(), " (");
    print_shown(name);
    txb_cli::print(messages(), "): ");
    txb_cli::print(messages(), txb_cli::reason(code));
    txb_cli::print(messages(), "\n");
}

// Has the form hog_reader calls for its reads; source must point to a read_source. A failure is
// noted in its why, where report_damage finds the reason once the walk has ended with read_failed.
bool read_source_at(void* source, std::uint64_t offset, unsigned char* to,
                    std::size_t count) noexcept
{
    auto* s = static_cast<read_source*>(source);
    return txb_cli::read_at(s->file, offset, to, count, s->why);
}

void say_cannot_read(const char* words, const char* name, const txb_cli::read_failure& why) noexcept
{
    // Without either flag the system's error code is the reason. When both are set, the change by
    // another program is the one named.
    if (!why.cut_short && !why.changed) {
        say_why(words, name, why.code);
        return;
    }
    txb_cli::print(messages(), words);
    txb_cli::print(messages(), " (");
    print_shown(name);
    txb_cli::print(messages(), why.changed
                                   ? "): another program changed it while it was read\n"
                                   : "): it ends before the bytes it had when it was opened\n");
}

// The number stands between the two texts and the name follows in brackets: find_entry's message
// for index 1 ends with "entry 2, is used (name)".
void say_number(const char* before, std::uint64_t n, const char* after, const char* name) noexcept
{
    (void)std::fprintf(messages(), "%s%" PRIu64, before, n);
    say(after, name);
}

namespace {

// Opens and locks `name`, as open_archive does, into `f`; or says why not,
// and returns the status.
int open_and_lock(txb_cli::locked_file& f, const char* name, txb_cli::lock_kind lock) noexcept
{
    using outcome = txb_cli::locked_file::outcome;
    f = txb_cli::open_locked(name, lock, lock_wait_seconds, say_waiting);
    switch (f.what) {
    case outcome::ok: break;
    case outcome::cannot_open:
        say_why("Can't open archive", name, f.error);
        return status_cannot_open;
    case outcome::folder:
        say("Can't open archive, which is a folder", name);
        return status_cannot_open;
    case outcome::fifo:
        say_not_a("an archive", txb_cli::special_file::fifo, name);
        return status_cannot_open;
    case outcome::socket:
        say_not_a("an archive", txb_cli::special_file::socket, name);
        return status_cannot_open;
    case outcome::device:
        say_not_a("an archive", txb_cli::special_file::device, name);
        return status_cannot_open;
    // A lock not had in time counts as a failed operation, unlike the outcomes above, which return
    // status_cannot_open.
    case outcome::lock_timed_out: say_gave_up(name, false); return status_io_failed;
    }
    // Headers are read one at a time and data in large blocks: a stdio
    // buffer would only add a copy.
    (void)std::setvbuf(f.file.stream, nullptr, _IONBF, 0);
    return status_ok;
}

// Whether `f`'s first `size` bytes are a whole archive, index and data.
bool whole_archive(std::FILE* f, std::uint64_t size) noexcept
{
    // The reader keeps a pointer to this, so it has to outlive the walk.
    read_source s;
    s.file = f;
    const hog_reader reader{read_source_at, &s, size, nullptr};
    hog_walk walk = hog_begin(reader);
    hog_entry e;
    // The entries themselves are dropped: the walk is run to its end for the status it leaves.
    while (hog_next(walk, e)) {
    }
    return walk.status == hog_status::ok;
}

// Finishes the copy in place that `f` holds, taking the exclusive lock for
// it where `f` holds only the shared one and no other run reads it.
txb_cli::finish_result finish(txb_cli::locked_file& f, const char* name, txb_cli::lock_kind lock,
                              const txb_cli::pending_copy& p) noexcept
{
    if (lock == txb_cli::lock_kind::exclusive) {
        return txb_cli::finish_pending_copy(name, f.file, p, whole_archive);
    }
    (void)std::fclose(f.file.stream);
    // Tells open_archive that the stream is closed already, so that it does not close it a second
    // time.
    f.file.stream = nullptr;
    // No waiting: if the exclusive lock is not free now, the run gives up on finishing and
    // open_archive reads around the pending copy.
    txb_cli::locked_file sole =
        txb_cli::open_locked(name, txb_cli::lock_kind::exclusive, 0, nullptr);
    txb_cli::finish_result r;
    // Set before the outcome is tested, so that a failed opening carries its reason back.
    r.code = sole.error;
    if (sole.what != txb_cli::locked_file::outcome::ok) {
        return r;
    }
    txb_cli::pending_copy still;
    // Looked for again, as the archive was unlocked between the two openings and what p says may
    // no longer hold.
    if (txb_cli::find_pending_copy(sole.file, still)) {
        r = txb_cli::finish_pending_copy(name, sole.file, still, whole_archive);
    } else {
        r.done = true; // another run finished it meanwhile
    }
    (void)std::fclose(sole.file.stream);
    return r;
}

// Where `name` leads to no file and a stopped run kept the whole new
// archive beside it (Windows, when the old file had gone and the new one
// could not take its name), that file takes the name.
bool adopt_kept_aside(const char* name) noexcept
{
    char kept[txb_cli::beside_room];
    // A file that exists under the name is not replaced; the kept one matters where there is none.
    if (txb_cli::kind_of(name) != txb_cli::name_kind::none ||
        !txb_cli::find_kept_aside(name, kept)) {
        return false;
    }
    const txb_cli::input_file f = txb_cli::open_copy_candidate(kept);
    if (f.stream == nullptr) {
        return false;
    }
    // The name is given only to a file whose index and data are complete. The stream is closed
    // before the renaming, which Windows can refuse for an open file.
    const bool whole = whole_archive(f.stream, f.size);
    (void)std::fclose(f.stream); // only read
    if (!whole || !txb_cli::adopt_kept_aside(kept, name)) {
        return false;
    }
    say_adopted(name);
    return true;
}

// Says once that a file kept beside the archive was left alone, by its
// name beside the name typed.
void say_if_kept_aside(const char* name) noexcept
{
    char kept[txb_cli::beside_room];
    if (txb_cli::find_kept_aside(name, kept)) {
        char shown[txb_cli::beside_room];
        say_kept_aside_left(txb_cli::beside_name(name, kept, shown) ? shown : kept);
    }
}

} // namespace

// Each turn of the loop opens and locks the archive anew; a turn that changed it closes it and
// starts over, and the turn that breaks out leaves it open for the index walk. Failures after the
// stream has passed to a leave it and the entries there, for close_archive to release.
int open_archive(archive& a, const char* name, txb_cli::lock_kind lock) noexcept
{
    // Overwrites without releasing, so a must not hold an open archive here.
    a = {};
    a.name = name;
    txb_cli::locked_file f;
    bool tried = false;
    bool orphans_settled = false;
    // How many bytes the index walk may use: the file's size, or less when a pending copy has to
    // be read around.
    std::uint64_t readable = 0;
    (void)adopt_kept_aside(name);
    for (;;) {
        if (const int s = open_and_lock(f, name, lock); s != status_ok) {
            return s;
        }
        readable = f.file.size;
        txb_cli::pending_copy p;
        if (!txb_cli::find_pending_copy(f.file, p)) {
            // A change ends the copies of runs stopped with no record in the
            // archive: under this lock, no running one's.
            if (lock == txb_cli::lock_kind::exclusive && !f.unlocked && !orphans_settled) {
                // Set before the attempt, so the reopening below cannot lead to a second one and
                // the loop ends.
                orphans_settled = true;
                if (txb_cli::settle_orphan_copies(name, f.file.stream, say_removed)) {
                    (void)std::fclose(f.file.stream);
                    continue; // its rights set again: read as it is now
                }
            }
            break;
        }
        if (!tried) {
            // Once: whatever this run does, it does to the finished archive.
            tried = true;
            // Kept from before finishing, for the message about a cut: 1000 bytes cut to 900 are
            // reported as 100.
            const std::uint64_t size = f.file.size;
            const txb_cli::finish_result r = finish(f, name, lock, p);
            if (f.file.stream != nullptr) {
                (void)std::fclose(f.file.stream);
            }
            if (r.done) {
                if (r.cut) {
                    say_cut(name, size - r.cut_to);
                } else {
                    say_finished(name);
                }
                if (r.left[0] != '\0') {
                    say_copy_left(r.left, r.left_code);
                }
                // The archive is not as it was when opened, so its size and contents are taken
                // again.
                continue;
            }
            // A run that means to change the archive stops here, while one that only reads can go
            // round again and read around the copy.
            if (lock == txb_cli::lock_kind::exclusive) {
                say_cannot_finish(name, r.code);
                return status_io_failed;
            }
            continue; // to read around it
        }
        // Read, not finished.
        txb_cli::reading_around around = txb_cli::read_around(name, f.file, p, whole_archive);
        switch (around.how) {
        case txb_cli::reading_around::from_copy: {
            say_reading_copy(name, around.copy.name);
            // Kept aside because the next line overwrites f.file with the copy's, and the
            // archive's own stream still has to be closed.
            std::FILE* const archive_stream = f.file.stream;
            f.file = around.copy.file;
            (void)std::fclose(archive_stream); // only read
            break;
        }
        case txb_cli::reading_around::old_end:
            say_reading_old_end(name, f.file.size - around.size);
            break;
        case txb_cli::reading_around::new_end: break;
        case txb_cli::reading_around::as_is: say_cannot_believe(name); break;
        case txb_cli::reading_around::cannot:
            say_cannot_finish(name, 0);
            (void)std::fclose(f.file.stream);
            return status_io_failed;
        }
        // May be less than the file's size, which keeps the walk from taking the bytes past it for
        // entries.
        readable = around.size;
        break;
    }
    say_if_kept_aside(name);
    // From here a owns the stream, and f is not closed.
    a.file = f.file;
    a.unlocked = f.unlocked;
    if (a.unlocked && lock == txb_cli::lock_kind::exclusive) {
        say_unlocked(name);
    }
    // The reader below stores the address of a.source, so a must stay where it is for as long as
    // the reader is used.
    a.source.file = a.file.stream;
    a.reader = {read_source_at, &a.source, readable, nullptr};
    hog_walk walk = hog_begin(a.reader);
    std::size_t room = 0;
    hog_entry e;
    while (hog_next(walk, e)) {
        if (a.count == room) {
            // Room goes 64, 128, 256 and so on, so reallocations stay few in a large archive. The
            // test below keeps the size in bytes from overflowing.
            room = room == 0 ? 64 : 2 * room;
            void* more = room > SIZE_MAX / sizeof(hog_entry)
                             ? nullptr
                             : std::realloc(a.entries, room * sizeof(hog_entry));
            // The old block is still held by a.entries, as realloc leaves it alone when it fails.
            if (more == nullptr) {
                say("Not enough memory to read archive", name);
                return status_io_failed;
            }
            a.entries = static_cast<hog_entry*>(more);
        }
        a.entries[a.count++] = e;
    }
    a.status = walk.status;
    // What hog_next last put in e; report_damage takes the offset, size and name from it.
    a.damaged = e;
    // A damaged archive also opens with status_ok, holding the entries read before the damage.
    // Callers have to look at a.status to tell the two apart.
    if (a.status == hog_status::ok || hog_damaged(a.status)) {
        return status_ok;
    }
    report_damage(a);
    return a.status == hog_status::read_failed ? status_io_failed : status_damaged;
}

// Gives up the file but keeps the entries, so names can still be looked up. The reader must not be
// used afterwards, as a.source.file still points to the closed stream.
void let_go(archive& a) noexcept
{
    if (a.file.stream != nullptr) {
        (void)std::fclose(a.file.stream); // only read
        a.file.stream = nullptr;
    }
}

// Works after let_go or a failed open_archive too: a null stream is skipped and free accepts null.
// Clearing a makes a second call harmless.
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
        say_cannot_read("Can't read archive", a.name, a.source.why);
        return;
    default: break;
    }
    (void)std::fprintf(messages(), "Archive damaged at byte %" PRIu64, a.damaged.offset);
    // For these two the entry's name is shown as well; for other damage the byte offset has to do.
    const bool named = a.status == hog_status::size_past_end || a.status == hog_status::bad_name;
    if (named) {
        print(", entry \"");
        print_shown(a.damaged.name());
        print("\"");
    }
    char words[damage_words_room];
    (void)damage_words(a.status, a.damaged.size, words);
    print(": ");
    print(words);
    say("", a.name);
}

namespace {

bool refuse(const char* shown, const name_verdict& v) noexcept
{
    if (v.fault == name_fault::none) {
        return false;
    }
    char rule[name_fault_words_room];
    (void)name_fault_words(v.fault, v.character, rule);
    txb_cli::print(messages(), "Not a name an entry can have, as it ");
    say(rule, shown);
    return true;
}

} // namespace

// Judges typed but names shown in the message, so the two may differ.
bool refuse_name(const char* shown, std::string_view typed) noexcept
{
    return refuse(shown, judge_name(typed));
}

// Returns the length, or hog_no_name after saying why, with bytes untouched. No terminator is
// added and the rest of the field is not cleared.
std::size_t new_entry_name(const char* typed, char (&bytes)[hog_name_field_size]) noexcept
{
    const name_verdict v = judge_name(typed);
    if (refuse(typed, v)) {
        return hog_no_name;
    }
    std::memcpy(bytes, v.bytes, v.length);
    return v.length;
}

void warn_not_dos(const char* name) noexcept
{
    txb_cli::print(messages(), "Warning: ");
    say(not_dos_name_words, name);
}

// Does not compare the count with the limit: the caller does that first.
void say_past_limit(std::size_t count, const char* archive_name, bool now) noexcept
{
    (void)std::fprintf(messages(),
                       "Warning: the archive %sholds %zu entries, and the original game loads no "
                       "more than %zu",
                       now ? "now " : "", count, hog_game_entry_limit);
    say("", archive_name);
}

void warn_of_names(const hog_entry* entries, std::size_t count, const char* archive_name,
                   const char* before) noexcept
{
    // An archive with exactly the limit gets no warning.
    if (count > hog_game_entry_limit) {
        txb_cli::print(messages(), before);
        say_past_limit(count, archive_name, false);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view name = entries[i].name();
        std::size_t first = i;
        // Stops at the first earlier entry of the same name; first == i means there is none. With
        // names A, B, A the third finds k = 0, and the warning gives entry 1.
        for (std::size_t k = 0; k < i && first == i; ++k) {
            if (hog_same_name(entries[k].name(), name)) {
                first = k;
            }
        }
        char file[entry_file_room];
        (void)file_name_of(name, file);
        // A repeated name gets this warning alone, without the one about DOS names.
        if (first != i) {
            txb_cli::print(messages(), before);
            say_number("Warning: the archive holds this name more than once, and the game finds "
                       "only entry ",
                       first + 1, "", file);
        } else if (!hog_is_dos_name(name)) {
            txb_cli::print(messages(), before);
            warn_not_dos(file);
        }
    }
}

std::size_t find_entry(const archive& a, const char* typed) noexcept
{
    const std::size_t first = hog_find_typed({a.entries, a.count}, typed);
    // An index of a.count or more means nothing was found, so it is tested before the entry is
    // read. The count uses the entry's own name, not the text typed.
    if (first < a.count && count_named(a, a.entries[first].name()) > 1) {
        say_number("The archive holds this name more than once; the first of them, entry ",
                   first + 1, ", is used", typed);
    }
    return first;
}

} // namespace txbhog
