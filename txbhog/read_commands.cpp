// The commands that read an archive: list, extract and unbrief.
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include <txb/txb.hpp>

#include "txbhog.hpp"

namespace txbhog {

namespace {

// ---- list ---------------------------------------------------------------

const archive* sorting = nullptr; // the archive whose entries qsort orders

int by_name(const void* x, const void* y) noexcept
{
    const std::string_view a = sorting->entries[*static_cast<const std::size_t*>(x)].name();
    const std::string_view b = sorting->entries[*static_cast<const std::size_t*>(y)].name();
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const auto fold = [](char c) {
            return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : static_cast<unsigned char>(c);
        };
        if (fold(a[i]) != fold(b[i])) {
            return fold(a[i]) < fold(b[i]) ? -1 : 1;
        }
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// How many entries share each entry's name, from malloc; null without
// memory. Sorted, so that a huge archive takes no longer than it must.
std::size_t* name_counts(const archive& a) noexcept
{
    auto* order = static_cast<std::size_t*>(std::malloc((a.count + 1) * sizeof(std::size_t)));
    auto* counts = static_cast<std::size_t*>(std::malloc((a.count + 1) * sizeof(std::size_t)));
    if (order == nullptr || counts == nullptr) {
        std::free(order);
        std::free(counts);
        return nullptr;
    }
    for (std::size_t i = 0; i < a.count; ++i) {
        order[i] = i;
    }
    sorting = &a;
    std::qsort(order, a.count, sizeof *order, by_name);
    for (std::size_t run = 0; run < a.count;) {
        std::size_t end = run + 1;
        while (end < a.count && by_name(&order[run], &order[end]) == 0) {
            ++end;
        }
        for (std::size_t i = run; i < end; ++i) {
            counts[order[i]] = end - run;
        }
        run = end;
    }
    std::free(order);
    return counts;
}

// ---- extract and unbrief ------------------------------------------------

// An entry's data moves through these, a block at a time.
constexpr std::size_t block_size = std::size_t{64} << 10;
unsigned char block[block_size];
unsigned char decoded[txb_to_text_capacity(block_size)];

int take_out(char** args, bool decode) noexcept
{
    const char* const entry_name = args[1];
    const char* const out_name = args[2];
    archive a;
    if (const int s = open_archive(a, args[0]); s != status_ok) {
        close_archive(a);
        return s;
    }
    const std::size_t at = find_entry(a, entry_name);
    if (at == a.count) {
        int s = status_cannot_open;
        if (a.status != hog_status::ok) {
            report_damage(a);
            say("No such entry before the damage", entry_name);
            s = status_damaged;
        } else {
            say("No such entry in the archive", entry_name);
        }
        close_archive(a);
        return s;
    }
    if (a.status != hog_status::ok) {
        report_damage(a);
        say("The entry lies before the damage, and is taken out whole", entry_name);
    }
    // Opening the output truncates it, so the check comes first.
    if (txb_cli::same_file(a.file, out_name)) {
        say("Archive and output are the same file", out_name);
        close_archive(a);
        return status_cannot_open;
    }
    const hog_entry e = a.entries[at];
    txb_cli::input_file planned;
    planned.regular = true;
    planned.size = e.size;
    std::FILE* const out = txb_cli::open_output(out_name, planned);
    if (out == nullptr) {
        say("Can't open file", out_name);
        close_archive(a);
        return status_cannot_open;
    }
    (void)std::setvbuf(out, nullptr, _IONBF, 0);
    bool read_ok = true;
    bool written = true;
    for (std::uint64_t done = 0; done < e.size && read_ok && written; done += block_size) {
        const auto n =
            static_cast<std::size_t>(e.size - done < block_size ? e.size - done : block_size);
        read_ok = txb_cli::read_at(a.file.stream, e.data_offset() + done, block, n);
        if (read_ok) {
            const std::size_t count = decode ? txb_to_text({block, n}, decoded) : n;
            written = std::fwrite(decode ? decoded : block, 1, count, out) == count;
        }
    }
    written = txb_cli::close_output(out) && written;
    int s = status_ok;
    if (!read_ok) {
        say("Can't read archive", a.name);
        s = status_io_failed;
    } else if (!written) {
        say("Can't write file", out_name);
        s = status_io_failed;
    }
    close_archive(a);
    return s;
}

} // namespace

int list(char** args) noexcept
{
    archive a;
    if (const int s = open_archive(a, args[0]); s != status_ok) {
        close_archive(a);
        return s;
    }
    std::size_t* const counts = name_counts(a);
    for (std::size_t i = 0; i < a.count; ++i) {
        const std::string_view name = a.entries[i].name();
        (void)std::printf("%10" PRIu32 "  ", a.entries[i].size);
        (void)std::fwrite(name.data(), 1, name.size(), stdout);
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
        say("Can't write the list of archive", a.name);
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
