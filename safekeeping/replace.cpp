// The order in which a file is replaced, the same on every system; the
// steps are the system's own (replace_posix.cpp, replace_windows.cpp).
#include "replace.hpp"

#include "replace_system.hpp"

namespace txb_cli {

namespace sys = system_replace;

namespace {

// Null, with the reason, after ending `r`.
replacement* refused(replacement* r, replace_error& why, replace_failure what, int code) noexcept
{
    why = {what, code};
    sys::end(r);
    return nullptr;
}

replacement* out_of_memory(replace_error& why) noexcept
{
    why = {replace_failure::cannot_create, 0};
    return nullptr;
}

} // namespace

replacement* begin_replacement(const char* name, const input_file* read, bool sole_writer,
                               std::uint64_t size, replace_error& why,
                               const replace_notices& notices) noexcept
{
    // A copy in place that a stopped run began is finished first; the caller
    // that read the file has finished it already.
    if (int code = 0; read == nullptr && !settle_pending_copy(name, notices, code)) {
        why = {code == lock_busy_code() ? replace_failure::busy : replace_failure::unfinished,
               code};
        return nullptr;
    }
    replacement* const r = sys::started(name, false);
    if (r == nullptr) {
        return out_of_memory(why);
    }
    if (!sys::locate(r)) {
        return refused(r, why, replace_failure::cannot_create, last_error());
    }
    if (const replace_failure old = sys::read_old(r, read); old != replace_failure::none) {
        return refused(r, why, old, old == replace_failure::changed ? 0 : last_error());
    }
    if (int code = 0; sys::write_protected(r, code)) {
        return refused(r, why, replace_failure::read_only, code);
    }
    if (sole_writer) {
        sys::sweep(r, notices.removed);
    }
    if (!sys::open_new(r)) {
        return refused(r, why, replace_failure::cannot_create, last_error());
    }
    if (!sys::set_aside(r, size)) {
        return refused(r, why, replace_failure::write_failed, last_error());
    }
    why = {};
    return r;
}

replacement* begin_creation(const char* name, replace_error& why) noexcept
{
    replacement* const r = sys::started(name, true);
    if (r == nullptr) {
        return out_of_memory(why);
    }
    if (sys::name_taken(name)) {
        return refused(r, why, replace_failure::exists, 0);
    }
    if (!sys::locate_new(r) || !sys::open_new(r)) {
        return refused(r, why, replace_failure::cannot_create, last_error());
    }
    why = {};
    return r;
}

bool commit_replacement(replacement* r, replace_error& why) noexcept
{
    why = {};
    bool ok = false;
    if (!sys::sync_new(r)) {
        why = {replace_failure::write_failed, last_error()};
    } else if (!sys::is_creation(r) && !sys::lock_old(r, settle_wait_seconds)) {
        why = {replace_failure::busy, lock_busy_code()};
    } else {
        sys::held_signals* const held = sys::hold_signals();
        // Another program may have put a file of its own in the old one's
        // place, or changed it, or pointed a link elsewhere: then nothing
        // is replaced.
        if (sys::is_creation(r)) {
            ok = sys::publish(r, why);
        } else if (!sys::still_old(r)) {
            why = {replace_failure::changed, 0};
        } else {
            ok = sys::put_in_place(r, why);
        }
        sys::release_signals(held);
    }
    sys::end(r);
    return ok;
}

void abandon_replacement(replacement* r) noexcept
{
    sys::end(r);
}

} // namespace txb_cli
