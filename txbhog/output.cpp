// An output written whole, for every command that writes one: a regular file
// that is there already is replaced as the archive is, so that on any
// failure it stays as it was; standard output, a new file, a pipe or a
// device is opened and written.
#include <cstring>

#include "replace.hpp"
#include "txbhog.hpp"

namespace txbhog {

// Each block is written before the next is asked for, because the feeds of extract, unbrief,
// encode and decode hand out the same static buffer every time.
int write_output(const char* out_name, const txb_cli::input_file& there, std::uint64_t size_hint,
                 output_feed feed, bool& read_failed) noexcept
{
    read_failed = false;
    const bool to_standard_output = std::strcmp(out_name, "-") == 0;
    // A name that output_descriptor gives a descriptor for is opened and written directly, even
    // where it leads to a regular file. Past the early returns below, `r` is non-null exactly
    // where `replace` is true.
    const bool replace = there.regular && txb_cli::output_descriptor(out_name) < 0;
    txb_cli::replacement* r = nullptr;
    std::FILE* out = nullptr;
    txb_cli::replace_error why;
    if (replace) {
        r = txb_cli::begin_replacement(out_name, nullptr, false, size_hint, why,
                                       {say_output_removed, say_output_finished, say_copy_left});
        // Nothing was begun, so there is nothing to abandon: a busy file or a failed write ends in
        // status_io_failed, the other cases in status_cannot_open.
        if (r == nullptr) {
            if (why.what == txb_cli::replace_failure::unfinished) {
                say_output_unfinished(out_name, why.code);
            } else if (why.what == txb_cli::replace_failure::busy) {
                say_gave_up(out_name, true);
                return status_io_failed;
            } else if (why.what == txb_cli::replace_failure::read_only) {
                say("Output is write-protected, and was left unchanged", out_name);
            } else if (why.what == txb_cli::replace_failure::write_failed) {
                say_why("Can't write file, which was left as it was", out_name, why.code);
                return status_io_failed;
            } else {
                say_why("Can't create a new file beside the output, which was left unchanged",
                        out_name, why.code);
            }
            return status_cannot_open;
        }
    } else {
        out = to_standard_output ? txb_cli::open_standard_output()
                                 : txb_cli::open_output(out_name, {});
        if (out == nullptr) {
            if (txb_cli::is_socket(out_name)) {
                say("Output is a socket, not a file, and was not written", out_name);
            } else {
                say_why("Can't open file", out_name, txb_cli::last_error());
            }
            return status_cannot_open;
        }
        (void)std::setvbuf(out, nullptr, _IONBF, 0);
    }
    bool written = true;
    int write_error = 0;
    const unsigned char* bytes = nullptr;
    std::size_t count = 0;
    // Asked for ahead of the loop, so that an empty input (count 0 at once) skips it and still has
    // its empty output committed or closed.
    bool read_ok = feed.next(feed.context, bytes, count);
    // An entry of 150000 bytes taken out by extract comes as 65536, 65536 and 18928 bytes, then a
    // count of 0 that ends the loop.
    while (read_ok && count > 0 && written) {
        written = r != nullptr ? txb_cli::write_replacement(r, bytes, count)
                               : std::fwrite(bytes, 1, count, out) == count;
        write_error = written ? 0 : txb_cli::last_error();
        if (written) {
            read_ok = feed.next(feed.context, bytes, count);
        }
    }
    if (r != nullptr) {
        // A failed read abandons the new file even where every write succeeded, or a cut-off copy
        // would replace the old file.
        if (!written || !read_ok) {
            txb_cli::abandon_replacement(r);
        } else if (!txb_cli::commit_replacement(r, why)) {
            written = false;
            write_error = why.code;
        }
    } else {
        const bool closed = txb_cli::close_output(out);
        // The close's error is taken only where all writes succeeded, so that an earlier write's
        // error is kept.
        if (!closed && written) {
            write_error = txb_cli::last_error();
        }
        written = closed && written;
    }
    // Tested ahead of `written`, which a failed read can leave true: without this, a cut-off
    // output would end in status_ok.
    if (!read_ok) {
        read_failed = true;
        return status_io_failed;
    }
    if (!written && why.what == txb_cli::replace_failure::unfinished) {
        say_output_unfinished(out_name, why.code);
        return status_io_failed;
    }
    if (!written && why.what == txb_cli::replace_failure::busy) {
        say_gave_up(out_name, true);
        return status_io_failed;
    }
    if (!written && why.what == txb_cli::replace_failure::changed) {
        say("File was changed by another program while the entry was being written; it was left "
            "as that program left it",
            out_name);
        return status_io_failed;
    }
    if (!written) {
        // Only a replaced file can be said to be as it was; one written directly may hold some
        // blocks already.
        say_why(replace ? "Can't write file, which was left as it was" : "Can't write file",
                out_name, write_error);
        return status_io_failed;
    }
    return status_ok;
}

} // namespace txbhog
