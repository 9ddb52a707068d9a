// Reading from a hog_reader, whichever kind it is.
#ifndef TXB_HOG_READ_HPP
#define TXB_HOG_READ_HPP

#include <cstring>

#include <txb/hog.hpp>

namespace hog_detail {

// The `count` bytes at `offset` into `to`; false when they are not all
// within the reader or its function fails.
inline bool read(const hog_reader& r, std::uint64_t offset, unsigned char* to,
                 std::size_t count) noexcept
{
    if (offset > r.size || count > r.size - offset) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    if (r.read == nullptr) {
        std::memcpy(to, r.bytes + static_cast<std::size_t>(offset), count);
        return true;
    }
    return r.read(r.context, offset, to, count);
}

} // namespace hog_detail

#endif // TXB_HOG_READ_HPP
