// What files.hpp asks of every system alike, built on the calls each system
// gives.
#include "files.hpp"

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

} // namespace txb_cli
