// Finding a copy in place that a run began, and its copy, the same on every
// system: nothing is read but the file's own last bytes and a file of a
// copy's name at the record's path or beside the name opened.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "checksum.hpp"
#include "journal.hpp"
#include "replace.hpp"

namespace txb_cli {

namespace {

// The length of the folder part of `path`, its last separator included.
std::size_t folder_length(const char* path) noexcept
{
    return static_cast<std::size_t>(last_part(path) - path);
}

// Whether `path`'s last part is a temporary name an earlier version gave a
// copy (".NAME.txbhog-" then a process number and a count, or six letters).
bool is_legacy_copy_name(const char* path) noexcept
{
    const char* const base = path + folder_length(path);
    constexpr char mark[] = ".txbhog-";
    const char* found = nullptr;
    for (const char* at = std::strstr(base, mark); at != nullptr; at = std::strstr(at + 1, mark)) {
        found = at;
    }
    return base[0] == '.' && found != nullptr && found > base &&
           is_temporary_tail(found + sizeof mark - 1);
}

// Whether `f` holds the new contents `p` names: its size, trailer and the
// checksum of every byte.
bool verify_copy(const input_file& f, const pending_copy& p) noexcept
{
    if (!f.regular || f.size != p.size + copy_trailer_size) {
        return false;
    }
    unsigned char trailer[copy_trailer_size];
    if (!read_at(f.stream, p.size, trailer, sizeof trailer) || !check_copy_trailer(trailer, p)) {
        return false;
    }
    static unsigned char block[std::size_t{1} << 20];
    checksum sum;
    for (std::uint64_t at = 0; at < p.size;) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(p.size - at, sizeof block));
        if (!read_at(f.stream, at, block, n)) {
            return false;
        }
        sum.add(block, n);
        at += n;
    }
    return sum.value() == p.copy_checksum;
}

bool try_copy(const char* path, const pending_copy& p, found_copy& c) noexcept
{
    input_file f = open_copy_candidate(path);
    if (f.stream == nullptr) {
        return false;
    }
    const bool legacy = p.kind == journal_kind::legacy;
    if (legacy ? f.regular && f.size == p.size : verify_copy(f, p)) {
        c.file = f;
        std::memcpy(c.name, path, std::strlen(path) + 1);
        file_birth b;
        c.bound = !legacy && birth_of(f.stream, b) && b == p.copy_file;
        return true;
    }
    (void)std::fclose(f.stream); // only read
    return false;
}

} // namespace

bool beside_name(const char* name, const char* path, char (&to)[beside_room]) noexcept
{
    const std::size_t n = folder_length(name);
    const int w = std::snprintf(to, sizeof to, "%.*s%s", static_cast<int>(n), name,
                                path + folder_length(path));
    return w > 0 && static_cast<std::size_t>(w) < sizeof to;
}

bool own_temporary_prefix(const char* name, char (&to)[beside_room]) noexcept
{
    const std::size_t n = folder_length(name);
    if (n >= sizeof to) {
        return false;
    }
    std::memcpy(to, name, n);
    return temporary_prefix(name + n, to + n, sizeof to - n) != 0;
}

bool find_pending_copy(const input_file& f, pending_copy& p) noexcept
{
    p = {};
    if (f.stream == nullptr || !f.regular || f.size == 0) {
        return false;
    }
    static unsigned char tail[journal_tail_room + record_alignment];
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(f.size, sizeof tail));
    if (!read_at(f.stream, f.size - count, tail, count)) {
        return false;
    }
    check_journal(tail, count, f.size, p);
    return p.kind != journal_kind::none;
}

bool copy_begun(const input_file& f) noexcept
{
    unsigned char head[16];
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(f.size, sizeof head));
    if (n == 0 || !read_at(f.stream, 0, head, n)) {
        return false;
    }
    return std::all_of(head, head + n, [](unsigned char b) { return b == 0; });
}

