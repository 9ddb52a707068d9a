// The few things that differ between systems, for the programs: file names,
// opening files, telling whether two names lead to one file.
//
// File names travel as UTF-8 on every system; on Windows they are turned
// into the system's wide names at the last moment.
#ifndef TXB_CLI_FILES_HPP
#define TXB_CLI_FILES_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace txb_cli {

// The command-line arguments as UTF-8. On Windows they are taken from the
// wide command line, so every name arrives whole whatever the code page;
// elsewhere `argv` is returned as it is.
char** utf8_arguments(int& argc, char** argv) noexcept;

// Writes a file name to `to` (standard output or standard error) as it was
// typed.
void print_name(std::FILE* to, const char* name) noexcept;

// Which file, pipe or device: the volume (or device) it is on, and its
// number there, which takes up to 128 bits (Windows ReFS).
struct file_identity {
    std::uint64_t volume = 0;
    std::uint64_t index_low = 0;
    std::uint64_t index_high = 0;
    bool operator==(const file_identity&) const = default;
};

// An input opened for reading bytes, with what the checks below need to
// know of it, asked of the system once, when it is opened.
struct input_file {
    std::FILE* stream = nullptr; // null when it cannot be opened as a file
    bool identified = false;     // `id` is known
    bool regular = false;        // a regular file: only then is `size` known
    file_identity id;
    std::uint64_t size = 0;    // in bytes
    std::int64_t modified = 0; // the last change of its contents, in the system's own units
    // The last change of the file at all (its contents, or its size, links,
    // rights or times): an edit that set the contents' time back to what it
    // was (touch -r, cp -p, rsync -t) still shows here.
    std::int64_t status_changed = 0;
    std::uint64_t links = 1; // names it has (hard links)
    // Whether `other` is the same file, with the same size and times: a
    // file another program changed in between does not match.
    [[nodiscard]] bool unchanged(const input_file& other) const noexcept
    {
        return identified && other.identified && id == other.id && size == other.size &&
               modified == other.modified && status_changed == other.status_changed;
    }
};

// Opens `name` for reading bytes. A folder counts as a name that cannot be
// opened as a file, even where the system would open it.
input_file open_input(const char* name) noexcept;

// Standard input, opened to read bytes as open_input opens a file, and
// standard output to write them: each a stream of a copy of the
// descriptor, in binary on Windows.
input_file open_standard_input() noexcept;
std::FILE* open_standard_output() noexcept;

// What `name` leads to, asked of the system without opening it: unknown
// (`identified` false) when it cannot be asked. The stream stays null.
input_file look_up(const char* name) noexcept;

#if !defined(_WIN32)
// What the open descriptor `fd` leads to, described as `look_up` describes a
// name's file (the stream stays null).
input_file describe_descriptor(int fd) noexcept;
#endif

// The system's code for the last failure (errno, or GetLastError on
// Windows), and its own words for a code.
int last_error() noexcept;
const char* reason(int code) noexcept;

// An existing file opened for reading and locked against other runs of
// these programs: a shared lock for those that only read it, an exclusive
// one for the one that changes it. Locks are the system's advisory ones;
// programs that take none are not kept out.
enum class lock_kind { shared, exclusive };
struct locked_file {
    enum class outcome {
        ok,
        cannot_open, // missing, unreadable: `error` says why
        folder,
        fifo,
        socket,
        device,
        lock_timed_out, // another run kept it locked for `wait_seconds`
    };
    outcome what = outcome::cannot_open;
    int error = 0;
    input_file file; // open when `what` is ok
    // The file system keeps no locks (some network and FUSE ones): it is
    // open, but other runs are not kept out.
    bool unlocked = false;
};

// Opens and locks `name`. A FIFO, a socket or a device is refused without
// blocking on it. The lock is taken on the file the name leads to once
// locked: should another run have put a new file in its place while this
// one waited, the new file is opened and locked in turn. While the lock is
// held by another run, `waiting` is called once after about a second, and
// the wait ends after `wait_seconds`.
locked_file open_locked(const char* name, lock_kind kind, unsigned wait_seconds,
                        void (*waiting)(const char* name) noexcept) noexcept;

// The descriptor of this process's that `name` stands for as an output, or
// -1: standard output or standard error where `name` leads to the very
// file, pipe or device it is (`/dev/stdout`, `/dev/stderr`, or the file it
// is redirected to), or N for `/dev/fd/N` where N is open for writing.
// Writing there through that descriptor keeps what the shell set up: an
// append (`>>`) stays an append, and nothing is truncated.
int output_descriptor(const char* name) noexcept;

// Ends a write past the file-size limit with a failed write, not the signal
// that would end the program without a word.
void ignore_file_size_signal() noexcept;

