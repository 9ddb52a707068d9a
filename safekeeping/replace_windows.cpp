// Replacing a file on Windows: a new, hidden file in the same folder, which
// the system deletes when its handle closes (so a run that dies leaves
// nothing), flushed to the disk, then put in the old one's place with
// ReplaceFileW, which keeps the old file's attributes, access control list
// and alternate data streams. A console's Ctrl+C, Ctrl+Break or close ends
// the run with the handle, and the new file with it. The old file may stay
// open, locked, while it is replaced: it was opened shared for deletion.
// A file with more than one name is replaced at the name given; the other
// names keep the old contents (the copy in place is POSIX's alone).
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cwchar>

#include "replace.hpp"
#include "replace_steps.hpp"
#include "replace_system.hpp"
#include "wide.hpp"

namespace txb_cli {

struct replacement {
    HANDLE file = INVALID_HANDLE_VALUE;
    const char* name = nullptr; // as the caller gave it
    input_file old;             // the old file as it was when the change began
    wchar_t* target = nullptr;  // the file replaced, links followed
    wchar_t* prefix = nullptr;  // `folder`\.base.txbhog-, which every temporary name starts with
    wchar_t* temp = nullptr;
    bool creating = false; // a new file, which takes only a free name
};

namespace {

// The full path of `wide`, as GetFullPathNameW makes it, from malloc.
wchar_t* full_path(const wchar_t* wide) noexcept
{
    const DWORD n = GetFullPathNameW(wide, 0, nullptr, nullptr);
    auto* path = n == 0 ? nullptr : static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * (n + 1)));
    if (path != nullptr && GetFullPathNameW(wide, n + 1, path, nullptr) == 0) {
        std::free(path);
        path = nullptr;
    }
    return path;
}

// The full path of the file that `name` leads to, through any links. Where
// the system cannot say it (Wine, past MAX_PATH), the full path of the name.
wchar_t* final_path(const char* name) noexcept
{
    wchar_t* wide = widen(name);
    if (wide == nullptr) {
        return nullptr;
    }
    const HANDLE h = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        std::free(wide);
        return nullptr;
    }
    wchar_t* path = nullptr;
    const DWORD n = GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED);
    if (n != 0) {
        path = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * (n + 1)));
        if (path != nullptr &&
            GetFinalPathNameByHandleW(h, path, n + 1, FILE_NAME_NORMALIZED) == 0) {
            std::free(path);
            path = nullptr;
        }
    }
    const DWORD code = path == nullptr ? GetLastError() : 0;
    CloseHandle(h);
    if (code == ERROR_MORE_DATA) {
        path = full_path(wide);
    }
    std::free(wide);
    return path;
}

// `target`'s folder and base as `folder`\.base.txbhog-, from malloc.
wchar_t* prefix_of(const wchar_t* target) noexcept
{
    const wchar_t* slash = std::wcsrchr(target, L'\\');
    const std::size_t folder = slash == nullptr ? 0 : static_cast<std::size_t>(slash - target) + 1;
    const std::size_t room = std::wcslen(target) + 64;
    auto* p = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * room));
    if (p != nullptr) {
        std::wmemcpy(p, target, folder);
        if (temporary_prefix(target + folder, p + folder, room - folder) == 0) {
            std::free(p);
            p = nullptr;
        }
    }
    return p;
}

// `prefix` and `tail`, from malloc.
wchar_t* joined(const wchar_t* prefix, const wchar_t* tail) noexcept
{
    const std::size_t room = std::wcslen(prefix) + std::wcslen(tail) + 1;
    auto* p = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * room));
    if (p != nullptr) {
        (void)std::swprintf(p, room, L"%ls%ls", prefix, tail);
    }
    return p;
}

char* narrowed(const wchar_t* wide, char (&to)[beside_room]) noexcept
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, to, sizeof to, nullptr, nullptr);
    if (n <= 0) {
        to[0] = '\0';
    }
    return to;
}

// Whether the new file goes when its handle closes.
bool delete_on_close(HANDLE h, bool on) noexcept
{
    FILE_DISPOSITION_INFO d{};
    d.DeleteFile = on ? TRUE : FALSE;
    return SetFileInformationByHandle(h, FileDispositionInfo, &d, sizeof d) != 0;
}

