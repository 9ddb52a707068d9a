// The commands that read an archive: list, extract and unbrief.
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include <txb/txb.hpp>

#include "replace.hpp"
#include "txbhog.hpp"

namespace txbhog {

namespace {

// ---- list ---------------------------------------------------------------

// How many entries share each entry's name, from malloc; null without
// memory.
std::size_t* name_counts(const archive& a) noexcept
{
    if (a.count + 1 > SIZE_MAX / sizeof(std::string_view)) {
        return nullptr;
    }
    auto* names =
        static_cast<std::string_view*>(std::malloc((a.count + 1) * sizeof(std::string_view)));
    auto* counts = static_cast<std::size_t*>(std::malloc((a.count + 1) * sizeof(std::size_t)));
    for (std::size_t i = 0; names != nullptr && i < a.count; ++i) {
        names[i] = a.entries[i].name();
    }
    if (names == nullptr || counts == nullptr || !hog_count_names({names, a.count}, counts)) {
        std::free(counts);
        counts = nullptr;
    }
    std::free(names);
    return counts;
}

int open_to_read(archive& a, const char* name) noexcept
{
    return open_archive(a, name, txb_cli::lock_kind::shared);
}

// ---- extract and unbrief ------------------------------------------------

// An entry's data moves through these, a block at a time.
constexpr std::size_t block_size = std::size_t{64} << 10;
unsigned char block[block_size];
unsigned char decoded[txb_to_text_capacity(block_size)];

// Says where entry `at` of `a` lies, as asked for by `entry_name`: nowhere
// (the status to end with), or before the damage, which is said too.
int say_where_it_lies(const archive& a, std::size_t at, const char* entry_name) noexcept
{
    if (at == a.count) {
        if (a.status != hog_status::ok) {
            report_damage(a);
            say("No such entry before the damage", entry_name);
            return status_damaged;
        }
        say("No such entry in the archive", entry_name);
        return status_cannot_open;
    }
    if (a.status != hog_status::ok) {
        report_damage(a);
        say("The entry lies before the damage, and is taken out whole", entry_name);
    }
    return status_ok;
}

// A scratch copy, closed (and so gone) with it.
struct scratch {
    std::FILE* f = nullptr;
    scratch() = default;
    scratch(const scratch&) = delete;
    scratch& operator=(const scratch&) = delete;
    ~scratch()
    {
        if (f != nullptr) {
            (void)std::fclose(f); // a scratch copy
        }
    }
};

// Copies entry `e` of `a` aside, its first `first` bytes in `block`
// already, so that the archive can be let go before an output that may
// wait is written: the copy, or null where it can't be made (said).
std::FILE* copy_aside(archive& a, const hog_entry& e, std::size_t first,
                      const char* entry_name) noexcept
{
    std::FILE* const aside = txb_cli::scratch_file();
    if (aside != nullptr) {
        (void)std::setvbuf(aside, nullptr, _IONBF, 0);
    }
    bool copied = aside != nullptr && std::fwrite(block, 1, first, aside) == first;
    for (std::uint64_t copy = first; copied && copy < e.size;) {
        const auto k =
            static_cast<std::size_t>(e.size - copy < block_size ? e.size - copy : block_size);
        copied =
            txb_cli::read_at(a.file.stream, e.data_offset() + copy, decoded, k, a.source.why) &&
            std::fwrite(decoded, 1, k, aside) == k;
        copy += k;
    }
    if (a.source.why.failed) {
        say_cannot_read("Can't read archive", a.name, a.source.why);
    } else if (!copied || std::fflush(aside) != 0) {
        say_why("Can't copy the entry aside", entry_name, txb_cli::last_error());
    } else {
        return aside;
    }
    if (aside != nullptr) {
        (void)std::fclose(aside); // a scratch copy
    }
    return nullptr;
}

int take_out(char** args, bool decode) noexcept
{
    const char* const entry_name = args[1];
    const char* const out_name = args[2];
    const bool to_standard_output = std::strcmp(out_name, "-") == 0;
    archive a;
    if (const int s = open_to_read(a, args[0]); s != status_ok) {
        close_archive(a);
        return s;
    }
    const std::size_t at = find_entry(a, entry_name);
    if (const int s = say_where_it_lies(a, at, entry_name); s != status_ok) {
        close_archive(a);
        return s;
    }
    // Writing the output would change the archive, so the check comes first.
    if (to_standard_output ? txb_cli::stdout_is_data(a.file, out_name)
                           : txb_cli::same_file(a.file, out_name)) {
        say("Archive and output are the same file", out_name);
        close_archive(a);
        return status_cannot_open;
    }
    const hog_entry e = a.entries[at];
    std::uint64_t done = 0;
    // Where the entry's bytes are read from: the archive, or a copy aside.
    std::FILE* from = a.file.stream;
    std::uint64_t from_offset = e.data_offset();
    // The entry's next block into `block`, its size into `n` (0 at the end
    // and where the read fails); false where it fails.
    const auto next_block = [&](std::size_t& n) {
        n = static_cast<std::size_t>(e.size - done < block_size ? e.size - done : block_size);
        // cppcheck takes the entry's size for 0 here.
        // cppcheck-suppress knownConditionTrueFalse
        if (n != 0 && !txb_cli::read_at(from, from_offset + done, block, n, a.source.why)) {
            n = 0;
            return false;
        }
        done += n;
        return true;
    };
    // Read ahead of opening the output: an entry that holds text already
    // would be decoded twice.
    std::size_t n = 0;
    bool read_ok = next_block(n);
    if (read_ok && decode) {
        const std::string_view stored = e.name();
        char name[hog_name_field_size + 1] = {};
        std::memcpy(name, stored.data(), stored.size());
        if (txb_what_holds({block, n}, done == e.size, txb_is_txb_name(name)).form ==
            txb_form::text) {
            say("The entry holds plain text already, not TXB, so there is nothing to decode; take "
                "it out as it is with txbhog extract",
                entry_name);
            close_archive(a);
            return status_usage;
        }
    }
    // An output that may wait on someone (a pipe, a terminal, a device) is
    // opened and written with the archive let go: an entry larger than a
    // block is copied aside first, so that no change waits on whoever reads.
    // Standard output is taken for one that may wait, whatever it is.
    txb_cli::input_file there = txb_cli::look_up(out_name);
    if (to_standard_output) {
        there = {};
        there.identified = true;
    }
    scratch kept;
    if (read_ok && there.identified && !there.regular) {
        if (done < e.size) {
            kept.f = copy_aside(a, e, n, entry_name);
            if (kept.f == nullptr) {
                close_archive(a);
                return status_io_failed;
            }
            from = kept.f;
            from_offset = 0;
        }
        (void)std::fclose(a.file.stream); // only read; the lock goes with it
        a.file.stream = nullptr;
    }
    // The blocks read so far, the first of them read already.
    struct feeding {
        std::size_t first;
        bool decode;
        decltype(next_block)& next;
    } feed{n, decode, next_block};
    bool read_failed = !read_ok;
    int s = read_failed
                ? status_io_failed
                : write_output(
                      out_name, there, decode ? 0 : e.size,
                      {[](void* context, const unsigned char*& bytes, std::size_t& count) noexcept {
                           auto& f = *static_cast<feeding*>(context);
                           std::size_t got = f.first;
                           f.first = 0;
                           if (got == 0 && !f.next(got)) {
                               return false;
                           }
                           count = f.decode ? txb_to_text({block, got}, decoded) : got;
                           bytes = f.decode ? decoded : block;
                           return true;
                       },
                       &feed},
                      read_failed);
    if (!read_ok || read_failed) {
        say_cannot_read(from == a.file.stream ? "Can't read archive"
                                              : "Can't read the copy aside of archive",
                        a.name, a.source.why);
        s = status_io_failed;
    }
    close_archive(a);
    return s;
}

} // namespace

int list(char** args) noexcept
{
    archive a;
    if (const int s = open_to_read(a, args[0]); s != status_ok) {
        close_archive(a);
        return s;
    }
    // The list written into the archive itself would damage it.
    if (txb_cli::stdout_is_data(a.file, a.name)) {
        say("Standard output is the archive itself, so nothing was listed", a.name);
        close_archive(a);
        return status_cannot_open;
    }
    let_go(a);
    std::size_t* const counts = name_counts(a);
    for (std::size_t i = 0; i < a.count; ++i) {
        // Named as unpack names its file and put takes it back: each byte
        // one character, as Latin-1 maps them, in UTF-8.
        char name[entry_file_room];
        const std::size_t n = file_name_of(a.entries[i].name(), name);
        (void)std::printf("%10" PRIu32 "  ", a.entries[i].size);
        (void)std::fwrite(name, 1, n, stdout);
        if (counts != nullptr && counts[i] > 1) {
            if (counts[i] == 2) {
                (void)std::printf("  (name held twice)");
            } else {
                (void)std::printf("  (name held %zu times)", counts[i]);
            }
        }
        (void)std::putchar('\n');
    }
    std::free(counts);
    int s = status_ok;
    // Every line was written, or the list is reported incomplete.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        say_why("Can't write the list of archive", a.name, txb_cli::last_error());
        s = status_io_failed;
    } else if (a.status != hog_status::ok) {
        report_damage(a);
        s = status_damaged;
    }
    close_archive(a);
    return s;
}

int extract(char** args) noexcept
{
    return take_out(args, false);
}

int unbrief(char** args) noexcept
{
    return take_out(args, true);
}

} // namespace txbhog
