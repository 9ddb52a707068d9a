// encode and decode: a text to TXB and back, with no archive, for a folder
// that unpack wrote. The text is read by the rule every text is read by
// (UTF-8, UTF-16, else one byte a character), an input of the wrong kind is
// refused, and the output is written whole, as every output is.
#include <algorithm>
#include <cstring>

#include <txb/txb.hpp>

#include "entry_input.hpp"

namespace txbhog {

namespace {

constexpr std::size_t block_size = std::size_t{64} << 10;
unsigned char block[block_size];
unsigned char decoded[txb_to_text_capacity(block_size)];

// Says where the output would land in the input; false where it is safe.
bool output_is_input(const txb_cli::input_file& in, const char* input, const char* output) noexcept
{
    const bool to_standard_output = std::strcmp(output, "-") == 0;
    if (to_standard_output ? txb_cli::stdout_is_data(in, output) : txb_cli::same_file(in, output)) {
        say("Input and output are the same file", input);
        return true;
    }
    return false;
}

// What look_up finds at the output's name; standard output is taken for
// one that may wait, whatever it is.
txb_cli::input_file output_there(const char* output) noexcept
{
    if (std::strcmp(output, "-") == 0) {
        txb_cli::input_file there;
        there.identified = true;
        return there;
    }
    return txb_cli::look_up(output);
}

} // namespace

int encode(char** args) noexcept
{
    const char* const input = args[0];
    const char* const output = args[1];
    new_data d;
    if (const int s = open_new_data({output, "Input and output are the same file", "Not encoded"},
                                    nullptr, input, true, d);
        s != status_ok) {
        return s;
    }
    if (output_is_input(d.in, input, output)) {
        return status_cannot_open;
    }
    // The encoded text: from its scratch copy, or encoded as the file is
    // read again.
    struct feeding {
        new_data& d;
        std::uint64_t at = 0;
    } feed{d};
    bool read_failed = false;
    const int s = write_output(
        output, output_there(output), d.size,
        {[](void* context, const unsigned char*& bytes, std::size_t& n) noexcept {
             auto& f = *static_cast<feeding*>(context);
             n = static_cast<std::size_t>(std::min<std::uint64_t>(f.d.size - f.at, block_size));
             bytes = block;
             if (n != 0 && !f.d.reader.read(f.d.reader.context, f.at, block, n)) {
                 return false;
             }
             f.at += n;
             return true;
         },
         &feed},
        read_failed);
    if (read_failed) {
        say_cannot_read(d.spool != nullptr ? "Can't read the temporary copy of file"
                                           : "Can't read file",
                        input, d.source.why);
    }
    return s;
}

int decode(char** args) noexcept
{
    const char* const input = args[0];
    const char* const output = args[1];
    txb_cli::input_file in =
        std::strcmp(input, "-") == 0 ? txb_cli::open_standard_input() : txb_cli::open_input(input);
    if (in.stream == nullptr) {
        say_why("Can't open file", input, txb_cli::last_error());
        return status_cannot_open;
    }
    struct closing {
        std::FILE* f;
        ~closing() { (void)std::fclose(f); } // only read
    } close_in{in.stream};
    if (output_is_input(in, input, output)) {
        return status_cannot_open;
    }
    (void)std::setvbuf(in.stream, nullptr, _IONBF, 0);
    // Read ahead of opening the output: what is not TXB is not decoded.
    std::size_t first = std::fread(block, 1, block_size, in.stream);
    if (std::ferror(in.stream) != 0) {
        say_why("Can't read file", input, txb_cli::last_error());
        return status_io_failed;
    }
    const bool whole = first < block_size;
    const std::span<const unsigned char> sample{block, first};
    const bool archive = first >= hog_signature_size &&
                         std::equal(hog_signature, hog_signature + hog_signature_size, block);
    const txb_form form = txb_what_holds(sample, whole, txb_is_txb_name(input)).form;
    if (archive) {
        say("The file is a HOG archive, not a TXB file, and was not decoded; take an entry out "
            "of it with txbhog unbrief",
            input);
        return status_usage;
    }
    if (form == txb_form::text) {
        say("The file holds plain text already, not TXB, so there is nothing to decode", input);
        return status_usage;
    }
    if (form == txb_form::binary) {
        say("The file holds binary data (an image or a program, say), not TXB, and was not "
            "decoded",
            input);
        return status_usage;
    }
    struct feeding {
        std::FILE* in;
        std::size_t first;
    } feed{in.stream, first};
    bool read_failed = false;
    const int s =
        write_output(output, output_there(output), 0,
                     {[](void* context, const unsigned char*& bytes, std::size_t& n) noexcept {
                          auto& f = *static_cast<feeding*>(context);
                          std::size_t got = f.first;
                          f.first = 0;
                          if (got == 0) {
                              got = std::fread(block, 1, block_size, f.in);
                              if (got == 0 && std::ferror(f.in) != 0) {
                                  return false;
                              }
                          }
                          n = txb_to_text({block, got}, decoded);
                          bytes = decoded;
                          return true;
                      },
                      &feed},
                     read_failed);
    if (read_failed) {
        say_why("Can't read file", input, txb_cli::last_error());
    }
    return s;
}

} // namespace txbhog
