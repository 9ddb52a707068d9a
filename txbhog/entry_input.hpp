// The input of put, enbrief and encode: a file or a stream, read as far as
// is needed before an archive is locked, a text encoded by the rule every
// text is read by, and bounded as it comes.
#ifndef TXB_TXBHOG_ENTRY_INPUT_HPP
#define TXB_TXBHOG_ENTRY_INPUT_HPP

#include <cstdio>

#include <txb/txb.hpp>

#include "txbhog.hpp"

namespace txbhog {

// The new entry's data: the input file itself where it is a regular file
// (encoded as it is read, for enbrief), or else a copy (encoded, for
// enbrief) in a temporary file of its own, which the system removes when it
// is closed. Either way it is read a block at a time, in constant memory.
struct new_data {
    txb_cli::input_file in;
    std::FILE* spool = nullptr;
    std::FILE* raw = nullptr; // a text from a pipe, as it came, to be read twice
    read_source source;       // what `reader` reads through
    hog_reader reader;
    std::uint64_t size = 0;
    const char* archive_name = nullptr; // beside which scratch copies may go
    const char* not_done = nullptr;     // how a refusal of its characters starts
    txb_form holds = txb_form::empty;   // what its first block holds, not told by its name
    bool spooled_beside = false;        // the scratch copies moved beside the archive
    // A regular file's text, encoded again as it is read for the archive
    // (never copied): its name, its encoding, and how far the reading is.
    const char* name = nullptr;
    txb_text_encoding encoding = txb_text_encoding::latin1;
    txb_text_reader text;
    std::uint64_t produced = 0;
    std::size_t pending_at = 0; // encoded bytes not read yet, in a block of their own
    std::size_t pending = 0;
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

// What an input is read for: put's bytes as they are, enbrief's or
// encode's text encoded to TXB. `beside` is the file the input must not be
// (the archive, or encode's output), where scratch copies go when the
// folder for temporary files is full; `same` says that they are one.
struct input_use {
    const char* beside = nullptr;
    const char* same = "Archive and input are the same file";
    const char* not_done = "Not put in"; // how a refusal of its characters starts
};

// Opens the input `name` ("-" for standard input) of the entry `entry` (or
// of encode, with no entry), and reads it as far as the entry needs;
// reports and returns the status when it can't be had.
int open_new_data(const input_use& use, const char* entry, const char* name, bool encode,
                  new_data& d) noexcept;

} // namespace txbhog

#endif // TXB_TXBHOG_ENTRY_INPUT_HPP
