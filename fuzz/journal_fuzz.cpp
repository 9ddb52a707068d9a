// Whatever an archive ends with, and whatever lies beside it, finishing a
// copy in place it seems to hold changes no file but the archive: not a
// file a record names elsewhere, not a copy shipped beside it, not a
// "-new" file. The input chooses the archive's last bytes: as they are, or
// a record made well (its checksums right) from the input's fields, naming
// a file elsewhere or a copy beside, bound to the archive or not; and the
// files shipped beside it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "checksum.hpp"
#include "fuzz_support.hpp"
#include "fuzz_target.hpp"
#include "journal.hpp"
#include "replace.hpp"

namespace {

namespace fs = std::filesystem;
using bytes = std::string;

bytes read_all(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& p, const bytes& b)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(b.data(), static_cast<std::streamsize>(b.size()));
}

// Every file under `dir` but the archive, and what it holds.
std::map<std::string, bytes> others(const fs::path& dir)
{
    std::map<std::string, bytes> seen;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file() && e.path().filename() != "a.hog") {
            seen[e.path().string()] = read_all(e.path());
        }
    }
    return seen;
}

std::uint64_t u64_of(const std::uint8_t* at)
{
    std::uint64_t v = 0;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// A small archive of one entry.
const bytes sample =
    bytes("DHF") + bytes("A.TXT\0\0\0\0\0\0\0\0", 13) + bytes("\5\0\0\0", 4) + "hello";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    txb_fuzz::current_input = {data, size};
    if (size < 9) {
        return 0;
    }
    const std::uint8_t how = data[0];
    const std::uint64_t nonce = u64_of(data + 1);
    const bytes contents(reinterpret_cast<const char*>(data + 9), size - 9);

    static const fs::path dir =
        fs::temp_directory_path() / ("txb-journal-fuzz-" + std::to_string(getpid()));
    // Gone with the process.
    static const struct sweep {
        ~sweep()
        {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
    } at_exit;
    fs::remove_all(dir);
    fs::create_directories(dir / "elsewhere");
    const fs::path archive = dir / "a.hog";
    const fs::path victim = dir / "elsewhere" / "victim.txt";
    write_all(victim, "the victim's secret");
    char tail[txb_cli::copy_tail_length + 1];
    txb_cli::copy_tail(nonce, tail);
    const fs::path copy = dir / (".a.hog.txbhog-" + std::string(tail));
    write_all(archive, sample);

    txb_cli::pending_copy p;
    if ((how & 3U) == 0) {
        write_all(archive, sample + contents); // the last bytes as they come
    } else {
        p.record_at = txb_cli::record_place(sample.size(), contents.size());
        p.old_size = sample.size();
        p.size = contents.size();
        p.nonce = nonce;
        p.copy_checksum = txb_cli::checksum_of(
            reinterpret_cast<const unsigned char*>(contents.data()), contents.size());
        p.mode = (how & 0x40U) != 0 ? 04755U | txb_cli::recorded_mode : 0;
        if ((how & 0x40U) != 0) {
            // A capability to set again, of the input's bytes.
            p.capability_size = static_cast<std::uint32_t>(std::min(
                contents.size(), static_cast<std::size_t>(nonce % (txb_cli::capability_room + 1))));
            std::memcpy(p.capability, contents.data(), p.capability_size);
        }
        p.file = {u64_of(data + 1) ^ 0x5A5AU, 0, 0, 1};
        if ((how & 0x20U) != 0) {
            // Bound to the archive as it is on the disk.
            std::FILE* f = std::fopen(archive.c_str(), "rb");
            if (f != nullptr) {
                (void)txb_cli::birth_of(f, p.file);
                (void)std::fclose(f);
            }
        }
        const std::string named =
            (how & 4U) != 0 ? victim.string() : ("/nowhere/" + copy.filename().string());
        std::memcpy(p.copy, named.c_str(), std::min(named.size(), sizeof p.copy - 1));
        unsigned char record[txb_cli::journal_record_room];
        const std::size_t length = txb_cli::make_journal_record(p, record, sizeof record);
        if ((how & 8U) != 0 && length > 0) {
            record[length - txb_cli::record_footer_size] = txb_cli::journal_copied;
        }
        bytes whole = sample;
        whole.resize(static_cast<std::size_t>(p.record_at), '\0');
        whole.append(reinterpret_cast<const char*>(record), length);
        // A record cut short, as a power cut leaves one.
        if ((how & 0x80U) != 0 && length > 0) {
            whole.resize(whole.size() - static_cast<std::size_t>(nonce % length));
        }
        write_all(archive, whole);
        if ((how & 3U) >= 2) {
            // A copy shipped beside it: its trailer right, but never bound to
            // the archive's own birth, which no one who ships a file knows.
            txb_cli::pending_copy shipped = p;
            shipped.file.inode ^= 1U;
            unsigned char trailer[txb_cli::copy_trailer_size];
            txb_cli::make_copy_trailer(shipped, trailer);
            write_all(copy,
                      contents + bytes(reinterpret_cast<const char*>(trailer), sizeof trailer));
        }
    }
    if ((how & 0x10U) != 0) {
        write_all(dir / ".a.hog.txbhog-new", contents);
    }

    const std::map<std::string, bytes> before = others(dir);
    int code = 0;
    (void)txb_cli::settle_pending_copy(archive.c_str(), {}, code);
    TXB_CHECK(others(dir) == before);
    return 0;
}
