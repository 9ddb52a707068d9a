// The commands that change an archive: put, enbrief and remove. Each holds
// the archive's exclusive lock from reading it to putting the whole new
// archive in its place, written beside it.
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

// The new entry's data: the input file itself where it is a regular file
// put as it is, or else a copy (encoded, for enbrief) in a temporary file
// of its own, which the system removes when it is closed. Either way it is
// read a block at a time, in constant memory.
struct new_data {
    txb_cli::input_file in;
    std::FILE* spool = nullptr;
    std::FILE* raw = nullptr; // a text from a pipe, as it came, to be read twice
    read_source source;       // what `reader` reads through
    hog_reader reader;
    std::uint64_t size = 0;
    const char* archive_name = nullptr;
    bool spooled_beside = false; // the scratch copies moved beside the archive
    ~new_data()
    {
        if (in.stream != nullptr) {
            (void)std::fclose(in.stream); // only read
        }
        if (spool != nullptr) {
            (void)std::fclose(spool); // a scratch copy
        }
        if (raw != nullptr) {
            (void)std::fclose(raw); // a scratch copy
        }
    }
};

// The input moves through these, a block at a time.
constexpr std::size_t input_block_size = std::size_t{64} << 10;
unsigned char input_block[input_block_size];
unsigned char encoded[text_to_txb_capacity(input_block_size)];
unsigned char read_text[input_block_size];

void say_too_large(const char* name) noexcept
{
    say("Too large for an entry of a HOG archive, whose entries hold 4 GiB at most", name);
}

// Copies the rest of the input into the spool as it is, `input_block`
// holding its first `first` bytes already (spool_text encodes).
// Writes `n` bytes to a scratch copy that holds `held` bytes so far; where
// the folder for temporary files runs out of room, the copies move beside
// the archive, with what they hold, and go on there.
bool spool_write(new_data& d, std::FILE*& spool, std::uint64_t held, const unsigned char* bytes,
                 std::size_t n) noexcept
{
    if (std::fwrite(bytes, 1, n, spool) == n) {
        return true;
    }
    const int code = txb_cli::last_error();
    std::FILE* moved = d.spooled_beside || !txb_cli::space_ran_out(code)
                           ? nullptr
                           : txb_cli::scratch_file(d.archive_name);
    if (moved == nullptr) {
        return false;
    }
    (void)std::setvbuf(moved, nullptr, _IONBF, 0);
    bool ok = true;
    for (std::uint64_t at = 0; ok && at < held;) {
        const auto k =
            static_cast<std::size_t>(held - at < input_block_size ? held - at : input_block_size);
        ok = txb_cli::read_at(spool, at, read_text, k) && std::fwrite(read_text, 1, k, moved) == k;
        at += k;
    }
    (void)std::fclose(spool); // a scratch copy
    spool = moved;
    d.spooled_beside = true;
    return ok && std::fseek(spool, 0, SEEK_END) == 0 && std::fwrite(bytes, 1, n, spool) == n;
}

// Says that a scratch copy of the input could not be made, and where.
int say_spool_failed(const new_data& d, const char* name) noexcept
{
    const int code = txb_cli::last_error();
    char words[4200];
    (void)std::snprintf(words, sizeof words, "Can't make a temporary copy of file in %s%s",
                        txb_cli::scratch_folder(),
                        d.spooled_beside ? ", nor beside the archive" : "");
    say_why(words, name, code);
    return status_io_failed;
}

int spool_input(new_data& d, const char* name, std::size_t first) noexcept
{
    d.spool = txb_cli::scratch_file();
    if (d.spool == nullptr) {
        return say_spool_failed(d, name);
    }
    (void)std::setvbuf(d.spool, nullptr, _IONBF, 0);
    for (std::size_t n = first; n != 0;
         n = std::fread(input_block, 1, input_block_size, d.in.stream)) {
        if (d.size + n > hog_max_entry_size) {
            say_too_large(name);
            return status_cannot_open;
        }
        if (!spool_write(d, d.spool, d.size, input_block, n)) {
            return say_spool_failed(d, name);
        }
        d.size += n;
    }
    if (std::ferror(d.in.stream) != 0) {
        say_why("Can't read file", name, txb_cli::last_error());
        return status_io_failed;
    }
    if (std::fflush(d.spool) != 0) {
        return say_spool_failed(d, name);
    }
    d.source.file = d.spool;
    d.reader = {read_source_at, &d.source, d.size, nullptr};
    return status_ok;
}