bool find_verified_copy(const char* name, const pending_copy& p, found_copy& c) noexcept
{
    c = {};
    const bool legacy = p.kind == journal_kind::legacy;
    if (legacy ? !is_legacy_copy_name(p.copy) : !is_copy_name(p.copy, p.nonce)) {
        return false; // a name no copy of this program's has: never opened
    }
    // A copy is looked for at the full path its record gives, then beside
    // the name opened; an earlier version's only beside it.
    const bool full =
        p.copy[0] == '/' || (is_windows_build && p.copy[0] != '\0' && p.copy[1] == ':');
    if (!legacy && full && try_copy(p.copy, p, c)) {
        return true;
    }
    char beside[beside_room];
    return beside_name(name, p.copy, beside) && std::strcmp(beside, p.copy) != 0 &&
           try_copy(beside, p, c);
}

reading_around read_around(const char* name, const input_file& f, const pending_copy& p,
                           whole_check whole) noexcept
{
    reading_around r;
    const bool legacy = p.kind == journal_kind::legacy;
    const auto is_whole = [whole](std::FILE* stream, std::uint64_t size) {
        return whole != nullptr && whole(stream, size);
    };
    const auto plan = [&r](reading_around::kind how, std::uint64_t size) {
        r.how = how;
        r.size = size;
        return r;
    };
    if (p.kind == journal_kind::torn) {
        return plan(reading_around::old_end, p.old_size);
    }
    if (p.copied) {
        // An earlier version's mark is believed only where what precedes it
        // is whole.
        return !legacy || is_whole(f.stream, p.size) ? plan(reading_around::new_end, p.size)
                                                     : plan(reading_around::as_is, f.size);
    }
    // An earlier version's copy is taken only once the copy had begun.
    const bool begun = copy_begun(f);
    if ((!legacy || begun) && find_verified_copy(name, p, r.copy)) {
        if (!legacy || is_whole(r.copy.file.stream, p.size)) {
            return plan(reading_around::from_copy, p.size);
        }
        (void)std::fclose(r.copy.file.stream);
        r.copy = {};
    }
    if (!begun && (!legacy || is_whole(f.stream, p.record_at))) {
        // The old bytes are all there: the record came first.
        return plan(reading_around::old_end, legacy ? p.record_at : p.old_size);
    }
    return plan(legacy ? reading_around::as_is : reading_around::cannot, f.size);
}

bool settle_pending_copy(const char* name, const replace_notices& notices, int& code) noexcept
{
    code = 0;
    locked_file l = open_locked(name, lock_kind::exclusive, settle_wait_seconds, nullptr);
    if (l.what == locked_file::outcome::lock_timed_out) {
        code = lock_busy_code();
        return false;
    }
    if (l.what != locked_file::outcome::ok) {
        return true; // what keeps it from being read shows as it is replaced
    }
    pending_copy p;
    bool ok = true;
    // The output is written over whole: a record that can't be acted on
    // (an earlier version's, or one whose copy does not verify) goes with
    // it; only a system's failure to finish one that can stops the change.
    bool settled = !find_pending_copy(l.file, p);
    if (!settled && p.kind != journal_kind::legacy) {
        const finish_result r = finish_pending_copy(name, l.file, p, nullptr);
        ok = r.done || r.code == 0;
        settled = r.done;
        code = r.code;
        if (r.done && !r.cut && notices.finished != nullptr) {
            notices.finished(name);
        }
        if (r.left[0] != '\0' && notices.left != nullptr) {
            notices.left(r.left, r.left_code);
        }
    }
    if (settled && !l.unlocked) {
        // The copies of runs stopped before their record was whole: every
        // copy in place into the file is made under this lock, so none is
        // a running one's.
        (void)settle_orphan_copies(name, l.file.stream, notices.removed);
    }
    (void)std::fclose(l.file.stream); // only read through this stream
    return ok;
}

} // namespace txb_cli
