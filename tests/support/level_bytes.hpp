// The smallest level of either game's form, for the tests' archives: "LVLP",
// the version (1 for Descent 1, 2 to 8 for Descent 2), then the offsets of
// the mine data and of the objects, inside `size` bytes.
#ifndef TXB_TESTS_LEVEL_BYTES_HPP
#define TXB_TESTS_LEVEL_BYTES_HPP

#include <cstdint>
#include <string>

inline std::string level_bytes(std::uint32_t version, std::uint32_t size = 24,
                               std::uint32_t mine = 16, std::uint32_t objects = 20)
{
    std::string b = "LVLP";
    for (const std::uint32_t v : {version, mine, objects}) {
        for (int i = 0; i < 4; ++i) {
            b.push_back(static_cast<char>((v >> (8 * i)) & 0xFFU));
        }
    }
    b.resize(size, '\0');
    return b;
}

// A level of each game.
inline const std::string descent1_level = level_bytes(1);
inline const std::string descent2_level = level_bytes(8);

#endif // TXB_TESTS_LEVEL_BYTES_HPP
