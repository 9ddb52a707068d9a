// Windows file operations: wide names, binary streams, file identity by
// volume and file index.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "files.hpp"
#include "replace.hpp"
#include "wide.hpp"

namespace txb_cli {

namespace {

// Paths at least this long take the \\?\ form, which the system's length
// limit (MAX_PATH, less room for a folder's 8.3 file) does not apply to.
constexpr std::size_t long_path = MAX_PATH - 12;

// `name`, a long path, as a full path in the \\?\ form (\\?\UNC\ for a
// share), which the system takes as it is: so it is made full first, with
// its . and .. resolved and its slashes turned. Null where it can't be;
// `name` is freed either way.
wchar_t* without_length_limit(wchar_t* name) noexcept
{
    const DWORD n = GetFullPathNameW(name, 0, nullptr, nullptr);
    auto* full = n == 0 ? nullptr : static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * (n + 8)));
    const DWORD got = full == nullptr ? 0 : GetFullPathNameW(name, n, full + 8, nullptr);
    std::free(name);
    if (got == 0 || got >= n) {
        std::free(full);
        return nullptr;
    }
    wchar_t* from = full + 8;
    const bool share = from[0] == L'\\' && from[1] == L'\\';
    const wchar_t* start = share ? L"\\\\?\\UNC" : L"\\\\?\\";
    if (share) {
        from += 1; // keeps one of the share's two backslashes
    }
    const std::size_t start_length = std::wcslen(start);
    std::memmove(full, start, sizeof(wchar_t) * start_length);
    std::memmove(full + start_length, from, sizeof(wchar_t) * (std::wcslen(from) + 1));
    return full;
}

} // namespace

// A UTF-8 name as a wide one, or null. The caller frees it.
wchar_t* widen(const char* utf8) noexcept
{
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (n <= 0) {
        return nullptr;
    }
    auto* wide = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * static_cast<size_t>(n)));
    if (wide != nullptr &&
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide, n) != n) {
        std::free(wide);
        return nullptr;
    }
    if (wide != nullptr && static_cast<std::size_t>(n) > long_path &&
        std::wcsncmp(wide, L"\\\\?\\", 4) != 0 && std::wcsncmp(wide, L"\\\\.\\", 4) != 0) {
        return without_length_limit(wide);
    }
    return wide;
}

namespace {

// A wide string as UTF-8, or null. The caller frees it.
char* narrow(const wchar_t* wide) noexcept
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        return nullptr;
    }
    auto* utf8 = static_cast<char*>(std::malloc(static_cast<size_t>(n)));
    if (utf8 != nullptr &&
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, n, nullptr, nullptr) != n) {
        std::free(utf8);
        return nullptr;
    }
    return utf8;
}

std::FILE* open_wide(const char* name, const wchar_t* mode) noexcept
{
    wchar_t* wide = widen(name);
    if (wide == nullptr) {
        return nullptr;
    }
    std::FILE* f = _wfopen(wide, mode);
    std::free(wide);
    return f;
}

// Which file, pipe or device a handle leads to: the volume and the file's
// number on it. FileIdInfo is asked first: every kind of handle answers it
// (the plain query fails on some standard handles), and it gives the whole
// 128-bit number, where ReFS numbers are unique only in all 128 bits. The
// plain query's 64-bit number is the fallback.
struct file_id {
    file_identity id;
    bool known = false;
};

file_id identify(HANDLE h) noexcept
{
    file_id f;
    if (h == INVALID_HANDLE_VALUE || h == nullptr) {
        return f;
    }
    FILE_ID_INFO ex{};
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandleEx(h, FileIdInfo, &ex, sizeof ex) != 0) {
        static_assert(sizeof ex.FileId.Identifier == 2 * sizeof(std::uint64_t));
        f.id.volume = ex.VolumeSerialNumber;
        std::memcpy(&f.id.index_low, ex.FileId.Identifier, sizeof f.id.index_low);
        std::memcpy(&f.id.index_high, ex.FileId.Identifier + sizeof f.id.index_low,
                    sizeof f.id.index_high);
        f.known = true;
    } else if (GetFileInformationByHandle(h, &info) != 0) {
        f.id.volume = info.dwVolumeSerialNumber;
        f.id.index_low = std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
        f.known = true;
    }
    return f;
}

