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

// Exit statuses.
enum status : int {
    status_ok = 0,
    status_usage = 1,
    status_cannot_open = 2,
    status_io_failed = 3,
    status_input_close_failed = 255,
};

int run(const tool& t, int argc, char** argv) noexcept;

} // namespace txb_cli

#endif // TXB_CLI_TOOL_HPP
