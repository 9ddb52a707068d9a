// Eight lanes, each word folded in by one multiply and a rotate (a step
// that loses nothing, so any one changed word changes its lane), over
// 64-byte stripes; then the lanes and the length mixed together: about
// as fast as memory is read.
#include "checksum.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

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

// A little-endian word, in one load where the compiler can.
std::uint64_t word(const unsigned char* from) noexcept
{
    std::uint64_t v = 0;
    std::memcpy(&v, from, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        v = __builtin_bswap64(v);
    }
    return v;
}

void stripes(std::uint64_t (&lanes)[8], const unsigned char* bytes, std::size_t count) noexcept
{
    std::uint64_t l[8];
    std::copy_n(lanes, 8, l);
    for (std::size_t i = 0; i + 64 <= count; i += 64) {
        for (std::size_t k = 0; k < 8; ++k) {
            l[k] = rotate((l[k] ^ word(bytes + i + 8 * k)) * prime1, 29);
        }
    }
    std::copy_n(l, 8, lanes);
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