void end(replacement* r) noexcept
{
    if (r->file != INVALID_HANDLE_VALUE) {
        CloseHandle(r->file);
    }
    if (r->temp != nullptr) {
        DeleteFileW(r->temp);
    }
    std::free(r->temp);
    std::free(r->prefix);
    std::free(r->target);
    std::free(r);
}

bool fail(replace_error& why, replace_failure what) noexcept
{
    why = {what, static_cast<int>(GetLastError())};
    return false;
}

// Removes the temporary files of runs that were stopped (never the
// complete new file, which may be the only whole copy).
void remove_stale(const replacement& r, void (*removed)(const char* name) noexcept) noexcept
{
    wchar_t* pattern = joined(r.prefix, L"*");
    const wchar_t* slash = std::wcsrchr(r.prefix, L'\\');
    const std::size_t folder =
        slash == nullptr ? 0 : static_cast<std::size_t>(slash - r.prefix) + 1;
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        pattern == nullptr ? INVALID_HANDLE_VALUE : FindFirstFileW(pattern, &found);
    std::free(pattern);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    const std::size_t start = std::wcslen(r.prefix) - folder;
    do {
        if (std::wcslen(found.cFileName) >= start && is_temporary_tail(found.cFileName + start)) {
            const std::size_t room = folder + std::wcslen(found.cFileName) + 1;
            auto* path = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * room));
            if (path != nullptr) {
                (void)std::swprintf(path, room, L"%.*ls%ls", static_cast<int>(folder), r.prefix,
                                    found.cFileName);
                char shown[beside_room];
                if (DeleteFileW(path) != 0 && removed != nullptr) {
                    removed(narrowed(path, shown));
                }
                std::free(path);
            }
        }
    } while (FindNextFileW(search, &found) != 0);
    FindClose(search);
}