// Says every kind of character of the text that no byte can hold.
void refuse_characters(const txb_text_reader& r, const char* name) noexcept
{
    if (r.kinds == 1) {
        txb_cli::print(messages(),
                       "Not put in: the text holds a character that no byte can hold, and "
                       "a TXB file keeps one byte per character; replace it, then try "
                       "again");
    } else {
        (void)std::fprintf(messages(),
                           "Not put in: the text holds %zu%s kinds of character that no byte can "
                           "hold, and a TXB file keeps one byte per character; replace them, then "
                           "try again",
                           r.kinds, r.more != 0 ? " or more" : "");
    }
    say("", name);
    for (std::size_t i = 0; i < r.kinds; ++i) {
        const txb_refused& k = r.refused[i];
        const auto c = static_cast<std::uint32_t>(k.code_point);
        // Spaces, joiners and marks that would not show are named by their code alone.
        const bool invisible = (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
                               (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0xFEFF ||
                               (c >= 0xFFF0 && c != 0xFFFD && c <= 0xFFFF) ||
                               (c >= 0x0300 && c <= 0x036F);
        char utf8[5] = {};
        if (!invisible) {
            if (c < 0x800) {
                utf8[0] = static_cast<char>(0xC0U | (c >> 6U));
                utf8[1] = static_cast<char>(0x80U | (c & 0x3FU));
            } else if (c < 0x10000) {
                utf8[0] = static_cast<char>(0xE0U | (c >> 12U));
                utf8[1] = static_cast<char>(0x80U | ((c >> 6U) & 0x3FU));
                utf8[2] = static_cast<char>(0x80U | (c & 0x3FU));
            } else {
                utf8[0] = static_cast<char>(0xF0U | (c >> 18U));
                utf8[1] = static_cast<char>(0x80U | ((c >> 12U) & 0x3FU));
                utf8[2] = static_cast<char>(0x80U | ((c >> 6U) & 0x3FU));
                utf8[3] = static_cast<char>(0x80U | (c & 0x3FU));
            }
        }
        const auto count = static_cast<unsigned long long>(k.count);
        char times[32];
        (void)std::snprintf(times, sizeof times, "%llu times", count);
        (void)std::fprintf(messages(), "  %s%s%sU+%04X%s: %s, first at line %llu, column %llu\n",
                           invisible ? "" : "\"", utf8, invisible ? "" : "\" (",
                           static_cast<unsigned>(c), invisible ? "" : ")",
                           count == 1   ? "once"
                           : count == 2 ? "twice"
                                        : times,
                           static_cast<unsigned long long>(k.line),
                           static_cast<unsigned long long>(k.column));
    }
    if (r.more != 0) {
        (void)std::fprintf(messages(), "  and %llu more of other kinds\n",
                           static_cast<unsigned long long>(r.more));
    }
}

// Encodes a text into the spool by the rule every text is read by: UTF-8
// and UTF-16 read as such, anything else byte for byte. Two passes, the
// first to tell the encoding: a text from a pipe is kept as it came for
// the second. `input_block` holds its first `first` bytes already.
int spool_text(new_data& d, const char* name, std::size_t first) noexcept
{
    const auto copy_failed = [&] { return say_spool_failed(d, name); };
    std::FILE* raw = d.in.stream;
    if (!d.in.regular) {
        raw = d.raw = txb_cli::scratch_file();
        if (raw == nullptr) {
            return copy_failed();
        }
        (void)std::setvbuf(raw, nullptr, _IONBF, 0);
        // A stream is bounded as it comes: every character that a text can
        // hold takes at most two bytes of it (UTF-8, UTF-16) beside the
        // carriage returns and NULs that encode to nothing, so past twice
        // the limit of those it can't fit an entry, and past four times the
        // limit in all it is no text worth reading on.
        std::uint64_t held = 0;
        std::uint64_t counted = 0; // the bytes that are neither CR nor NUL
        for (std::size_t got = first; got != 0;
             got = std::fread(input_block, 1, input_block_size, d.in.stream)) {
            for (std::size_t i = 0; i < got; ++i) {
                counted += input_block[i] != '\r' && input_block[i] != 0 ? 1U : 0U;
            }
            if (counted / 2 > hog_max_entry_size || held + got > 4 * hog_max_entry_size) {
                say_too_large(name);
                return status_cannot_open;
            }
            if (!spool_write(d, d.raw, held, input_block, got)) {
                return copy_failed();
            }
            held += got;
        }
        raw = d.raw;
        if (std::ferror(d.in.stream) != 0) {
            say_why("Can't read file", name, txb_cli::last_error());
            return status_io_failed;
        }
    }
    const auto read_failed = [&] {
        say_why(raw == d.raw ? "Can't read the temporary copy of file" : "Can't read file", name,
                txb_cli::last_error());
        return status_io_failed;
    };
    txb_text_scan scan;
    if (std::fseek(raw, 0, SEEK_SET) != 0) {
        return read_failed();
    }
    for (std::size_t got = 0; (got = std::fread(input_block, 1, input_block_size, raw)) != 0;) {
        txb_scan_text(scan, {input_block, got});
    }
    if (std::ferror(raw) != 0 || std::fseek(raw, 0, SEEK_SET) != 0) {
        return read_failed();
    }
    d.spool = txb_cli::scratch_file(d.spooled_beside ? d.archive_name : nullptr);
    if (d.spool == nullptr) {
        return copy_failed();
    }
    (void)std::setvbuf(d.spool, nullptr, _IONBF, 0);
    txb_text_reader r = txb_begin_text(txb_text_encoding_of(scan));
    for (std::size_t got = 0; (got = std::fread(input_block, 1, input_block_size, raw)) != 0;) {
        const std::size_t bytes = txb_read_text(r, {input_block, got}, read_text);
        const std::size_t n = text_to_txb({read_text, bytes}, encoded);
        if (d.size + n > hog_max_entry_size) {
            say_too_large(name);
            return status_cannot_open;
        }
        if (r.kinds == 0 && !spool_write(d, d.spool, d.size, encoded, n)) {
            return copy_failed();
        }
        d.size += n;
    }
    txb_end_text(r);
    if (std::ferror(raw) != 0) {
        return read_failed();
    }
    if (r.kinds != 0) {
        refuse_characters(r, name);
        return status_usage;
    }
    if (std::fflush(d.spool) != 0) {
        return copy_failed();
    }
    if (r.encoding != txb_text_encoding::latin1) {
        say(r.encoding == txb_text_encoding::utf16le || r.encoding == txb_text_encoding::utf16be
                ? "Read as UTF-16, each character stored as one byte (Latin-1)"
                : "Read as UTF-8, each character stored as one byte (Latin-1)",
            name);
    }
    d.source.file = d.spool;
    d.reader = {read_source_at, &d.source, d.size, nullptr};
    return status_ok;
}

// A plain text put into a .txb or .ctb entry as it is: the game would
// decode it into garbage.
int refuse_text_as_txb(const char* entry, const char* name, std::span<const unsigned char> sample,
                       bool whole) noexcept
{
    if (!txb_is_txb_name(entry) || txb_what_holds(sample, whole, false).form != txb_form::text) {
        return status_ok;
    }
    txb_cli::print(messages(),
                   "The file holds plain text, which the game would show scrambled in ");
    print_shown(entry);
    txb_cli::print(messages(),
                   "; encode it with txbhog enbrief, or give the entry a name ending in "
                   ".tex, which the game reads as it is");
    say("", name);
    return status_usage;
}

// Opens the input of put or enbrief, and reads it as far as the entry needs
// before the archive is locked; reports and returns the status when it
// can't be had.
int open_new_data(const char* archive_name, const char* entry, const char* name, bool encode,
                  new_data& d) noexcept
{
    d.archive_name = archive_name;
    d.in = std::strcmp(name, "-") == 0 ? txb_cli::open_standard_input() : txb_cli::open_input(name);
    if (d.in.stream == nullptr) {
        say_why("Can't open file", name, txb_cli::last_error());
        return status_cannot_open;
    }
    if (txb_cli::same_file(d.in, archive_name)) {
        say("Archive and input are the same file", name);
        return status_cannot_open;
    }
    (void)std::setvbuf(d.in.stream, nullptr, _IONBF, 0);
    // A regular file's size is known from the start: no need to read it
    // first. (Files of the system's own, such as those in /proc, say 0.)
    if (!encode && d.in.regular && d.in.size != 0) {
        if (d.in.size > hog_max_entry_size) {
            say_too_large(name);
            return status_cannot_open;
        }
        d.size = d.in.size;
        d.source.file = d.in.stream;
        d.reader = {read_source_at, &d.source, d.size, nullptr};
        const auto first =
            static_cast<std::size_t>(d.size < input_block_size ? d.size : input_block_size);
        if (!txb_cli::read_at(d.in.stream, 0, input_block, first, d.source.why)) {
            say_cannot_read("Can't read file", name, d.source.why);
            return status_io_failed;
        }
        return refuse_text_as_txb(entry, name, {input_block, first}, first == d.size);
    }
    std::size_t first = std::fread(input_block, 1, input_block_size, d.in.stream);
    if (!encode) {
        const bool whole = first < input_block_size && std::feof(d.in.stream) != 0;
        if (const int s = refuse_text_as_txb(entry, name, {input_block, first}, whole);
            s != status_ok) {
            return s;
        }
    }
    if (encode) {
        // A TXB file encoded again would be unreadable in the game.
        const bool whole = first < input_block_size && std::feof(d.in.stream) != 0;
        const std::span<const unsigned char> sample{input_block, first};
        const txb_form form = txb_what_holds(sample, whole, txb_is_txb_name(name)).form;
        if (form == txb_form::txb) {
            say("The file holds TXB already, and would be encoded twice; to put it in as it is, "
                "use txbhog put",
                name);
            return status_usage;
        }
        // Only a text is encoded: by the rule the page opens files by.
        const bool archive =
            first >= hog_signature_size &&
            std::equal(hog_signature, hog_signature + hog_signature_size, sample.data());
        if (archive || form == txb_form::binary) {
            say(archive ? "The file is a HOG archive, not a text, and was not encoded"
                        : "The file holds binary data (an image or a program, say, or a text in "
                          "UTF-16 without its byte-order mark), not a text, and was not encoded; "
                          "to put it in as it is, use txbhog put",
                name);
            return status_usage;
        }
    }
    return encode ? spool_text(d, name, first) : spool_input(d, name, first);
}

int put_entry(char** args, bool encode) noexcept
{
    const char* const entry_name = args[1]; // as typed, for messages
    char bytes[hog_name_field_size];
    const std::size_t length = new_entry_name(entry_name, bytes);
    if (length == hog_no_name) {
        return status_usage;
    }
    const std::string_view stored(bytes, length);
    archive a;
    new_data data;
    hog_item* items = nullptr;
    // The input is read, and a pipe's copied aside, before the archive is
    // locked: no other run waits on whoever writes into the pipe.
    int s = open_new_data(args[0], entry_name, args[2], encode, data);
    if (s == status_ok) {
        s = open_for_change(a, args[0]);
    }
    if (s == status_ok && txb_cli::same_file(a.file, args[2])) {
        say("Archive and input are the same file", args[2]);
        s = status_cannot_open;
    }
    if (s == status_ok) {
        const std::size_t at = find_entry(a, entry_name);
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
                hog_make_name_field(stored, fresh.name_field);
                if (!hog_is_dos_name(stored)) {
                    say("Warning: not a DOS 8.3 name, so the original game will not find the "
                        "entry",
                        entry_name);
                }
                if (count > hog_game_entry_limit) {
                    (void)std::fprintf(messages(),
                                       "Warning: the archive now holds %zu entries, and the "
                                       "original game loads no more than %zu",
                                       count, hog_game_entry_limit);
                    say("", a.name);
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
    char bytes[hog_name_field_size];
    const std::size_t length = new_entry_name(new_name, bytes);
    if (length == hog_no_name) {
        return status_usage;
    }
    const std::string_view stored(bytes, length);
    archive a;
    int s = open_for_change(a, args[0]);
    if (s != status_ok) {
        close_archive(a);
        return s;
    }
    const std::size_t at = find_entry(a, args[1]);
    std::size_t other = a.count;
    for (std::size_t i = 0; i < a.count && at < a.count; ++i) {
        if (i != at && other == a.count && hog_same_name(a.entries[i].name(), stored)) {
            other = i;
        }
    }
    auto* items = at == a.count || other != a.count
                      ? nullptr
                      : static_cast<hog_item*>(std::calloc(a.count + 1, sizeof(hog_item)));
    if (at == a.count) {
        say("No such entry in the archive", args[1]);
        s = status_cannot_open;
    } else if (other != a.count) {
        say_number("Another entry, number ", other + 1,
                   ", has that name already, whatever the case; nothing was changed", new_name);
        s = status_usage;
    } else if (items == nullptr) {
        say("Not enough memory to write archive", a.name);
        s = status_io_failed;
    } else {
        for (std::size_t i = 0; i < a.count; ++i) {
            items[i] = hog_keep(a.entries[i], a.reader);
        }
        hog_make_name_field(stored, items[at].name_field);
        if (!hog_is_dos_name(stored)) {
            say("Warning: not a DOS 8.3 name, so the original game will not find the entry",
                new_name);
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
