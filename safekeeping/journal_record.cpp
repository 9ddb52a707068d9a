// The bytes of a journal: the record a copy in place leaves in the file it
// copies into, the trailer of its copy, and the one check that reads them.
// The same on every system; every field little-endian.
//
// Record, at a multiple of 128 bytes past both ends:
//   header, 128 bytes:
//     0 "TXBHOG\x1aJ"   8 version (u32)   12 whole length (u32)
//    16 where the record starts   24 old size   32 new size   40 nonce
//    48 birth of the file (inode u64, seconds i64, nanoseconds u32, known u32)
//    72 birth of the copy   96 checksum of the new contents
//   104 length of the copy's name (u32)   108 the mode to set again (u32)
//   112 zeros   120 checksum of bytes 0-119
//   the copy's name, then zeros to a multiple of 8
//   footer, 32 bytes:
//     0 the mark, C or T, then 7 zeros   8 whole length (u64)
//    16 checksum of the record up to the footer, and of footer bytes 8-15
//    24 "TXBHOG\x1aE"
// Copy's trailer, 64 bytes after the new contents:
//     0 "TXBHOG\x1aC"   8 nonce   16 size   24 checksum of the contents
//    32 birth of the file the copy is for   56 checksum of bytes 0-55
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "checksum.hpp"
#include "journal.hpp"

namespace txb_cli {

namespace {

constexpr std::uint32_t record_version = 1;
constexpr unsigned char header_magic[8] = {'T', 'X', 'B', 'H', 'O', 'G', 0x1A, 'J'};
constexpr unsigned char footer_magic[8] = {'T', 'X', 'B', 'H', 'O', 'G', 0x1A, 'E'};
constexpr unsigned char trailer_magic[8] = {'T', 'X', 'B', 'H', 'O', 'G', 0x1A, 'C'};
constexpr std::size_t header_checked = record_header_size - 8;
constexpr std::size_t trailer_checked = copy_trailer_size - 8;
// Where the capability's size and its bytes lie, in the header and in the
// trailer.
constexpr std::size_t header_capability_size = 112;
constexpr std::size_t header_capability = 120;
constexpr std::size_t trailer_capability_size = 60;
constexpr std::size_t trailer_capability = 64;
static_assert(header_capability + capability_room <= header_checked);
static_assert(trailer_capability + capability_room <= trailer_checked);

void put_capability(unsigned char* size_at, unsigned char* bytes_at, const pending_copy& p) noexcept
{
    const std::uint32_t size = p.capability_size <= capability_room ? p.capability_size : 0;
    put_u32(size_at, size);
    std::memcpy(bytes_at, p.capability, size);
}

// False where the size is past the room: then the record or trailer is not
// this version's.
bool get_capability(const unsigned char* size_at, const unsigned char* bytes_at,
                    pending_copy& p) noexcept
{
    p.capability_size = get_u32(size_at);
    if (p.capability_size > capability_room) {
        p.capability_size = 0;
        return false;
    }
    std::memcpy(p.capability, bytes_at, p.capability_size);
    return true;
}

void put_birth(unsigned char* to, const file_birth& b) noexcept
{
    put_u64(to, b.inode);
    put_u64(to + 8, static_cast<std::uint64_t>(b.seconds));
    put_u32(to + 16, b.nanoseconds);
    put_u32(to + 20, b.known);
}

file_birth get_birth(const unsigned char* from) noexcept
{
    return {get_u64(from), static_cast<std::int64_t>(get_u64(from + 8)), get_u32(from + 16),
            get_u32(from + 20)};
}

std::size_t padded(std::size_t n) noexcept
{
    return (n + 7) / 8 * 8;
}

std::uint64_t footer_sum(const unsigned char* record, std::size_t length) noexcept
{
    checksum c;
    c.add(record, length - record_footer_size);
    c.add(record + length - record_footer_size + 8, 8);
    return c.value();
}

// A header at `h`, for a record at `at`: its fields into `p`, where it holds.
bool read_header(const unsigned char* h, std::uint64_t at, pending_copy& p) noexcept
{
    if (std::memcmp(h, header_magic, 8) != 0 || get_u32(h + 8) != record_version ||
        get_u64(h + header_checked) != checksum_of(h, header_checked) || get_u64(h + 16) != at ||
        at % record_alignment != 0) {
        return false;
    }
    const std::uint32_t length = get_u32(h + 12);
    const std::uint32_t name_length = get_u32(h + 104);
    if (name_length == 0 || name_length >= beside_room ||
        length != record_header_size + padded(name_length) + record_footer_size) {
        return false;
    }
    p.record_at = at;
    p.old_size = get_u64(h + 24);
    p.size = get_u64(h + 32);
    p.nonce = get_u64(h + 40);
    p.file = get_birth(h + 48);
    p.copy_file = get_birth(h + 72);
    p.copy_checksum = get_u64(h + 96);
    p.mode = get_u32(h + 108);
    p.state_at = at + length - record_footer_size;
    return get_capability(h + header_capability_size, h + header_capability, p) &&
           p.old_size <= at && p.size <= at;
}

// ---- Version 1.x: a text record, checked by its shape alone ---------------

constexpr char legacy_intro[] =
    "\n\ntxbhog: part way through copying in the whole new contents from the "
    "file named below; any txbhog command on this file finishes the copy\n";
constexpr std::size_t legacy_intro_length = sizeof legacy_intro - 1;
constexpr char legacy_footer_start[] = "\ntxbhog-copy ";
constexpr std::size_t legacy_start_length = sizeof legacy_footer_start - 1;
constexpr std::size_t legacy_footer_length = legacy_start_length + 1 + 1 + 16 + 1 + 4 + 1;

bool hex(const unsigned char* from, std::size_t digits, std::uint64_t& value) noexcept
{
    value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const unsigned char c = from[i];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) {
            return false;
        }
        value = value << 4U | static_cast<unsigned>(d);
    }
    return true;
}

