// txb/hog.hpp - Descent's HOG archives: reading an archive's index, writing
// an archive.
//
// A HOG archive is the 3 bytes "DHF", then entries one after another to the
// end of the file, with no count, no directory and no padding. Each entry is
//
//   13 bytes  its name, ended and padded with NUL (so at most 12 characters)
//    4 bytes  the size of its data, unsigned little-endian
//    size     its data
//
// "DHF" alone is an empty archive. Names compare without regard to case;
// the name field is kept exactly as it is stored, all 13 bytes, whatever
// follows the NUL. The original game loads at most 250 entries.
//
// The module knows nothing of what the entries hold. It prints nothing and
// opens no files: archives are read through a `hog_reader` (bytes in memory,
// or a function of the caller's for archives too large to hold) and written
// through a `hog_writer`. Reading an archive's whole index and writing it
// again gives back the very same bytes.
#ifndef TXB_HOG_HPP
#define TXB_HOG_HPP

#if !defined(__cplusplus) || (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "<txb/hog.hpp> needs C++20 or newer (for example -std=c++20)"
#endif

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// HOG_API marks what a shared build of the module exports.
#if defined(HOG_SHARED)
#if defined(_WIN32)
#if defined(HOG_BUILDING)
#define HOG_API __declspec(dllexport)
#else
#define HOG_API __declspec(dllimport)
#endif
#else
#define HOG_API __attribute__((visibility("default")))
#endif
#else
#define HOG_API
#endif

inline constexpr unsigned char hog_signature[] = {'D', 'H', 'F'};
inline constexpr std::size_t hog_signature_size = sizeof hog_signature;
inline constexpr std::size_t hog_name_field_size = 13;
inline constexpr std::size_t hog_max_name_length = hog_name_field_size - 1;
inline constexpr std::size_t hog_header_size = hog_name_field_size + 4;
inline constexpr std::uint64_t hog_max_entry_size = 0xFFFFFFFFU;
// The most entries the original game loads from one archive.
inline constexpr std::size_t hog_game_entry_limit = 250;

// How reading or writing an archive ended.
enum class hog_status {
    ok,
    // Not a HOG archive at all: the file does not start with "DHF".
    not_hog,
    // Archives of other kinds, which this module does not read.
    movie_library, // Descent 2's movie libraries, which start with "DMVL"
    hog2,          // Descent 3's archives, which start with "HOG2"
    // A HOG archive damaged at an entry's header.
    header_cut_short, // the file ends inside the header
    size_past_end,    // the entry's data would run past the end of the file
    name_without_nul, // the 13 bytes of the name hold no NUL
    bad_name,         // the name holds a control character or a path separator
    // The caller's reader or writer failed.
    read_failed,
    write_failed,
};

// True for the statuses of a HOG archive damaged part-way.
constexpr bool hog_damaged(hog_status s) noexcept
{
    return s == hog_status::header_cut_short || s == hog_status::size_past_end ||
           s == hog_status::name_without_nul || s == hog_status::bad_name;
}

// ---- Reading ------------------------------------------------------------

// Where an archive's bytes come from: `size` bytes, either held in memory
// (`bytes`, when `read` is null) or given by `read`, which fills `to` with
// the `count` bytes at `offset` (always within `size`) and returns false
// when it cannot.
struct hog_reader {
    bool (*read)(void* context, std::uint64_t offset, unsigned char* to,
                 std::size_t count) noexcept = nullptr;
    void* context = nullptr;
    std::uint64_t size = 0;
    const unsigned char* bytes = nullptr;
};

// Bytes in memory as a reader; they must outlive it.
constexpr hog_reader hog_memory(std::span<const unsigned char> bytes) noexcept
{
    return {nullptr, nullptr, bytes.size(), bytes.data()};
}

// One entry of an archive.
struct hog_entry {
    unsigned char name_field[hog_name_field_size] = {}; // as stored
    std::uint64_t offset = 0;                           // of its header
    std::uint32_t size = 0;                             // of its data

    // Where its data starts, and where the next entry's header does.
    [[nodiscard]] constexpr std::uint64_t data_offset() const noexcept
    {
        return offset + hog_header_size;
    }
    [[nodiscard]] constexpr std::uint64_t end() const noexcept { return data_offset() + size; }
    // The name: the bytes before the first NUL (all 13 where there is none).
    [[nodiscard]] std::string_view name() const noexcept
    {
        std::size_t n = 0;
        while (n < hog_name_field_size && name_field[n] != 0) {
            ++n;
        }
        return {reinterpret_cast<const char*>(name_field), n};
    }
};

// A walk through an archive's entries, one at a time, in constant memory:
//
//   hog_walk walk = hog_begin(reader);
//   for (hog_entry e; hog_next(walk, e);) { ... }
//   if (walk.status != hog_status::ok) { ... damaged at walk.next ... }
struct hog_walk {
    hog_reader reader;
    // Where the next entry's header starts; where the damage is once the
    // walk has stopped on it.
    std::uint64_t next = 0;
    // ok while the walk goes on and after a clean end; otherwise why it
    // stopped.
    hog_status status = hog_status::ok;
};

