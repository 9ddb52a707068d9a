// Four lanes of multiply and rotate over 32-byte stripes, then the lanes
// and the length mixed together: about as fast as memory is read.
#include "checksum.hpp"

#include <algorithm>

namespace txb_cli {

namespace {

constexpr std::uint64_t prime1 = 0x9E3779B185EBCA87U;
constexpr std::uint64_t prime2 = 0xC2B2AE3D27D4EB4FU;
constexpr std::uint64_t prime3 = 0x165667B19E3779F9U;

constexpr std::uint64_t rotate(std::uint64_t v, unsigned by) noexcept
{
    return v << by | v >> (64U - by);
}

constexpr std::uint64_t round(std::uint64_t lane, std::uint64_t input) noexcept
{
    return rotate(lane + input * prime2, 31) * prime1;
}

void stripes(std::uint64_t (&lanes)[4], const unsigned char* bytes, std::size_t count) noexcept
{
    std::uint64_t a = lanes[0];
    std::uint64_t b = lanes[1];
    std::uint64_t c = lanes[2];
    std::uint64_t d = lanes[3];
    for (std::size_t i = 0; i + 32 <= count; i += 32) {
        a = round(a, get_u64(bytes + i));
        b = round(b, get_u64(bytes + i + 8));
        c = round(c, get_u64(bytes + i + 16));
        d = round(d, get_u64(bytes + i + 24));
    }
    lanes[0] = a;
    lanes[1] = b;
    lanes[2] = c;
    lanes[3] = d;
}

} // namespace

void checksum::add(const unsigned char* bytes, std::size_t count) noexcept
{
    total_ += count;
    if (held_count_ > 0) {
        const std::size_t take = std::min(count, stripe - held_count_);
        std::copy_n(bytes, take, held_ + held_count_);
        held_count_ += take;
        bytes += take;
        count -= take;
        if (held_count_ < stripe) {
            return;
        }
        stripes(lanes_, held_, stripe);
        held_count_ = 0;
    }
    const std::size_t whole = count / stripe * stripe;
    stripes(lanes_, bytes, whole);
    std::copy_n(bytes + whole, count - whole, held_);
    held_count_ = count - whole;
}

std::uint64_t checksum::value() const noexcept
{
    std::uint64_t h =
        rotate(lanes_[0], 1) + rotate(lanes_[1], 7) + rotate(lanes_[2], 12) + rotate(lanes_[3], 18);
    for (const std::uint64_t lane : lanes_) {
        h = (h ^ round(0, lane)) * prime1 + prime3;
    }
    h += total_;
    for (std::size_t i = 0; i < held_count_; ++i) {
        h = rotate(h ^ (held_[i] * prime3), 11) * prime1;
    }
    h ^= h >> 33U;
    h *= prime2;
    h ^= h >> 29U;
    h *= prime3;
    h ^= h >> 32U;
    return h;
}

std::uint64_t checksum_of(const unsigned char* bytes, std::size_t count) noexcept
{
    checksum c;
    c.add(bytes, count);
    return c.value();
}

} // namespace txb_cli