// Opens the new, hidden file beside the target, deleted when its handle
// closes until it is put in place.
bool open_temp(replacement* r) noexcept
{
    wchar_t tail[48];
    for (unsigned attempt = 0; attempt < 100 && r->file == INVALID_HANDLE_VALUE; ++attempt) {
        (void)std::swprintf(tail, 48, L"%lu-%u", GetCurrentProcessId(), attempt);
        std::free(r->temp);
        r->temp = joined(r->prefix, tail);
        if (r->temp == nullptr) {
            break;
        }
        r->file = CreateFileW(r->temp, GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (r->file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (r->file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        std::free(r->temp);
        r->temp = nullptr;
        SetLastError(code);
        return false;
    }
    // Where the system cannot delete it on close, it is deleted by name.
    (void)delete_on_close(r->file, true);
    return true;
}

// Gives the new file its name only where the name is still free; the
// handle is closed already.
bool publish_new(replacement* r, replace_error& why) noexcept
{
    (void)SetFileAttributesW(r->temp, FILE_ATTRIBUTE_NORMAL);
    if (MoveFileExW(r->temp, r->target, MOVEFILE_WRITE_THROUGH) == 0) {
        const DWORD code = GetLastError();
        why = {code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS
                   ? replace_failure::exists
                   : replace_failure::write_failed,
               static_cast<int>(code)};
        return false;
    }
    std::free(r->temp);
    r->temp = nullptr; // it is the file now
    return true;
}

// ReplaceFileW, with what its failures leave behind taken care of
// (replace_steps.cpp): where the old file may be gone already, the new one
// holds the only whole copy, and is never deleted.
bool put_new_in_place(replacement* r, replace_error& why) noexcept
{
    const replace_calls calls{
        [](void* c) noexcept {
            auto* p = static_cast<replacement*>(c);
            return ReplaceFileW(p->target, p->temp, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                nullptr, nullptr) != 0
                       ? 0U
                       : static_cast<std::uint32_t>(GetLastError());
        },
        [](void* c) noexcept {
            auto* p = static_cast<replacement*>(c);
            return MoveFileExW(p->temp, p->target,
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
                       ? 0U
                       : static_cast<std::uint32_t>(GetLastError());
        },
        [](void* c) noexcept {
            auto* p = static_cast<replacement*>(c);
            wchar_t* copy = joined(p->prefix, L"new");
            const bool moved =
                copy != nullptr && MoveFileExW(p->temp, copy, MOVEFILE_WRITE_THROUGH) != 0;
            if (moved) {
                (void)SetFileAttributesW(copy, FILE_ATTRIBUTE_NORMAL);
            }
            std::free(copy);
            return moved ? 0U : static_cast<std::uint32_t>(GetLastError());
        },
        [](void* /*c*/) noexcept { Sleep(100); },
        r,
    };
    const place_result done = put_in_place(calls);
    switch (done.how) {
    case placed::replaced:
    case placed::moved: return true;
    case placed::kept_aside:
        why = {replace_failure::unfinished, static_cast<int>(done.code)};
        std::free(r->temp);
        r->temp = nullptr; // the only whole copy: it stays
        return false;
    case placed::failed: break;
    }
    why = {replace_failure::write_failed, static_cast<int>(done.code)};
    return false;
}

} // namespace

bool settle_orphan_copies(const char* /*name*/, std::FILE* /*f*/,
                          void (* /*removed*/)(const char* name) noexcept) noexcept
{
    return false; // nothing is copied in place here, so no copy is ever made
}

bool find_kept_aside(const char* name, char (&beside)[beside_room]) noexcept
{
    wchar_t* target = final_path(name);
    wchar_t* prefix = target == nullptr ? nullptr : prefix_of(target);
    wchar_t* copy = prefix == nullptr ? nullptr : joined(prefix, L"new");
    const bool there = copy != nullptr && GetFileAttributesW(copy) != INVALID_FILE_ATTRIBUTES;
    if (there) {
        (void)narrowed(copy, beside);
    }
    std::free(copy);
    std::free(prefix);
    std::free(target);
    return there;
}

bool write_replacement(replacement* r, const unsigned char* bytes, std::size_t count) noexcept
{
    while (count > 0) {
        const DWORD chunk = count > 0x40000000U ? 0x40000000U : static_cast<DWORD>(count);
        DWORD written = 0;
        if (WriteFile(r->file, bytes, chunk, &written, nullptr) == 0 || written == 0) {
            return false;
        }
        bytes += written;
        count -= written;
    }
    return true;
}

finish_result finish_pending_copy(const char* /*name*/, const input_file& /*f*/,
                                  const pending_copy& /*p*/, whole_check /*whole*/) noexcept
{
    // Windows never copies in place: a record another system wrote is read
    // around here, and not finished.
    finish_result r;
    r.code = ERROR_NOT_SUPPORTED;
    return r;
}

bool adopt_kept_aside(const char* kept, const char* name) noexcept
{
    // Only where the name is free: no MOVEFILE_REPLACE_EXISTING.
    wchar_t* from = widen(kept);
    wchar_t* to = widen(name);
    bool ok = false;
    if (from != nullptr && to != nullptr) {
        (void)SetFileAttributesW(from, FILE_ATTRIBUTE_NORMAL);
        ok = MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH) != 0;
    }
    std::free(to);
    std::free(from);
    return ok;
}

bool birth_of(std::FILE* /*f*/, file_birth& b) noexcept
{
    b = {};
    return false; // no record is written here, so none is bound here
}

int lock_busy_code() noexcept
{
    return ERROR_LOCK_VIOLATION;
}

input_file open_copy_candidate(const char* path) noexcept
{
    input_file f = open_input(path);
    if (f.stream != nullptr && !f.regular) {
        (void)std::fclose(f.stream);
        return {};
    }
    return f;
}

namespace system_replace {

replacement* started(const char* name, bool creating) noexcept
{
    auto* r = static_cast<replacement*>(std::calloc(1, sizeof(replacement)));
    if (r == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    r->file = INVALID_HANDLE_VALUE;
    r->name = name;
    r->creating = creating;
    return r;
}

void end(replacement* r) noexcept
{
    txb_cli::end(r);
}

bool is_creation(const replacement* r) noexcept
{
    return r->creating;
}

bool locate(replacement* r) noexcept
{
    r->target = final_path(r->name);
    r->prefix = r->target == nullptr ? nullptr : prefix_of(r->target);
    return r->prefix != nullptr && GetFileAttributesW(r->target) != INVALID_FILE_ATTRIBUTES;
}

bool locate_new(replacement* r) noexcept
{
    wchar_t* wide = widen(r->name);
    r->target = wide == nullptr ? nullptr : full_path(wide);
    std::free(wide);
    r->prefix = r->target == nullptr ? nullptr : prefix_of(r->target);
    return r->prefix != nullptr;
}

bool name_taken(const char* name) noexcept
{
    wchar_t* wide = widen(name);
    wchar_t* full = wide == nullptr ? nullptr : full_path(wide);
    const bool taken = full != nullptr && GetFileAttributesW(full) != INVALID_FILE_ATTRIBUTES;
    std::free(full);
    std::free(wide);
    return taken;
}

replace_failure read_old(replacement* r, const input_file* read) noexcept
{
    r->old = look_up(r->name);
    return read != nullptr && !r->old.unchanged(*read) ? replace_failure::changed
                                                       : replace_failure::none;
}

bool write_protected(const replacement* r, int& code) noexcept
{
    code = 0;
    const DWORD attributes = GetFileAttributesW(r->target);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool still_old(const replacement* r) noexcept
{
    char target[beside_room];
    return look_up(r->name).unchanged(r->old) &&
           look_up(narrowed(r->target, target)).unchanged(r->old);
}

bool lock_old(replacement* /*r*/, unsigned /*wait_seconds*/) noexcept
{
    // Nothing is copied in place here: the new file takes the old one's
    // place whole, or is kept aside.
    return true;
}

void sweep(const replacement* r, void (*removed)(const char* name) noexcept) noexcept
{
    remove_stale(*r, removed);
}

bool open_new(replacement* r) noexcept
{
    return open_temp(r);
}

bool set_aside(replacement* r, std::uint64_t size) noexcept
{
    // All the space up front: a full disk shows now, not part-way.
    LARGE_INTEGER end_of_file;
    end_of_file.QuadPart = static_cast<LONGLONG>(size);
    LARGE_INTEGER start{};
    return size == 0 || (SetFilePointerEx(r->file, end_of_file, nullptr, FILE_BEGIN) != 0 &&
                         SetEndOfFile(r->file) != 0 &&
                         SetFilePointerEx(r->file, start, nullptr, FILE_BEGIN) != 0);
}

bool sync_new(replacement* r) noexcept
{
    // The file ends where the writes did, whatever was set aside.
    return SetEndOfFile(r->file) != 0 && FlushFileBuffers(r->file) != 0;
}

// No signals here: a console's Ctrl+C ends the run with the handle.
struct held_signals {};

held_signals* hold_signals() noexcept
{
    return nullptr;
}

void release_signals(held_signals* /*held*/) noexcept
{
}

namespace {

// The new file kept once its handle closes, and the handle closed.
bool let_go(replacement* r, replace_error& why) noexcept
{
    bool ok = delete_on_close(r->file, false) || fail(why, replace_failure::write_failed);
    ok = (CloseHandle(r->file) != 0 || fail(why, replace_failure::write_failed)) && ok;
    r->file = INVALID_HANDLE_VALUE;
    return ok;
}

} // namespace

bool publish(replacement* r, replace_error& why) noexcept
{
    return let_go(r, why) && publish_new(r, why);
}

bool put_in_place(replacement* r, replace_error& why) noexcept
{
    if (!let_go(r, why)) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(r->target);
    if (!put_new_in_place(r, why)) {
        return false;
    }
    std::free(r->temp);
    r->temp = nullptr; // it is the file now
    // It looks as it did, never hidden where it was not: ReplaceFileW keeps
    // the old attributes, and where it did not, they are set.
    if (attributes != INVALID_FILE_ATTRIBUTES && GetFileAttributesW(r->target) != attributes &&
        SetFileAttributesW(r->target, attributes) == 0) {
        (void)SetFileAttributesW(r->target, attributes & ~DWORD{FILE_ATTRIBUTE_HIDDEN});
    }
    return true;
}

} // namespace system_replace

} // namespace txb_cli
