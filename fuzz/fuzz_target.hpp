// The entry point that libFuzzer, or the replay driver, calls.
#ifndef TXB_FUZZ_TARGET_HPP
#define TXB_FUZZ_TARGET_HPP

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

#endif // TXB_FUZZ_TARGET_HPP