// Which file a name leads to, asked of the system without opening it for
// any access.
file_id identify(const char* name) noexcept
{
    wchar_t* wide = widen(name);
    if (wide == nullptr) {
        return {};
    }
    const HANDLE h = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    std::free(wide);
    const file_id f = identify(h);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
    }
    return f;
}

// Whether standard output (`out`) may be the file `f`. For the standard
// handles it passes on, Wine gives a volume of 0: then the file numbers
// decide alone. Taking two files for one here at worst sends a message to
// standard error instead of standard output, so the looser test is safe
// here, and only here.
bool may_be_stdout(const file_id& out, const file_id& f) noexcept
{
    return out.known && f.known && out.id.index_low == f.id.index_low &&
           out.id.index_high == f.id.index_high &&
           (out.id.volume == f.id.volume || out.id.volume == 0 || f.id.volume == 0);
}

} // namespace

char** utf8_arguments(int& argc, char** argv) noexcept
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return argv;
    }
    // Kept for the whole run, as argv is.
    auto* utf8 = static_cast<char**>(std::calloc(static_cast<size_t>(count) + 1, sizeof(char*)));
    if (utf8 == nullptr) {
        LocalFree(wide);
        return argv;
    }
    for (int i = 0; i < count; ++i) {
        utf8[i] = narrow(wide[i]);
        if (utf8[i] == nullptr) {
            // Without every name whole there is no list to give; the
            // system's own argv is the next best.
            for (int j = 0; j < i; ++j) {
                std::free(utf8[j]);
            }
            std::free(static_cast<void*>(utf8));
            LocalFree(wide);
            return argv;
        }
    }
    LocalFree(wide);
    argc = count;
    return utf8;
}

void print_name(std::FILE* to, const char* name) noexcept
{
    // A console shows wide text; a file or a pipe gets the UTF-8 bytes.
    const auto console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(to)));
    DWORD mode = 0;
    if (GetConsoleMode(console, &mode) != 0) {
        if (wchar_t* wide = widen(name)) {
            (void)std::fflush(to);
            DWORD written = 0;
            WriteConsoleW(console, wide, static_cast<DWORD>(std::wcslen(wide)), &written, nullptr);
            std::free(wide);
            return;
        }
    }
    (void)std::fputs(name, to); // see print() in tool.hpp
}

namespace {

// What the checks need to know of an open handle.
input_file described(HANDLE h) noexcept
{
    input_file in;
    BY_HANDLE_FILE_INFORMATION info{};
    if (h == INVALID_HANDLE_VALUE || GetFileInformationByHandle(h, &info) == 0) {
        return in;
    }
    const file_id f = identify(h);
    in.identified = f.known;
    in.regular =
        GetFileType(h) == FILE_TYPE_DISK && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    in.id = f.id;
    in.size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
    in.modified =
        static_cast<std::int64_t>(std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 |
                                  info.ftLastWriteTime.dwLowDateTime);
    in.links = info.nNumberOfLinks;
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) != 0) {
        in.status_changed = basic.ChangeTime.QuadPart;
    }
    return in;
}

HANDLE open_handle(const char* name, DWORD access) noexcept
{
    wchar_t* wide = widen(name);
    if (wide == nullptr) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE h =
        CreateFileW(wide, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    std::free(wide);
    return h;
}

// Whether a new file of this program's is beside `name`
// (".NAME.txbhog-..."), as while another run replaces it.
bool replacing_beside(const char* name) noexcept
{
    wchar_t* wide = widen(name);
    if (wide == nullptr) {
        return false;
    }
    const wchar_t* slash = wide;
    for (const wchar_t* p = wide; *p != L'\0'; ++p) {
        slash = *p == L'\\' || *p == L'/' ? p + 1 : slash;
    }
    const auto folder = static_cast<std::size_t>(slash - wide);
    const std::size_t room = std::wcslen(wide) + 64;
    auto* pattern = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * room));
    bool there = false;
    std::size_t n = 0;
    if (pattern != nullptr) {
        std::wmemcpy(pattern, wide, folder);
        n = temporary_prefix(slash, pattern + folder, room - folder - 1);
    }
    if (n != 0) {
        pattern[folder + n] = L'*';
        pattern[folder + n + 1] = L'\0';
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW(pattern, &found);
        there = search != INVALID_HANDLE_VALUE;
        if (there) {
            FindClose(search);
        }
    }
    // The name back meanwhile counts too: it was being replaced, and the
    // new file beside it is in its place now.
    there = there || GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES;
    std::free(pattern);
    std::free(wide);
    return there;
}

