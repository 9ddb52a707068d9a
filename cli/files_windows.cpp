// Windows file operations: wide names, binary streams, file identity by
// volume and file index.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "files.hpp"

namespace txb_cli {

namespace {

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
    return wide;
}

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
// number on it. Asked by FileIdInfo first, which every kind of handle
// answers (the plain query fails on some standard handles), then by the
// plain query; two identities compare equal only when both were found.
// A volume of 0 is one the system did not tell (Wine, for the standard
// handles it passes on): then the file numbers decide alone. Taking two
// files for one at worst sends a message to standard error.
struct file_id {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool known = false;
    bool operator==(const file_id& o) const noexcept
    {
        return known && o.known && index == o.index &&
               (volume == o.volume || volume == 0 || o.volume == 0);
    }
};

file_id identify(HANDLE h) noexcept
{
    file_id id;
    if (h == INVALID_HANDLE_VALUE || h == nullptr) {
        return id;
    }
    FILE_ID_INFO ex{};
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandleEx(h, FileIdInfo, &ex, sizeof ex) != 0) {
        id.volume = ex.VolumeSerialNumber;
        std::memcpy(&id.index, ex.FileId.Identifier, sizeof id.index);
        id.known = true;
    } else if (GetFileInformationByHandle(h, &info) != 0) {
        id.volume = info.dwVolumeSerialNumber;
        id.index = std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
        id.known = true;
    }
    return id;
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
    const file_id id = identify(h);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
    }
    return id;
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
    (void)std::fputs(name, to); // see print() in tool.cpp
}

input_file open_input(const char* name) noexcept
{
    input_file in;
    in.stream = open_wide(name, L"rb");
    BY_HANDLE_FILE_INFORMATION info{};
    const auto h = in.stream == nullptr
                       ? INVALID_HANDLE_VALUE
                       : reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(in.stream)));
    if (h == INVALID_HANDLE_VALUE || GetFileInformationByHandle(h, &info) == 0) {
        return in;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        (void)std::fclose(in.stream); // only opened for reading
        return {};
    }
    const file_id id = identify(h);
    in.identified = id.known;
    in.regular = GetFileType(h) == FILE_TYPE_DISK;
    in.volume = id.volume;
    in.index = id.index;
    in.size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
    return in;
}

// Windows keeps no space aside here: nothing has measured a gain there.
void open_output(output_file& out, const char* name, const input_file& /*input*/) noexcept
{
    out = {};
    out.stream = open_wide(name, L"wb");
}

bool close_output(output_file& out) noexcept
{
    return std::fclose(out.stream) == 0;
}

bool same_file(const input_file& input, const char* output_name) noexcept
{
    return input.regular && identify(output_name) == file_id{input.volume, input.index, true};
}

bool stdout_is_data(const input_file& input, const char* output_name) noexcept
{
    const file_id out = identify(GetStdHandle(STD_OUTPUT_HANDLE));
    if (!out.known) {
        return false; // closed, or cannot be examined
    }
    return (input.identified && out == file_id{input.volume, input.index, true}) ||
           identify(output_name) == out;
}

} // namespace txb_cli
