// The few file operations that differ between systems, for the programs.
#ifndef TXB_CLI_FILES_HPP
#define TXB_CLI_FILES_HPP

#include <cstdio>

namespace txb_cli {

// Opens `name` for reading bytes. Null when it cannot be opened as a file;
// a folder counts as that, even where the system would open it.
std::FILE* open_input(const char* name) noexcept;

// Creates or truncates `name` for writing bytes; null on failure.
std::FILE* open_output(const char* name) noexcept;

// True when `output_name` is the very file `input` reads (same device and
// file number, whatever the spelling or link), so opening it for writing
// would truncate the input before it is read. Only regular files count.
bool same_file(std::FILE* input, const char* output_name) noexcept;

} // namespace txb_cli

#endif // TXB_CLI_FILES_HPP
