// The steps of putting a new file in place on Windows.
#include "replace_steps.hpp"

namespace txb_cli {

place_result put_in_place(const replace_calls& calls) noexcept
{
    for (unsigned attempt = 0;; ++attempt) {
        const std::uint32_t code = calls.replace(calls.context);
        if (code == 0) {
            return {placed::replaced, 0};
        }
        if ((code == win32::access_denied || code == win32::sharing_violation) &&
            attempt < replace_retries) {
            calls.pause(calls.context);
            continue;
        }
        if (code != win32::unable_to_move_replacement &&
            code != win32::unable_to_move_replacement_2) {
            return {placed::failed, code};
        }
        // The old file may be gone already, and the new one holds the only
        // whole copy: it is moved into place, or else kept.
        const std::uint32_t moved = calls.move_over(calls.context);
        if (moved == 0) {
            return {placed::moved, 0};
        }
        (void)calls.keep_aside(calls.context);
        return {placed::kept_aside, moved};
    }
}

} // namespace txb_cli