bool check_legacy(const unsigned char* tail, std::size_t count, std::uint64_t file_size,
                  pending_copy& p) noexcept
{
    if (count < legacy_intro_length + legacy_footer_length) {
        return false;
    }
    const unsigned char* const footer = tail + count - legacy_footer_length;
    const unsigned char* const state = footer + legacy_start_length;
    std::uint64_t size = 0;
    std::uint64_t name_length = 0;
    if (std::memcmp(footer, legacy_footer_start, legacy_start_length) != 0 ||
        (*state != journal_copying && *state != journal_copied) || state[1] != ' ' ||
        !hex(state + 2, 16, size) || state[18] != ' ' || !hex(state + 19, 4, name_length) ||
        state[23] != '\n' || name_length == 0 || name_length >= beside_room ||
        count - legacy_footer_length < legacy_intro_length + name_length) {
        return false;
    }
    const std::size_t start =
        count - legacy_footer_length - static_cast<std::size_t>(name_length) - legacy_intro_length;
    const std::uint64_t record_at = file_size - (count - start);
    const unsigned char* const name = tail + start + legacy_intro_length;
    if (size > record_at || std::memcmp(tail + start, legacy_intro, legacy_intro_length) != 0 ||
        std::memchr(name, '\0', static_cast<std::size_t>(name_length)) != nullptr) {
        return false;
    }
    p.kind = journal_kind::legacy;
    std::memcpy(p.copy, name, static_cast<std::size_t>(name_length));
    p.copy[name_length] = '\0';
    p.size = size;
    p.record_at = record_at;
    p.state_at = file_size - legacy_footer_length + legacy_start_length;
    p.copied = *state == journal_copied;
    return true;
}

} // namespace

std::uint64_t record_place(std::uint64_t old_size, std::uint64_t new_size) noexcept
{
    const std::uint64_t end = std::max(old_size, new_size);
    return (end + record_alignment - 1) / record_alignment * record_alignment;
}

std::size_t make_journal_record(const pending_copy& p, unsigned char* to, std::size_t room) noexcept
{
    std::size_t name_length = 0;
    while (name_length < beside_room && p.copy[name_length] != '\0') {
        ++name_length;
    }
    const std::size_t length = record_header_size + padded(name_length) + record_footer_size;
    if (name_length == 0 || name_length >= beside_room || length > room ||
        p.record_at % record_alignment != 0) {
        return 0;
    }
    std::fill_n(to, length, 0);
    std::memcpy(to, header_magic, 8);
    put_u32(to + 8, record_version);
    put_u32(to + 12, static_cast<std::uint32_t>(length));
    put_u64(to + 16, p.record_at);
    put_u64(to + 24, p.old_size);
    put_u64(to + 32, p.size);
    put_u64(to + 40, p.nonce);
    put_birth(to + 48, p.file);
    put_birth(to + 72, p.copy_file);
    put_u64(to + 96, p.copy_checksum);
    put_u32(to + 104, static_cast<std::uint32_t>(name_length));
    put_u32(to + 108, p.mode);
    put_capability(to + header_capability_size, to + header_capability, p);
    put_u64(to + header_checked, checksum_of(to, header_checked));
    std::memcpy(to + record_header_size, p.copy, name_length);
    unsigned char* const footer = to + length - record_footer_size;
    footer[0] = journal_copying;
    put_u64(footer + 8, length);
    std::memcpy(footer + 24, footer_magic, 8);
    put_u64(footer + 16, footer_sum(to, length));
    return length;
}

