// Replacing a file on Windows: a new, hidden file in the same folder,
// flushed to the disk, then moved over the old one, whose attributes it
// takes. A console's Ctrl+C, Ctrl+Break or close removes the new file
// first. The old file must be closed by then: Windows renames nothing over
// a file that is open.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cwchar>

#include "replace.hpp"
#include "wide.hpp"

namespace txb_cli {

struct replacement {
    HANDLE file = INVALID_HANDLE_VALUE;
    wchar_t* target = nullptr; // the file replaced, links followed
    wchar_t* temp = nullptr;
};

namespace {

// The name the console handler removes; null when there is none. Only one
// replacement is under way at a time in these programs.
wchar_t* volatile doomed = nullptr;
HANDLE volatile doomed_file = INVALID_HANDLE_VALUE;

BOOL WINAPI remove_and_end(DWORD /*event*/) noexcept
{
    if (wchar_t* name = doomed) {
        const HANDLE f = doomed_file;
        if (f != INVALID_HANDLE_VALUE) {
            CloseHandle(f);
        }
        DeleteFileW(name);
    }
    return FALSE; // the default handler then ends the program
}

// The full path of the file that `name` leads to, through any links.
wchar_t* final_path(const char* name) noexcept
{
    wchar_t* wide = widen(name);
    if (wide == nullptr) {
        return nullptr;
    }
    const HANDLE h = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    std::free(wide);
    if (h == INVALID_HANDLE_VALUE) {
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
    CloseHandle(h);
    return path;
}

void end(replacement* r) noexcept
{
    doomed = nullptr;
    doomed_file = INVALID_HANDLE_VALUE;
    if (r->file != INVALID_HANDLE_VALUE) {
        CloseHandle(r->file);
    }
    if (r->temp != nullptr) {
        DeleteFileW(r->temp);
    }
    std::free(r->temp);
    std::free(r->target);
    std::free(r);
}

} // namespace

replacement* begin_replacement(const char* name, std::uint64_t size, replace_failure& why) noexcept
{
    why = replace_failure::cannot_create;
    auto* r = static_cast<replacement*>(std::calloc(1, sizeof(replacement)));
    if (r == nullptr) {
        return nullptr;
    }
    r->file = INVALID_HANDLE_VALUE;
    r->target = final_path(name);
    const DWORD attributes =
        r->target == nullptr ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(r->target);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        end(r);
        return nullptr;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        why = replace_failure::read_only;
        end(r);
        return nullptr;
    }
    const std::size_t length = std::wcslen(r->target);
    const std::size_t room = length + 48;
    r->temp = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * room));
    if (r->temp == nullptr) {
        end(r);
        return nullptr;
    }
    for (unsigned attempt = 0; attempt < 100 && r->file == INVALID_HANDLE_VALUE; ++attempt) {
        (void)std::swprintf(r->temp, room, L"%ls.txbhog-%lu-%u.tmp", r->target,
                            GetCurrentProcessId(), attempt);
        r->file = CreateFileW(r->temp, GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (r->file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (r->file == INVALID_HANDLE_VALUE) {
        std::free(r->temp);
        r->temp = nullptr;
        end(r);
        return nullptr;
    }
    doomed_file = r->file;
    doomed = r->temp;
    SetConsoleCtrlHandler(remove_and_end, TRUE);
    // All the space up front: a full disk shows now, not part-way.
    LARGE_INTEGER end_of_file;
    end_of_file.QuadPart = static_cast<LONGLONG>(size);
    LARGE_INTEGER start{};
    if (size != 0 && (SetFilePointerEx(r->file, end_of_file, nullptr, FILE_BEGIN) == 0 ||
                      SetEndOfFile(r->file) == 0 ||
                      SetFilePointerEx(r->file, start, nullptr, FILE_BEGIN) == 0)) {
        why = replace_failure::write_failed;
        end(r);
        return nullptr;
    }
    why = replace_failure::none;
    return r;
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

bool commit_replacement(replacement* r) noexcept
{
    // The file ends where the writes did, whatever was set aside.
    bool ok = SetEndOfFile(r->file) != 0 && FlushFileBuffers(r->file) != 0;
    doomed_file = INVALID_HANDLE_VALUE;
    ok = CloseHandle(r->file) != 0 && ok;
    r->file = INVALID_HANDLE_VALUE;
    if (ok) {
        const DWORD attributes = GetFileAttributesW(r->target);
        ok = MoveFileExW(r->temp, r->target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
             0;
        if (ok && attributes != INVALID_FILE_ATTRIBUTES) {
            SetFileAttributesW(r->target, attributes);
        }
        if (ok) {
            std::free(r->temp);
            r->temp = nullptr; // it is the file now
        }
    }
    end(r);
    return ok;
}

void abandon_replacement(replacement* r) noexcept
{
    end(r);
}

} // namespace txb_cli
