// The input of put, enbrief and encode, read and bounded as it comes.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <txb/txb.hpp>

#include "entry_input.hpp"
#include "replace.hpp"

namespace txbhog {

namespace {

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

// Reads the entry's data from a regular file's text, encoding it again
// block by block as the pass that counted it did: each read follows the
// one before (or starts again at 0). A file that is no longer as that pass
// found it (its times, its size, the bytes its text encodes to) fails the
// read, as changed.
bool read_encoded_at(void* context, std::uint64_t offset, unsigned char* to,
                     std::size_t count) noexcept
{
    auto& d = *static_cast<new_data*>(context);
    std::FILE* const raw = d.in.stream;
    const auto changed = [&] {
        d.source.why = {true, 0, false, true};
        return false;
    };
    if (offset != d.produced || offset == 0) {
        if (offset != 0 || std::fseek(raw, 0, SEEK_SET) != 0) {
            d.source.why = {true, txb_cli::last_error(), false, false};
            return false;
        }
        if (!txb_cli::look_up(d.name).unchanged(d.in)) {
            return changed();
        }
        d.text = txb_begin_text(d.encoding);
        d.produced = 0;
        d.pending = 0;
    }
    const auto refill = [&] {
        const std::size_t got = std::fread(input_block, 1, input_block_size, raw);
        const std::size_t bytes = txb_read_text(d.text, {input_block, got}, read_text);
        d.pending = text_to_txb({read_text, bytes}, encoded);
        d.pending_at = 0;
        return got;
    };
    while (count > 0) {
        if (d.pending == 0 && refill() == 0) {
            if (std::ferror(raw) != 0) {
                d.source.why = {true, txb_cli::last_error(), false, false};
                return false;
            }
            return changed(); // fewer bytes than were counted
        }
        const std::size_t k = count < d.pending ? count : d.pending;
        std::memcpy(to, encoded + d.pending_at, k);
        to += k;
        count -= k;
        d.pending -= k;
        d.pending_at += k;
        d.produced += k;
    }
    if (d.produced == d.size) {
        // The whole entry: what is left of the file encodes to nothing, as
        // it did, and the file is still as it was found.
        while (d.pending == 0 && refill() != 0) {
        }
        txb_end_text(d.text);
        if (d.pending != 0 || d.text.kinds != 0 || std::ferror(raw) != 0 ||
            !txb_cli::look_up(d.name).unchanged(d.in)) {
            return changed();
        }
    }
    return true;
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
    // A regular file is read again as the archive is written, and encoded
    // then: here its bytes are only counted.
    const bool in_place = raw == d.in.stream && d.name != nullptr;
    if (!in_place) {
        d.spool = txb_cli::scratch_file(d.spooled_beside ? d.archive_name : nullptr);
        if (d.spool == nullptr) {
            return copy_failed();
        }
        (void)std::setvbuf(d.spool, nullptr, _IONBF, 0);
    }
    txb_text_reader r = txb_begin_text(txb_text_encoding_of(scan));
    for (std::size_t got = 0; (got = std::fread(input_block, 1, input_block_size, raw)) != 0;) {
        const std::size_t bytes = txb_read_text(r, {input_block, got}, read_text);
        const std::size_t n = text_to_txb({read_text, bytes}, encoded);
        if (d.size + n > hog_max_entry_size) {
            say_too_large(name);
            return status_cannot_open;
        }
        if (!in_place && r.kinds == 0 && !spool_write(d, d.spool, d.size, encoded, n)) {
            return copy_failed();
        }
        d.size += n;
    }
    txb_end_text(r);
    if (std::ferror(raw) != 0) {
        return read_failed();
    }
    if (r.kinds != 0) {
        refuse_characters(r, name, d.not_done);
        return status_usage;
    }
    if (!in_place && std::fflush(d.spool) != 0) {
        return copy_failed();
    }
    if (r.encoding != txb_text_encoding::latin1) {
        say(r.encoding == txb_text_encoding::utf16le || r.encoding == txb_text_encoding::utf16be
                ? "Read as UTF-16, each character stored as one byte (Latin-1)"
                : "Read as UTF-8, each character stored as one byte (Latin-1)",
            name);
    }
    if (in_place) {
        d.encoding = txb_text_encoding_of(scan);
        d.source.file = d.in.stream;
        d.reader = {read_encoded_at, &d, d.size, nullptr};
        return status_ok;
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

} // namespace

int open_new_data(const input_use& use, const char* entry, const char* name, bool encode,
                  new_data& d) noexcept
{
    d.archive_name = use.beside;
    d.not_done = use.not_done;
    const bool standard_input = std::strcmp(name, "-") == 0;
    d.in = standard_input ? txb_cli::open_standard_input() : txb_cli::open_input(name);
    d.name = standard_input ? nullptr : name; // a file that can be looked at again
    if (d.in.stream == nullptr) {
        if (txb_cli::is_socket(name)) {
            say("Input is a socket, not a file, and was not read", name);
        } else {
            say_why("Can't open file", name, txb_cli::last_error());
        }
        return status_cannot_open;
    }
    if (txb_cli::same_file(d.in, use.beside)) {
        say(use.same, name);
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
        d.holds = txb_what_holds({input_block, first}, first == d.size, false).form;
        return refuse_text_as_txb(entry, name, {input_block, first}, first == d.size);
    }
    std::size_t first = std::fread(input_block, 1, input_block_size, d.in.stream);
    if (!encode) {
        const bool whole = first < input_block_size && std::feof(d.in.stream) != 0;
        d.holds = txb_what_holds({input_block, first}, whole, false).form;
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

} // namespace txbhog
