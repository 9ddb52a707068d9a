// The command line shared by UNBRIEF and ENBRIEF: two file names in, one
// conversion, one message at most, one exit status.
#ifndef TXB_CLI_TOOL_HPP
#define TXB_CLI_TOOL_HPP

#include <cstdio>

#include <txb/txb.hpp>

namespace txb_cli {

struct tool {
    const char* usage; // printed as it stands for a wrong argument count
    // Messages name a file as "<words> (<name>)".
    const char* cant_open_input;
    const char* cant_read_input;
    txb_status (*convert)(std::FILE* in, std::FILE* out) noexcept;
};

// Exit statuses, of all the programs.
enum status : int {
    status_ok = 0,
    status_usage = 1,       // wrong arguments (txbhog: or a name no entry can have)
    status_cannot_open = 2, // a file can't be opened (txbhog: or the entry isn't there)
    status_io_failed = 3,   // a read or a write failed
    status_damaged = 4,     // txbhog: a damaged archive, or a file of another kind
    status_input_close_failed = 255,
};

// Writes a message's text. Messages are the programs' only channel besides
// the exit status: should writing one fail too, nothing is left to tell,
// and the status still does.
inline void print(std::FILE* to, const char* text) noexcept
{
    (void)std::fputs(text, to);
}

int run(const tool& t, int argc, char** argv) noexcept;

} // namespace txb_cli

#endif // TXB_CLI_TOOL_HPP
