// The record a copy in place leaves in the file it copies into, and how it
// is found again: the same on every system.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "journal.hpp"

namespace txb_cli {

namespace {

// For whoever opens the file with another program meanwhile.
constexpr char intro[] = "\n\ntxbhog: part way through copying in the whole new contents from the "
                         "file named below; any txbhog command on this file finishes the copy\n";
constexpr std::size_t intro_length = sizeof intro - 1;
// "\ntxbhog-copy S NNNNNNNNNNNNNNNN LLLL\n": the mark (C while copying, T
// once copied), the new size and the length of the copy's name, in hex.
constexpr char footer_start[] = "\ntxbhog-copy ";
constexpr std::size_t footer_start_length = sizeof footer_start - 1;
constexpr std::size_t footer_length = footer_start_length + 1 + 1 + 16 + 1 + 4 + 1;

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

} // namespace

std::size_t make_journal_record(const char* copy, std::uint64_t size, unsigned char* to,
                                std::size_t room, std::size_t& state_offset) noexcept
{
    const std::size_t name_length = std::strlen(copy);
    const std::size_t length = intro_length + name_length + footer_length;
    if (name_length >= beside_room || length > room) {
        return 0;
    }
    // Bytes, not a string: the record holds no NUL.
    std::copy_n(intro, intro_length, to);
    std::copy_n(copy, name_length, to + intro_length);
    char footer[footer_length + 1];
    (void)std::snprintf(footer, sizeof footer, "%sC %016llx %04x\n", footer_start,
                        static_cast<unsigned long long>(size), static_cast<unsigned>(name_length));
    std::memcpy(to + intro_length + name_length, footer, footer_length);
    state_offset = intro_length + name_length + footer_start_length;
    return length;
}

bool find_pending_copy(const char* name, const input_file& f, pending_copy& p) noexcept
{
    p = {};
    if (f.stream != nullptr && f.regular && f.size >= intro_length + footer_length) {
        unsigned char footer[footer_length];
        std::uint64_t size = 0;
        std::uint64_t name_length = 0;
        const std::uint64_t footer_at = f.size - footer_length;
        const unsigned char* const state = footer + footer_start_length;
        if (read_at(f.stream, footer_at, footer, footer_length) &&
            std::memcmp(footer, footer_start, footer_start_length) == 0 &&
            (*state == 'C' || *state == journal_copied) && state[1] == ' ' &&
            hex(state + 2, 16, size) && state[18] == ' ' && hex(state + 19, 4, name_length) &&
            state[23] == '\n' && name_length > 0 && name_length < beside_room &&
            footer_at >= intro_length + name_length) {
            const std::uint64_t record_at = footer_at - name_length - intro_length;
            unsigned char start[intro_length];
            if (size <= record_at && read_at(f.stream, record_at, start, intro_length) &&
                std::memcmp(start, intro, intro_length) == 0 &&
                read_at(f.stream, record_at + intro_length,
                        reinterpret_cast<unsigned char*>(p.copy),
                        static_cast<std::size_t>(name_length)) &&
                std::memchr(p.copy, '\0', static_cast<std::size_t>(name_length)) == nullptr) {
                p.copy[name_length] = '\0';
                p.size = size;
                p.record_at = record_at;
                p.state_at = footer_at + footer_start_length;
                p.copied = *state == journal_copied;
                return true;
            }
        }
        p = {};
    }
    if (find_earlier_copy(name, p.copy)) {
        p.earlier = true;
        return true;
    }
    p = {};
    return false;
}

bool settle_pending_copy(const char* name, void (*finished)(const char* name) noexcept,
                         int& code) noexcept
{
    code = 0;
    const input_file f = open_input(name);
    if (f.stream == nullptr) {
        return true; // what keeps it from being read shows as it is replaced
    }
    pending_copy p;
    bool ok = true;
    if (find_pending_copy(name, f, p)) {
        ok = finish_pending_copy(name, f, p, code);
        if (ok && finished != nullptr) {
            finished(name);
        }
    }
    (void)std::fclose(f.stream); // only read
    return ok;
}

} // namespace txb_cli