void check_journal(const unsigned char* tail, std::size_t count, std::uint64_t file_size,
                   pending_copy& p) noexcept
{
    p = {};
    if (count > file_size) {
        return;
    }
    // A whole record ends the file.
    if (count >= record_header_size + record_footer_size) {
        const unsigned char* const footer = tail + count - record_footer_size;
        const std::uint64_t length = get_u64(footer + 8);
        if (std::memcmp(footer + 24, footer_magic, 8) == 0 && length <= count &&
            length >= record_header_size + record_footer_size) {
            const unsigned char* const record = tail + (count - length);
            pending_copy r;
            const unsigned char zeros[7] = {};
            if (read_header(record, file_size - length, r) && get_u32(record + 12) == length &&
                (footer[0] == journal_copying || footer[0] == journal_copied) &&
                std::memcmp(footer + 1, zeros, 7) == 0 &&
                get_u64(footer + 16) == footer_sum(record, static_cast<std::size_t>(length)) &&
                std::memchr(record + record_header_size, '\0', get_u32(record + 104)) == nullptr) {
                r.kind = journal_kind::record;
                const std::size_t name_length = get_u32(record + 104);
                std::memcpy(r.copy, record + record_header_size, name_length);
                r.copy[name_length] = '\0';
                r.copied = footer[0] == journal_copied;
                p = r;
                return;
            }
        }
    }
    // A header alone, at one of the places a record can start, with the
    // rest of the record cut short.
    const std::uint64_t tail_start = file_size - count;
    if (file_size >= record_header_size) {
        std::uint64_t at = (file_size - record_header_size) / record_alignment * record_alignment;
        for (;; at -= record_alignment) {
            if (at < tail_start) {
                break;
            }
            pending_copy r;
            if (read_header(tail + (at - tail_start), at, r) &&
                at + get_u32(tail + (at - tail_start) + 12) > file_size) {
                r.kind = journal_kind::torn;
                p = r;
                return;
            }
            if (at < record_alignment) {
                break;
            }
        }
    }
    if (!check_legacy(tail, count, file_size, p)) {
        p = {};
    }
}

void make_copy_trailer(const pending_copy& p, unsigned char* to) noexcept
{
    std::fill_n(to, copy_trailer_size, 0);
    std::memcpy(to, trailer_magic, 8);
    put_u64(to + 8, p.nonce);
    put_u64(to + 16, p.size);
    put_u64(to + 24, p.copy_checksum);
    put_birth(to + 32, p.file);
    put_u32(to + 56, p.mode);
    put_capability(to + trailer_capability_size, to + trailer_capability, p);
    put_u64(to + trailer_checked, checksum_of(to, trailer_checked));
}

bool read_copy_trailer(const unsigned char* trailer, pending_copy& t) noexcept
{
    t = {};
    if (std::memcmp(trailer, trailer_magic, 8) != 0 ||
        get_u64(trailer + trailer_checked) != checksum_of(trailer, trailer_checked)) {
        return false;
    }
    t.nonce = get_u64(trailer + 8);
    t.size = get_u64(trailer + 16);
    t.copy_checksum = get_u64(trailer + 24);
    t.file = get_birth(trailer + 32);
    t.mode = get_u32(trailer + 56);
    return get_capability(trailer + trailer_capability_size, trailer + trailer_capability, t);
}

bool check_copy_trailer(const unsigned char* trailer, const pending_copy& p) noexcept
{
    pending_copy t;
    return read_copy_trailer(trailer, t) && t.nonce == p.nonce && t.size == p.size &&
           t.copy_checksum == p.copy_checksum;
}

void copy_tail(std::uint64_t nonce, char (&to)[copy_tail_length + 1]) noexcept
{
    (void)std::snprintf(to, sizeof to, "copy.%016llx", static_cast<unsigned long long>(nonce));
}

const char* last_part(const char* path) noexcept
{
    const char* base = path;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '/' || (*c == '\\' && is_windows_build)) {
            base = c + 1;
        }
    }
    return base;
}

bool is_copy_name(const char* path, std::uint64_t nonce) noexcept
{
    const char* const base = last_part(path);
    char tail[copy_tail_length + 1];
    copy_tail(nonce, tail);
    const std::size_t length = std::strlen(base);
    constexpr char mark[] = ".txbhog-";
    constexpr std::size_t mark_length = sizeof mark - 1;
    return base[0] == '.' && length > 1 + mark_length + copy_tail_length &&
           std::memcmp(base + length - copy_tail_length - mark_length, mark, mark_length) == 0 &&
           std::memcmp(base + length - copy_tail_length, tail, copy_tail_length) == 0;
}

} // namespace txb_cli