// The lock: one byte far past the end of any file, so that it keeps out
// other runs' locks and never anyone's reads or writes.
OVERLAPPED lock_place() noexcept
{
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFEU;
    at.OffsetHigh = 0x7FFFFFFFU;
    return at;
}

} // namespace

input_file open_input(const char* name) noexcept
{
    input_file in;
    in.stream = open_wide(name, L"rb");
    const auto h = in.stream == nullptr
                       ? INVALID_HANDLE_VALUE
                       : reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(in.stream)));
    if (h == INVALID_HANDLE_VALUE) {
        return in;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info) != 0 &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        (void)std::fclose(in.stream);      // only opened for reading
        SetLastError(ERROR_ACCESS_DENIED); // what opening a folder as a file gives
        return {};
    }
    std::FILE* const stream = in.stream;
    in = described(h);
    in.stream = stream;
    return in;
}

input_file open_standard_input() noexcept
{
    const int fd = _dup(0);
    std::FILE* stream = fd < 0 ? nullptr : _fdopen(fd, "rb");
    if (stream == nullptr) {
        if (fd >= 0) {
            (void)_close(fd);
        }
        return {};
    }
    (void)_setmode(fd, _O_BINARY);
    input_file in = described(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
    in.stream = stream;
    return in;
}

namespace {

// A stream of a copy of descriptor `own`, for writing bytes.
std::FILE* writing_to(int own) noexcept
{
    const int fd = _dup(own);
    std::FILE* stream = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (stream == nullptr && fd >= 0) {
        (void)_close(fd);
    }
    if (stream != nullptr) {
        (void)_setmode(fd, _O_BINARY);
    }
    return stream;
}

} // namespace

std::FILE* open_standard_output() noexcept
{
    return writing_to(1);
}

input_file look_up(const char* name) noexcept
{
    const HANDLE h = open_handle(name, 0);
    const input_file in = described(h);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
    }
    return in;
}

int last_error() noexcept
{
    return static_cast<int>(GetLastError());
}

const char* reason(int code) noexcept
{
    // In the system's own words, in whatever language it speaks, as UTF-8
    // like every other text the programs print.
    static wchar_t wide[512];
    static char text[4 * 512];
    DWORD n =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), 0, wide, sizeof wide / sizeof *wide, nullptr);
    // One line, without the system's closing line break.
    while (n > 0 && (wide[n - 1] == L'\r' || wide[n - 1] == L'\n' || wide[n - 1] == L' ')) {
        --n;
    }
    const int bytes = n == 0 ? 0
                             : WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), text,
                                                   sizeof text - 1, nullptr, nullptr);
    if (bytes <= 0) {
        (void)std::snprintf(text, sizeof text, "error %d", code);
        return text;
    }
    text[bytes] = '\0';
    return text;
}