// An output opened for writing bytes. Where the system can set disk space
// aside ahead of the writes (Linux), a new, empty regular output whose
// input is a regular file gets it in bounded steps just ahead of what has
// been written, never more than a few MiB past its end: writing into space
// set aside costs the file system much less than growing the file a block
// at a time, and a run stopped at any point, even by SIGKILL, leaves no
// more than that allocated. The file's size is always what was written,
// and closing the stream gives back what is left over.
//
// Creates or truncates `name` for writing bytes; null when it cannot. When
// `name` is one of the process's own descriptors (output_descriptor), that
// descriptor is written as it is, neither truncated nor reopened.
std::FILE* open_output(const char* name, const input_file& input) noexcept;

// Closes an output: false when the close failed, and data may be lost.
inline bool close_output(std::FILE* out) noexcept
{
    return std::fclose(out) == 0;
}

// The `count` bytes at `offset` of `in` into `to`: false when the read
// fails or the file ends first.
bool read_at(std::FILE* in, std::uint64_t offset, unsigned char* to, std::size_t count) noexcept;

// Why a read failed, taken where it failed: the system's reason, or that
// the file ended before the bytes asked for (another program cut it short).
struct read_failure {
    bool failed = false;
    int code = 0; // 0 where the system gave no reason
    bool cut_short = false;
    bool changed = false; // changed since it was first read, by another program
};
// read_at, with the reason kept in `why` when it fails.
bool read_at(std::FILE* in, std::uint64_t offset, unsigned char* to, std::size_t count,
             read_failure& why) noexcept;

// True when `output_name` is the very file `input` reads (the same file on
// the same device, whatever the spelling or link), so opening it for
// writing would truncate the input before it is read. Only regular files
// count.
bool same_file(const input_file& input, const char* output_name) noexcept;

// True when standard output is the very file, pipe or device that `input`
// reads or that `output_name` names (`/dev/stdout`, or a shell redirect to
// the output), so that a message written there would land in the data.
// False when standard output is closed or cannot be examined.
bool stdout_is_data(const input_file& input, const char* output_name) noexcept;

// Whether standard error is the very regular file `name` leads to (as with
// `2>> mission.hog`), so that a message written there would land in data.
bool standard_error_is(const char* name) noexcept;

// A stream that takes every byte written and keeps none (the null device);
// null where it can't be opened.
std::FILE* open_nowhere() noexcept;

// ---- Folders and new files ------------------------------------------------

// What `name` is, asked without following a final symbolic link: none
// (nothing there), a folder, or something else (a file, a link, a device).
enum class name_kind { none, folder, other, unknown };
name_kind kind_of(const char* name) noexcept;
// Whether `name` leads to a socket (links followed), which no file can be
// opened as: said as such, not as the system's "No such device or address".
bool is_socket(const char* name) noexcept;
// What `name` leads to (links followed) where it is a FIFO, a socket or a
// device, so that a refusal names it; `none` for anything else.
enum class special_file { none, fifo, socket, device };
special_file special_kind(const char* name) noexcept;

// Makes the folder `name`; false with last_error() when it cannot (EEXIST
// or ERROR_ALREADY_EXISTS where something is there).
bool make_folder(const char* name) noexcept;

// Calls `visit` with the name of each entry of the folder `name` but . and
// .., and whether it is a regular file (links followed); stops, false,
// where `visit` returns false. False with last_error() when the folder
// cannot be read.
bool each_in_folder(const char* name,
                    bool (*visit)(void* context, const char* entry, bool regular) noexcept,
                    void* context) noexcept;

// Creates `name` for writing bytes, only where nothing has that name yet;
// null with last_error() otherwise.
std::FILE* create_new(const char* name) noexcept;

// Flushes a stream and has the system write it to the disk.
bool sync_stream(std::FILE* f) noexcept;

// Has the system write a folder's list of names to the disk (nothing to do
// where the system keeps no such list apart).
bool sync_folder(const char* name) noexcept;
// The same for the folder the file `path` is in.
bool sync_folder_of(const char* path) noexcept;

bool remove_file(const char* name) noexcept;

// A scratch file for reading and writing bytes, with no name, that goes
// when it is closed: in the folder TMPDIR names (or the system's own for
// temporary files), where std::tmpfile would take /tmp whatever it says;
// or, with `beside`, in the folder of the file it names.
std::FILE* scratch_file(const char* beside = nullptr) noexcept;
// The folder scratch files go to, without `beside`.
const char* scratch_folder() noexcept;
// Whether `code` (last_error()) says the disk or the user's quota is full.
bool space_ran_out(int code) noexcept;

// The files written into a folder, one after another, each closed with
// finish_new_file, then all of them with the folder's names made to last
// with sync_new_files, once: cheaper than syncing each file where the
// system can sync a whole file system at once.
bool finish_new_file(std::FILE* f) noexcept;
bool sync_new_files(const char* folder) noexcept;

// True where names that differ only in case lead to different files on
// this system as a rule (so not Windows, nor macOS's usual file systems).
bool names_keep_case() noexcept;

} // namespace txb_cli

#endif // TXB_CLI_FILES_HPP