// Checks the archive's signature and starts the walk: `status` tells a
// file that is no HOG archive, or one of another kind.
[[nodiscard]] HOG_API hog_walk hog_begin(const hog_reader& reader) noexcept;

// The next entry into `e`, true when there is one. False at the end of the
// archive (`status` ok) or where the walk stops on damage or a failed read
// (`status` says why, `next` where); a damaged header's name field and size
// are left in `e` as far as they were read, its offset is `next`.
[[nodiscard]] HOG_API bool hog_next(hog_walk& walk, hog_entry& e) noexcept;

// ---- Names --------------------------------------------------------------

// Whether `name` can be given to a new entry.
enum class hog_name_check {
    ok,
    empty,
    too_long,      // over 12 bytes
    bad_character, // a control character, a path separator or one of : * ? " < > |
};
[[nodiscard]] HOG_API hog_name_check hog_check_name(std::string_view name) noexcept;

// Where `name` holds the first byte that no new entry's name may hold (the
// bad_character of hog_check_name), or `name.size()` where it holds none:
// so that a message can name the character.
[[nodiscard]] HOG_API std::size_t hog_name_bad_character(std::string_view name) noexcept;

// Where `name` holds the first byte that no name stored in an archive may
// hold (a control character or a path separator: the reader calls an
// archive with one damaged), or `name.size()` where it holds none.
[[nodiscard]] HOG_API std::size_t hog_stored_name_fault(std::string_view name) noexcept;

// True for a DOS 8.3 name (up to 8 characters, then optionally a dot and up
// to 3 more, of the characters DOS allows), the only names the original
// game finds.
[[nodiscard]] HOG_API bool hog_is_dos_name(std::string_view name) noexcept;

// True when two names are the same but for the case of ASCII letters.
[[nodiscard]] HOG_API bool hog_same_name(std::string_view a, std::string_view b) noexcept;

// The bytes that a name a person types stands for in an archive, the one
// rule that the programs (whose arguments are UTF-8 on Windows, and mostly
// elsewhere) and the page (whose file names are characters) follow: each
// character up to U+00FF is one byte, as in Latin-1, the way the page shows
// an entry's name, one character per byte; a `typed` that is not UTF-8 is
// taken byte for byte. Writes at most `room` bytes to `out` and returns how
// many; hog_no_name where a character lies beyond U+00FF or the name takes
// more than `room` bytes.
inline constexpr std::size_t hog_no_name = static_cast<std::size_t>(-1);
[[nodiscard]] HOG_API std::size_t hog_typed_name(std::string_view typed, char* out,
                                                 std::size_t room) noexcept;

// The first of `entries` that a person means by the name `typed`: the one
// whose name is what hog_typed_name makes of it, or, where there is none,
// one whose name is `typed` byte for byte (as tools that store names in
// UTF-8 store them), whatever the case; entries.size() where there is
// neither.
[[nodiscard]] HOG_API std::size_t hog_find_typed(std::span<const hog_entry> entries,
                                                 std::string_view typed) noexcept;

// Names in order but for the case of ASCII letters: below 0, 0 or above 0.
[[nodiscard]] HOG_API int hog_compare_names(std::string_view a, std::string_view b) noexcept;

// How many of `names` share each one's name, itself included, without
// regard to case, into `counts` (as many as `names`). False without memory.
[[nodiscard]] HOG_API bool hog_count_names(std::span<const std::string_view> names,
                                           std::size_t* counts) noexcept;

// The name field of a new entry called `name` (at most 12 bytes): the name,
// then NUL bytes.
HOG_API void hog_make_name_field(std::string_view name,
                                 unsigned char (&field)[hog_name_field_size]) noexcept;

// ---- Writing ------------------------------------------------------------

// Where an archive's bytes go: `write` takes `count` bytes and returns
// false when it cannot.
struct hog_writer {
    bool (*write)(void* context, const unsigned char* bytes, std::size_t count) noexcept = nullptr;
    void* context = nullptr;
};

// One entry of an archive to write: its name field, and its data, the
// `size` bytes at `offset` of `from` (an old archive, or new bytes).
struct hog_item {
    unsigned char name_field[hog_name_field_size] = {};
    const hog_reader* from = nullptr;
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
};

// An entry of the archive that `from` reads, to be written as it is. The
// item points at `from`, which must outlive it: never a temporary.
[[nodiscard]] HOG_API hog_item hog_keep(const hog_entry& e, const hog_reader& from) noexcept;
hog_item hog_keep(const hog_entry& e, const hog_reader&& from) noexcept = delete;

// The size of the archive that `items` make.
[[nodiscard]] HOG_API std::uint64_t hog_archive_size(std::span<const hog_item> items) noexcept;

// Writes the archive that `items` make, in their order: ok, read_failed
// (a reader failed, or an item does not lie within it) or write_failed.
// Each item's data is read once, front to back, items in order, through a
// buffer of a MiB from malloc (a few KiB of stack when none can be had);
// data held in memory goes to the writer as it is.
[[nodiscard]] HOG_API hog_status hog_write(std::span<const hog_item> items,
                                           const hog_writer& out) noexcept;

#endif // TXB_HOG_HPP