locked_file open_locked(const char* name, lock_kind kind, unsigned wait_seconds,
                        void (*waiting)(const char* name) noexcept) noexcept
{
    using outcome = locked_file::outcome;
    locked_file f;
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY | (kind == lock_kind::exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    const ULONGLONG start = GetTickCount64();
    bool told = false;
    for (;;) {
        const HANDLE h = open_handle(name, GENERIC_READ);
        if (h == INVALID_HANDLE_VALUE) {
            f.error = last_error();
            // Putting a new file in the old one's place leaves the name
            // missing for a moment (Wine's ReplaceFileW, for one): while
            // another run's new file is beside it, or the name is back, look again.
            if (f.error == ERROR_FILE_NOT_FOUND && GetTickCount64() - start < 2000 &&
                replacing_beside(name)) {
                Sleep(20);
                continue;
            }
            return f;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        const DWORD type = GetFileType(h);
        f.what = type == FILE_TYPE_PIPE   ? outcome::fifo
                 : type != FILE_TYPE_DISK ? outcome::device
                 : GetFileInformationByHandle(h, &info) != 0 &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                     ? outcome::folder
                     : outcome::ok;
        if (f.what != outcome::ok) {
            CloseHandle(h);
            return f;
        }
        OVERLAPPED at = lock_place();
        while (LockFileEx(h, flags, 0, 1, 0, &at) == 0) {
            if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING) {
                f.unlocked = true; // a file system without locks: the checks before a change remain
                break;
            }
            const ULONGLONG waited = (GetTickCount64() - start) / 1000;
            if (!told && waited >= 1 && waiting != nullptr) {
                waiting(name);
                told = true;
            }
            if (waited >= wait_seconds) {
                CloseHandle(h);
                f.what = outcome::lock_timed_out;
                return f;
            }
            Sleep(20);
            at = lock_place();
        }
        // The lock is the file's: once a run before this one has put a new
        // file in its place, lock that one instead.
        const input_file now = described(h);
        if (look_up(name).id == now.id) {
            const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
            f.file = now;
            f.file.stream = fd < 0 ? nullptr : _fdopen(fd, "rb");
            if (f.file.stream == nullptr) {
                f.error = last_error();
                f.what = outcome::cannot_open;
                if (fd >= 0) {
                    (void)_close(fd);
                } else {
                    CloseHandle(h);
                }
            }
            return f;
        }
        CloseHandle(h);
    }
}

int output_descriptor(const char* name) noexcept
{
    const file_id named = identify(name);
    for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const file_id out = identify(GetStdHandle(which));
        if (out.known && named.known && out.id == named.id && out.id.volume != 0) {
            return which == STD_OUTPUT_HANDLE ? 1 : 2;
        }
    }
    return -1;
}

void ignore_file_size_signal() noexcept
{
}

// Windows keeps no space aside here: nothing has measured a gain there.
std::FILE* open_output(const char* name, const input_file& /*input*/) noexcept
{
    if (const int own = output_descriptor(name); own >= 0) {
        return writing_to(own);
    }
    return open_wide(name, L"wb");
}

bool read_at(std::FILE* in, std::uint64_t offset, unsigned char* to, std::size_t count) noexcept
{
    return _fseeki64(in, static_cast<__int64>(offset), SEEK_SET) == 0 &&
           std::fread(to, 1, count, in) == count;
}

// A conversion is refused on a match, so only the whole identity counts.
bool same_file(const input_file& input, const char* output_name) noexcept
{
    if (!input.regular) {
        return false;
    }
    const file_id out = identify(output_name);
    return out.known && out.id == input.id;
}

bool stdout_is_data(const input_file& input, const char* output_name) noexcept
{
    const file_id out = identify(GetStdHandle(STD_OUTPUT_HANDLE));
    if (!out.known) {
        return false; // closed, or cannot be examined
    }
    return (input.identified && may_be_stdout(out, {input.id, true})) ||
           may_be_stdout(out, identify(output_name));
}

std::FILE* open_nowhere() noexcept
{
    return _wfopen(L"NUL", L"wb");
}

bool standard_error_is(const char* name) noexcept
{
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    return err != INVALID_HANDLE_VALUE && err != nullptr && GetFileType(err) == FILE_TYPE_DISK &&
           may_be_stdout(identify(err), identify(name));
}

bool is_socket(const char* /*name*/) noexcept
{
    return false; // a name leads to no socket here
}

special_file special_kind(const char* /*name*/) noexcept
{
    // A pipe or a device opens as a file here, and is told by its handle.
    return special_file::none;
}

name_kind kind_of(const char* name) noexcept
{
    wchar_t* wide = widen(name);
    if (wide == nullptr) {
        return name_kind::unknown;
    }
    const DWORD a = GetFileAttributesW(wide);
    std::free(wide);
    if (a == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? name_kind::none
                                                                      : name_kind::unknown;
    }
    return (a & FILE_ATTRIBUTE_DIRECTORY) != 0 && (a & FILE_ATTRIBUTE_REPARSE_POINT) == 0
               ? name_kind::folder
               : name_kind::other;
}

bool make_folder(const char* name) noexcept
{
    wchar_t* wide = widen(name);
    const bool ok = wide != nullptr && CreateDirectoryW(wide, nullptr) != 0;
    std::free(wide);
    return ok;
}

