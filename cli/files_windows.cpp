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
#include "wide.hpp"

namespace txb_cli {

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
    const file_id f = identify(h);
    in.identified = f.known;
    in.regular = GetFileType(h) == FILE_TYPE_DISK;
    in.id = f.id;
    in.size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
    return in;
}

// Windows keeps no space aside here: nothing has measured a gain there.
std::FILE* open_output(const char* name, const input_file& /*input*/) noexcept
{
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

} // namespace txb_cli
