// What files.hpp asks of every system alike, built on the calls each system
// gives.
#include "files.hpp"

#include <cstring>

namespace txb_cli {

bool read_at(std::FILE* in, std::uint64_t offset, unsigned char* to, std::size_t count,
             read_failure& why) noexcept
{
    if (read_at(in, offset, to, count)) {
        return true;
    }
    const int code = last_error();
    const bool cut_short = std::ferror(in) == 0 && std::feof(in) != 0;
    why = {true, cut_short ? 0 : code, cut_short};
    return false;
}

bool sync_folder_of(const char* path) noexcept
{
    std::size_t n = 0; // the folder's length, its last separator included
    for (std::size_t i = 0; path[i] != '\0'; ++i) {
#if defined(_WIN32)
        const bool separator = path[i] == '/' || path[i] == '\\';
#else
        const bool separator = path[i] == '/';
#endif
        if (separator) {
            n = i + 1;
        }
    }
    char folder[4096 + 64];
    if (n >= sizeof folder) {
        return false;
    }
    if (n == 0) {
        return sync_folder(".");
    }
    std::memcpy(folder, path, n);
    folder[n > 1 ? n - 1 : n] = '\0'; // "/" stays the root
    return sync_folder(folder);
}

} // namespace txb_cli
