// txbhog: lists a HOG archive's entries, takes one out (as it is, or
// decoded from TXB to text), and puts one in (as it is, or encoded from
// text to TXB), or removes one.
#include <cstring>

#include <txb/version.hpp>

#include "txbhog.hpp"

namespace {

constexpr const char* usage =
    "txbhog - part of txbtools, free software under the MIT licence\n"
    "The entries of a Descent HOG archive, out and in again.\n"
    "Usage: txbhog list    ARCHIVE              each entry's size and name\n"
    "       txbhog extract ARCHIVE NAME OUTPUT  the entry's bytes as they are\n"
    "       txbhog unbrief ARCHIVE NAME OUTPUT  the entry decoded from TXB to text\n"
    "       txbhog put     ARCHIVE NAME INPUT   INPUT's bytes become the entry\n"
    "       txbhog enbrief ARCHIVE NAME INPUT   INPUT encoded from text to TXB becomes the entry\n"
    "       txbhog remove  ARCHIVE NAME\n"
    "       txbhog --help | --version\n"
    "Example: txbhog unbrief mission.hog briefing.txb briefing.txt\n";

struct command {
    const char* name;
    int arguments; // after the command's name
    int (*run)(char** args) noexcept;
};

constexpr command commands[] = {
    {"list", 1, txbhog::list}, {"extract", 3, txbhog::extract}, {"unbrief", 3, txbhog::unbrief},
    {"put", 3, txbhog::put},   {"enbrief", 3, txbhog::enbrief}, {"remove", 2, txbhog::remove},
};

} // namespace

int main(int argc, char** argv)
{
    argv = txb_cli::utf8_arguments(argc, argv);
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
    if (argc >= 2) {
        for (const command& c : commands) {
            if (std::strcmp(argv[1], c.name) == 0 && argc - 2 == c.arguments) {
                return c.run(argv + 2);
            }
        }
    }
    (void)std::fputs(usage, stderr); // nothing is left to tell should this fail
    return txbhog::status_usage;
}
