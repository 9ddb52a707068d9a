// The order in which a new file is put in place on Windows, and what each
// failure leads to, apart from the system calls themselves: so that every
// failure can be tried where the system cannot produce it (Wine, Linux).
#ifndef TXB_CLI_REPLACE_STEPS_HPP
#define TXB_CLI_REPLACE_STEPS_HPP

#include <cstdint>

namespace txb_cli {

// The Win32 errors the steps tell apart.
namespace win32 {
constexpr std::uint32_t access_denied = 5;                   // ERROR_ACCESS_DENIED
constexpr std::uint32_t sharing_violation = 32;              // ERROR_SHARING_VIOLATION
constexpr std::uint32_t unable_to_move_replacement = 1176;   // ..._MOVE_REPLACEMENT
constexpr std::uint32_t unable_to_move_replacement_2 = 1177; // ..._MOVE_REPLACEMENT_2
} // namespace win32

// The calls, each 0 where it worked and else the system's error.
struct replace_calls {
    // ReplaceFileW of the old file by the new one, which keeps the old
    // one's access list, attributes and streams.
    std::uint32_t (*replace)(void* context) noexcept;
    // MoveFileExW of the new file over the old one's name.
    std::uint32_t (*move_over)(void* context) noexcept;
    // MoveFileExW of the new file to the name beside that later runs
    // finish from.
    std::uint32_t (*keep_aside)(void* context) noexcept;
    // A short wait, for a scanner or an indexer that holds a file open.
    void (*pause)(void* context) noexcept;
    void* context;
};

enum class placed {
    replaced,   // the new file has the old one's place, and what it carried
    moved,      // ReplaceFileW had let go of the old file; the new one has its name
    kept_aside, // the old name may be gone: the new file is kept (beside, or where
                // it was), never deleted, for the next run to put in place
    failed,     // nothing changed: the old file is as it was
};

struct place_result {
    placed how = placed::failed;
    std::uint32_t code = 0; // the error that decided it
};

// How many times a file held open for a moment is waited for.
constexpr unsigned replace_retries = 5;

place_result put_in_place(const replace_calls& calls) noexcept;

} // namespace txb_cli

#endif // TXB_CLI_REPLACE_STEPS_HPP
