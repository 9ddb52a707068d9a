// A 64-bit checksum of a run of bytes, the same on every processor, taken
// in pieces of any size: what a journal record and its copy are verified
// with. It finds damage and mix-ups, not forgery (records are bound to
// their files for that, journal.hpp).
#ifndef TXB_CLI_CHECKSUM_HPP
#define TXB_CLI_CHECKSUM_HPP

#include <cstddef>
#include <cstdint>

namespace txb_cli {

class checksum {
public:
    void add(const unsigned char* bytes, std::size_t count) noexcept;
    [[nodiscard]] std::uint64_t value() const noexcept;

private:
    static constexpr std::size_t stripe = 64; // eight 64-bit lanes
    std::uint64_t lanes_[8] = {0x9E3779B185EBCA87U, 0xC2B2AE3D27D4EB4FU, 0x165667B19E3779F9U,
                               0x85EBCA77C2B2AE63U, 0x27D4EB2F165667C5U, 0x94D049BB133111EBU,
                               0xBF58476D1CE4E5B9U, 0x2545F4914F6CDD1DU};
    std::uint64_t total_ = 0;
    unsigned char held_[stripe] = {};
    std::size_t held_count_ = 0;
};

// The checksum of `count` bytes at once.
std::uint64_t checksum_of(const unsigned char* bytes, std::size_t count) noexcept;

// Little-endian fields of the journal's binary layouts.
inline void put_u64(unsigned char* to, std::uint64_t v) noexcept
{
    for (int i = 0; i < 8; ++i) {
        to[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}
inline void put_u32(unsigned char* to, std::uint32_t v) noexcept
{
    for (int i = 0; i < 4; ++i) {
        to[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}
inline std::uint64_t get_u64(const unsigned char* from) noexcept
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = v << 8U | from[i];
    }
    return v;
}
inline std::uint32_t get_u32(const unsigned char* from) noexcept
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = v << 8U | from[i];
    }
    return v;
}

} // namespace txb_cli

#endif // TXB_CLI_CHECKSUM_HPP