bool each_in_folder(const char* name,
                    bool (*visit)(void* context, const char* entry, bool regular) noexcept,
                    void* context) noexcept
{
    wchar_t* wide = widen(name);
    if (wide == nullptr) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    const std::size_t n = std::wcslen(wide);
    auto* pattern = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * (n + 3)));
    if (pattern == nullptr) {
        std::free(wide);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    (void)std::swprintf(pattern, n + 3, L"%ls\\*", wide);
    std::free(wide);
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(pattern, &found);
    std::free(pattern);
    if (search == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    bool ok = true;
    do {
        if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0) {
            continue;
        }
        char* entry = narrow(found.cFileName);
        if (entry == nullptr) {
            continue; // no name of this system that UTF-8 cannot carry
        }
        const bool regular =
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
        ok = visit(context, entry, regular);
        std::free(entry);
    } while (ok && FindNextFileW(search, &found) != 0);
    const DWORD code = ok ? GetLastError() : ERROR_SUCCESS;
    FindClose(search);
    if (ok && code != ERROR_NO_MORE_FILES) {
        SetLastError(code);
        return false;
    }
    return ok;
}

std::FILE* create_new(const char* name) noexcept
{
    wchar_t* wide = widen(name);
    if (wide == nullptr) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    const HANDLE h = CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    std::FILE* stream = nullptr;
    if (h != INVALID_HANDLE_VALUE) {
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
        stream = fd < 0 ? nullptr : _fdopen(fd, "wb");
        if (stream == nullptr) {
            if (fd >= 0) {
                (void)_close(fd);
            } else {
                CloseHandle(h);
            }
            (void)DeleteFileW(wide); // empty, and ours
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        }
    }
    std::free(wide);
    return stream;
}

bool sync_stream(std::FILE* f) noexcept
{
    return std::fflush(f) == 0 &&
           FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)))) != 0;
}

bool sync_folder(const char* /*name*/) noexcept
{
    return true; // NTFS keeps a folder's names with its own journal
}

bool remove_file(const char* name) noexcept
{
    wchar_t* wide = widen(name);
    const bool ok = wide != nullptr && DeleteFileW(wide) != 0;
    std::free(wide);
    return ok;
}

bool names_keep_case() noexcept
{
    return false;
}

const char* scratch_folder() noexcept
{
    static char shown[4 * (MAX_PATH + 1)];
    wchar_t folder[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH ||
        WideCharToMultiByte(CP_UTF8, 0, folder, -1, shown, sizeof shown, nullptr, nullptr) <= 0) {
        return "the folder for temporary files";
    }
    return shown;
}

bool space_ran_out(int code) noexcept
{
    return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
}

std::FILE* scratch_file(const char* beside) noexcept
{
    // In the user's folder for temporary files (TMP, TEMP), or beside a
    // file, deleted when closed; the C library's tmpfile would take the
    // drive's root.
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    DWORD n = 0;
    if (beside == nullptr) {
        n = GetTempPathW(MAX_PATH + 1, folder);
    } else if (wchar_t* wide = widen(beside)) {
        wchar_t* file = nullptr;
        n = GetFullPathNameW(wide, MAX_PATH + 1, folder, &file);
        std::free(wide);
        if (n != 0 && n <= MAX_PATH && file != nullptr) {
            *file = L'\0'; // the folder, its last backslash kept
        }
    }
    if (n == 0 || n > MAX_PATH || GetTempFileNameW(folder, L"txb", 0, name) == 0) {
        return nullptr;
    }
    const HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        (void)DeleteFileW(name);
        SetLastError(code);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
    std::FILE* f = fd < 0 ? nullptr : _fdopen(fd, "w+b");
    if (f == nullptr) {
        if (fd >= 0) {
            (void)_close(fd);
        } else {
            CloseHandle(h);
        }
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return f;
}

bool finish_new_file(std::FILE* f) noexcept
{
    const bool synced = sync_stream(f);
    return std::fclose(f) == 0 && synced;
}

bool sync_new_files(const char* /*folder*/) noexcept
{
    return true; // each was synced as it was closed
}

} // namespace txb_cli
