// txbhog: lists a HOG archive's entries, takes one out (as it is, or
// decoded from TXB to text), puts one in (as it is, or encoded from text to
// TXB), removes or renames one; makes an archive, takes one apart, and
// checks a mission file against its archive.
#include <cstring>

#include <txb/version.hpp>

#include "txbhog.hpp"

namespace {

constexpr const char* usage =
    "txbhog - part of txbtools, free software under the MIT licence\n"
    "The entries of a Descent HOG archive, out and in again, and whole missions.\n"
    "Usage: txbhog list    ARCHIVE              each entry's size and name\n"
    "       txbhog extract ARCHIVE NAME OUTPUT  the entry's bytes as they are\n"
    "       txbhog unbrief ARCHIVE NAME OUTPUT  the entry decoded from TXB to text\n"
    "       txbhog put     ARCHIVE NAME INPUT   INPUT's bytes become the entry\n"
    "       txbhog enbrief ARCHIVE NAME INPUT   INPUT encoded from text to TXB becomes the entry\n"
    "       txbhog remove  ARCHIVE NAME\n"
    "       txbhog rename  ARCHIVE NAME NEWNAME the entry keeps its place and its bytes\n"
    "       txbhog new     ARCHIVE [SOURCE...]  a new archive of the files and folders given\n"
    "       txbhog unpack  ARCHIVE FOLDER       every entry into FOLDER, as new takes it back\n"
    "       txbhog check   MISSION...           mission files (.msn, .mn2) against their archives\n"
    "       txbhog encode  TEXT TXB             TEXT encoded to TXB, read as enbrief reads it\n"
    "       txbhog decode  TXB TEXT             TXB decoded to text\n"
    "       txbhog --help | --version\n"
    "INPUT, OUTPUT, TEXT and TXB may be -, for standard input and output; an ARCHIVE, FOLDER,\n"
    "SOURCE or MISSION may not (write ./- for a file named -).\n"
    "Example: txbhog unbrief mission.hog briefing.txb briefing.txt\n";

struct command {
    const char* name;
    int arguments; // after the command's name; at least so many where `more`
    bool more;
    // The arguments (bit N for the Nth after the command's name, the last
    // bit for every one past it) that name a file that can't be standard
    // input or output.
    unsigned files;
    // The arguments (bits as above) that are entry names, not files.
    unsigned names;
    int (*run)(char** args, int count) noexcept;
};

template <int (*run)(char**) noexcept> int fixed(char** args, int /*count*/) noexcept
{
    return run(args);
}

constexpr unsigned all_files = ~0U;

constexpr command commands[] = {
    {"list", 1, false, 1, 0, fixed<txbhog::list>},
    {"extract", 3, false, 1, 2, fixed<txbhog::extract>},
    {"unbrief", 3, false, 1, 2, fixed<txbhog::unbrief>},
    {"put", 3, false, 1, 2, fixed<txbhog::put>},
    {"enbrief", 3, false, 1, 2, fixed<txbhog::enbrief>},
    {"remove", 2, false, 1, 2, fixed<txbhog::remove>},
    {"rename", 3, false, 1, 6, fixed<txbhog::rename>},
    {"new", 1, true, all_files, 0, txbhog::make},
    {"unpack", 2, false, 3, 0, fixed<txbhog::unpack>},
    {"check", 1, true, all_files, 0, txbhog::check},
    {"encode", 2, false, 0, 0, fixed<txbhog::encode>},
    {"decode", 2, false, 0, 0, fixed<txbhog::decode>},
};

// Whether an argument that names a file is "-", said.
bool refuses_a_stream(const command& c, char** args, int count) noexcept
{
    constexpr int last_bit = 31;
    for (int i = 0; i < count; ++i) {
        if (((c.files >> (i < last_bit ? i : last_bit)) & 1U) != 0 &&
            std::strcmp(args[i], "-") == 0) {
            txbhog::say("Standard input or output can't be an archive, a folder or a mission file; "
                        "write ./- for a file named -",
                        args[i]);
            return true;
        }
    }
    return false;
}

// No message goes into a file the command reads or writes.
void keep_messages_out_of_files(const command& c, char** args, int count) noexcept
{
    constexpr int last_bit = 31;
    for (int i = 0; i < count; ++i) {
        if (((c.names >> (i < last_bit ? i : last_bit)) & 1U) == 0) {
            txbhog::keep_messages_out_of(args[i]);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    argv = txb_cli::utf8_arguments(argc, argv);
#if !defined(_WIN32)
    // Each message a line, written whole in one write: two runs that speak
    // at the same moment never mix within a line. (Windows buffers a line
    // as a whole stream, which would hold a message back.)
    (void)std::setvbuf(stderr, nullptr, _IOLBF, 8192);
#endif
    // A write past the file-size limit fails, and is said, as any other.
    txb_cli::ignore_file_size_signal();
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        return std::fputs(usage, stdout) >= 0 && std::fflush(stdout) == 0
                   ? txbhog::status_ok
                   : txbhog::status_io_failed;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        return std::printf("txbhog (txbtools) %d.%d.%d\n", TXB_VERSION_MAJOR, TXB_VERSION_MINOR,
                           TXB_VERSION_PATCH) > 0 &&
                       std::fflush(stdout) == 0
                   ? txbhog::status_ok
                   : txbhog::status_io_failed;
    }
    bool known = argc < 2;
    for (const command& c : commands) {
        if (argc >= 2 && std::strcmp(argv[1], c.name) == 0) {
            const int count = argc - 2;
            if (count == c.arguments || (c.more && count > c.arguments)) {
                keep_messages_out_of_files(c, argv + 2, count);
                return refuses_a_stream(c, argv + 2, count) ? txbhog::status_usage
                                                            : c.run(argv + 2, count);
            }
            known = true;
            (void)std::fprintf(txbhog::messages(), "txbhog %s takes %s%d %s; see the usage below\n",
                               c.name, c.more ? "at least " : "", c.arguments,
                               c.arguments == 1 ? "argument" : "arguments");
        }
    }
    if (!known) {
        txbhog::say("Unknown command; the commands are below", argv[1]);
    }
    (void)std::fputs(usage, txbhog::messages()); // nothing is left to tell should this fail
    return txbhog::status_usage;
}
