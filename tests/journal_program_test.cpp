// A copy in place's journal, met as a stranger's archive brings it: nothing
// at an archive's end, in an output or beside either may make txbhog read,
// write or remove another file; a stopped change is still finished by any
// of the archive's names, wherever its folder went, and a record cut short
// is read around.
#include "program_harness.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "checksum.hpp"
#include "hog_test_support.hpp"
#include "journal.hpp"

namespace {

using namespace txb_harness;

std::string txbhog()
{
    return setting("TXB_TXBHOG", TXB_DEFAULT_TXBHOG);
}

bytes archive(const std::vector<std::pair<std::string, std::string>>& entries)
{
    const hog_test::bytes b = hog_test::archive_of(entries);
    return {b.begin(), b.end()};
}

const bytes sample = archive({{"BRIEFING.TXB", "\xfb\xb3"}, {"level01.rdl", "LEVEL"}});
const bytes changed = archive({{"BRIEFING.TXB", "\xfb\xb3"}, {"level01.rdl", "NEWLEVEL"}});
const std::string sample_list = "         2  BRIEFING.TXB\n"
                                "         5  level01.rdl\n";
const std::string changed_list = "         2  BRIEFING.TXB\n"
                                 "         8  level01.rdl\n";

// The record an earlier version (1.x) wrote, as text.
bytes legacy_record(const std::string& copy, char mark, std::uint64_t size)
{
    char footer[64];
    (void)std::snprintf(footer, sizeof footer, "\ntxbhog-copy %c %016llx %04x\n", mark,
                        static_cast<unsigned long long>(size), static_cast<unsigned>(copy.size()));
    return "\n\ntxbhog: part way through copying in the whole new contents from the file named "
           "below; any txbhog command on this file finishes the copy\n" +
           copy + footer;
}

// A record of this version's, made as its writer makes one, for a file of
// `old_size` bytes getting `contents`.
bytes record(const std::string& copy, std::uint64_t old_size, const bytes& contents,
             std::uint64_t nonce, const txb_cli::file_birth& file = {})
{
    txb_cli::pending_copy p;
    std::snprintf(p.copy, sizeof p.copy, "%s", copy.c_str());
    p.old_size = old_size;
    p.size = contents.size();
    p.record_at = txb_cli::record_place(old_size, contents.size());
    p.nonce = nonce;
    p.file = file;
    p.copy_checksum = txb_cli::checksum_of(reinterpret_cast<const unsigned char*>(contents.data()),
                                           contents.size());
    std::vector<unsigned char> r(txb_cli::journal_record_room);
    const std::size_t n = txb_cli::make_journal_record(p, r.data(), r.size());
    return bytes(static_cast<std::size_t>(p.record_at - old_size), '\0') +
           bytes(reinterpret_cast<const char*>(r.data()), n);
}

// The copy a writer leaves for `contents`: the contents and its trailer.
bytes copy_of(const bytes& contents, std::uint64_t nonce, std::uint64_t checksum_offset = 0)
{
    txb_cli::pending_copy p;
    p.size = contents.size();
    p.nonce = nonce;
    p.copy_checksum = txb_cli::checksum_of(reinterpret_cast<const unsigned char*>(contents.data()),
                                           contents.size()) +
                      checksum_offset;
    unsigned char t[txb_cli::copy_trailer_size];
    txb_cli::make_copy_trailer(p, t);
    return contents + bytes(reinterpret_cast<const char*>(t), sizeof t);
}

std::string copy_name(const std::string& base, std::uint64_t nonce)
{
    char tail[txb_cli::copy_tail_length + 1];
    txb_cli::copy_tail(nonce, tail);
    return "." + base + ".txbhog-" + tail;
}

constexpr std::uint64_t nonce = 0x0123456789abcdefU;

class Journal : public NativeLinuxFolder {
protected:
    void TearDown() override
    {
        unsetenv("LD_PRELOAD");
        unsetenv("TXB_STOP_AT_SYNC");
        NativeLinuxFolder::TearDown();
    }
    // Puts "NEWLEVEL" into `hog` (in `at`), which has a second name so
    // that the change is a copy in place, and stops it right after its
    // `stop`th sync.
    static result stopped_put(const fs::path& at, const std::string& hog, int stop)
    {
        setenv("LD_PRELOAD", TXB_HOG_FAULTS_LIB, 1);
        setenv("TXB_STOP_AT_SYNC", std::to_string(stop).c_str(), 1);
        result r = run(txbhog(), {"put", hog, "level01.rdl", "new"}, at);
        unsetenv("TXB_STOP_AT_SYNC");
        unsetenv("LD_PRELOAD");
        return r;
    }
    // The files beside the archive that its copies and temporary files are
    // named as.
    [[nodiscard]] static std::vector<std::string> beside(const fs::path& at,
                                                         const std::string& base)
    {
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(at)) {
            if (e.path().filename().string().starts_with("." + base + ".txbhog-")) {
                left.push_back(e.path().filename().string());
            }
        }
        return left;
    }
};

struct forged {
    std::string name;
    // What follows the archive's bytes; `victim` stands for the victim's
    // full path.
    bytes (*tail)(const std::string& victim);
    // Files shipped beside the archive.
    std::vector<std::pair<std::string, bytes>> shipped = {};
};

void PrintTo(const forged& f, std::ostream* os)
{
    *os << f.name;
}

const bytes secret = "the victim's secret";

std::vector<forged> forgeries()
{
    const std::string copy = copy_name("a.hog", nonce);
    return {
        {"EarlierVersionsRecordCopiedMark",
         [](const std::string& v) { return legacy_record(v, 'T', secret.size()); }},
        {"EarlierVersionsRecordCopyingMark",
         [](const std::string& v) { return legacy_record(v, 'C', secret.size()); }},
        {"EarlierVersionsRecordOfARelativePath",
         [](const std::string&) { return legacy_record("../elsewhere/victim.txt", 'C', 19); }},
        {"EarlierVersionsRecordOfACopyShippedBeside",
         [](const std::string&) {
             return legacy_record("/nowhere/.a.hog.txbhog-1-0", 'C', changed.size());
         },
         {{".a.hog.txbhog-1-0", changed}}},
        {"RecordNamingAFileElsewhere",
         [](const std::string& v) { return record(v, sample.size(), secret, nonce); }},
        {"RecordWithAShippedCopyOfAnotherNonce",
         [](const std::string&) {
             return record("/nowhere/" + copy_name("a.hog", nonce), sample.size(), changed, nonce);
         },
         {{copy, copy_of(changed, nonce + 1)}}},
        {"RecordWithAShippedCopyOfAnotherChecksum",
         [](const std::string&) {
             return record("/nowhere/" + copy_name("a.hog", nonce), sample.size(), changed, nonce);
         },
         {{copy, copy_of(changed, nonce, 1)}}},
        {"RecordWithAShippedCopyOfAnotherSize",
         [](const std::string&) {
             return record("/nowhere/" + copy_name("a.hog", nonce), sample.size(), changed, nonce);
         },
         {{copy, copy_of(changed + "x", nonce)}}},
    };
}

class ForgedRecords : public Journal, public testing::WithParamInterface<forged> {};

TEST_P(ForgedRecords, ChangeNoFileButTheArchive)
{
    const forged& c = GetParam();
    fs::create_directory(dir / "elsewhere");
    const fs::path victim = dir / "elsewhere" / "victim.txt";
    write_file(victim, secret);
    const bytes tail = c.tail(victim.string());
    write_file(dir / "a.hog", sample + tail);
    write_file(dir / "new", "NEWLEVEL");
    for (const auto& [name, data] : c.shipped) {
        write_file(dir / name, data);
    }
    write_file(dir / "a.msn", "name = A\r\nnum_levels = 1\r\nlevel01.rdl\r\n");
    // An output that ends in the same bytes, written over.
    write_file(dir / "out.txt", "old output" + tail);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"list", "a.hog"},
                                               {"check", "a.msn"},
                                               {"extract", "a.hog", "level01.rdl", "out.txt"},
                                               {"put", "a.hog", "level01.rdl", "new"},
                                               {"list", "a.hog"}}) {
        SCOPED_TRACE(args[0]);
        const result r = run(txbhog(), args, dir);
        EXPECT_LT(r.status, 128) << r.err;
        EXPECT_EQ(r.err.find("Finished copying"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(victim), secret) << "the victim changed";
        for (const auto& [name, data] : c.shipped) {
            EXPECT_EQ(read_file(dir / name), data) << name;
        }
    }
    EXPECT_EQ(read_file(dir / "out.txt"), "LEVEL");
}

INSTANTIATE_TEST_SUITE_P(Txbhog, ForgedRecords, testing::ValuesIn(forgeries()),
                         [](const testing::TestParamInfo<forged>& p) { return p.param.name; });

TEST_F(Journal, ARecordOfAnotherFileTakesItsVerifiedCopyAndLeavesIt)
{
    // A record and a copy that verify, shipped together: the archive is
    // read as the copy, and a change finishes it from the copy, which stays,
    // for it was not made for this file.
    const std::string copy = copy_name("a.hog", nonce);
    write_file(dir / "a.hog", sample + record("/nowhere/" + copy, sample.size(), changed, nonce));
    write_file(dir / copy, copy_of(changed, nonce));
    write_file(dir / "new", "NEWLEVEL");
    fs::permissions(dir / "a.hog", fs::perms::owner_read);
    result r = run(txbhog(), {"list", "a.hog"}, dir);
    fs::permissions(dir / "a.hog", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, changed_list);
    EXPECT_EQ(r.err, "a.hog is part way through a copy of a new archive into it, which a stopped "
                     "run began and this run may not finish; reading that new archive instead (" +
                         copy + ")\n");
    r = run(txbhog(), {"remove", "a.hog", "BRIEFING.TXB"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Finished copying in the new archive that a stopped run had begun to copy "
                     "into the archive (a.hog)\n"
                     "Left the copy that a stopped run's change was finished from, for the file "
                     "it was made for: this file is another, a copy of that one (" +
                         copy + ")\n");
    EXPECT_EQ(read_file(dir / "a.hog"), archive({{"level01.rdl", "NEWLEVEL"}}));
    EXPECT_EQ(read_file(dir / copy), copy_of(changed, nonce));
}

TEST_F(Journal, ABackupMadeWithCpAndTheArchiveAreEachFinishedFromTheOneCopy)
{
    write_file(dir / "a.hog", sample);
    write_file(dir / "new", "NEWLEVEL");
    fs::create_hard_link(dir / "a.hog", dir / "b.hog");
    ASSERT_EQ(stopped_put(dir, "a.hog", 5).status, 128 + SIGKILL); // the record is in
    ASSERT_EQ(beside(dir, "a.hog").size(), 1U);
    fs::copy_file(dir / "a.hog", dir / "backup.hog");
    result r = run(txbhog(), {"list", "backup.hog"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, changed_list);
    EXPECT_EQ(r.err.find("Finished"), 0U) << r.err;
    EXPECT_NE(r.err.find("Left the copy"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir / "backup.hog"), changed);
    ASSERT_EQ(beside(dir, "a.hog").size(), 1U) << "the archive's own copy was taken";
    r = run(txbhog(), {"list", "b.hog"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Finished copying in the new archive that a stopped run had begun to copy "
                     "into the archive (b.hog)\n");
    EXPECT_EQ(read_file(dir / "a.hog"), changed);
    EXPECT_EQ(beside(dir, "a.hog"), std::vector<std::string>{});
}

TEST_F(Journal, FinishersAtOnceFinishTheChangeOnce)
{
    write_file(dir / "a.hog", sample);
    write_file(dir / "new", "NEWLEVEL");
    fs::create_hard_link(dir / "a.hog", dir / "b.hog");
    ASSERT_EQ(stopped_put(dir, "a.hog", 5).status, 128 + SIGKILL);
    // Each from a folder of its own, where what it prints is kept.
    std::vector<started> runs;
    for (int i = 0; i < 6; ++i) {
        const fs::path at = dir / std::string{'w', static_cast<char>('0' + i)};
        fs::create_directory(at);
        runs.push_back(start(txbhog(), {"list", i % 2 == 0 ? "../a.hog" : "../b.hog"}, at));
    }
    int finished = 0;
    for (const started& s : runs) {
        const result r = finish(s);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, changed_list);
        finished += r.err.find("Finished copying") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(finished, 1) << "one run finishes the change, and the others read it finished";
    EXPECT_EQ(read_file(dir / "a.hog"), changed);
    EXPECT_EQ(beside(dir, "a.hog"), std::vector<std::string>{});
}

TEST_F(Journal, AStoppedChangeIsFinishedAfterItsFolderMoved)
{
    fs::create_directory(dir / "one");
    write_file(dir / "one" / "a.hog", sample);
    write_file(dir / "one" / "new", "NEWLEVEL");
    fs::create_hard_link(dir / "one" / "a.hog", dir / "one" / "b.hog");
    ASSERT_EQ(stopped_put(dir / "one", "a.hog", 5).status, 128 + SIGKILL);
    fs::rename(dir / "one", dir / "uno");
    const result r = run(txbhog(), {"list", "uno/b.hog"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, changed_list);
    EXPECT_EQ(read_file(dir / "uno" / "a.hog"), changed);
    EXPECT_EQ(beside(dir / "uno", "a.hog"), std::vector<std::string>{});
}

TEST_F(Journal, ARecordCutShortAtAnyLengthIsReadAroundAndCutAway)
{
    // The real record of a stopped change, then the archive with only its
    // first bytes, as a power cut may leave it.
    write_file(dir / "a.hog", sample);
    write_file(dir / "new", "NEWLEVEL");
    fs::create_hard_link(dir / "a.hog", dir / "b.hog");
    ASSERT_EQ(stopped_put(dir, "a.hog", 5).status, 128 + SIGKILL);
    const bytes stopped = read_file(dir / "a.hog");
    const auto at = static_cast<std::size_t>(txb_cli::record_place(sample.size(), changed.size()));
    ASSERT_EQ(stopped.substr(0, sample.size()), sample);
    const bytes real = stopped.substr(at);
    for (const std::string& name : beside(dir, "a.hog")) {
        fs::remove(dir / name);
    }
    for (std::size_t length = txb_cli::record_header_size; length < real.size(); ++length) {
        SCOPED_TRACE("the first " + std::to_string(length) + " bytes of the record");
        write_file(dir / "a.hog", stopped.substr(0, at) + real.substr(0, length));
        result r = run(txbhog(), {"list", "b.hog"}, dir);
        // Finished by the reader, which may write: cut back.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, sample_list);
        EXPECT_EQ(r.err, "Cut away the " + std::to_string(at + length - sample.size()) +
                             " bytes that a stopped run had left past the archive's end, the "
                             "record of a change it never began (b.hog)\n");
        EXPECT_EQ(read_file(dir / "a.hog"), sample);
        // One that may only read reads around it.
        write_file(dir / "a.hog", stopped.substr(0, at) + real.substr(0, length));
        fs::permissions(dir / "a.hog", fs::perms::owner_read);
        r = run(txbhog(), {"list", "a.hog"}, dir);
        fs::permissions(dir / "a.hog", fs::perms::owner_read | fs::perms::owner_write);
        if (geteuid() != 0) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, sample_list);
            EXPECT_NE(r.err.find("the archive is read without them"), std::string::npos) << r.err;
        }
    }
}

TEST_F(Journal, TheSweepLeavesACopyAnotherNamesRecordNeeds)
{
    // One stopped file under two names in two folders; the first name is
    // then given to a new archive, whose change sweeps beside it.
    fs::create_directory(dir / "sub");
    write_file(dir / "a.hog", sample);
    write_file(dir / "new", "NEWLEVEL");
    fs::create_hard_link(dir / "a.hog", dir / "sub" / "b.hog");
    ASSERT_EQ(stopped_put(dir, "a.hog", 5).status, 128 + SIGKILL);
    const std::vector<std::string> copies = beside(dir, "a.hog");
    ASSERT_EQ(copies.size(), 1U);
    fs::remove(dir / "a.hog");
    write_file(dir / "a.hog", "DHF");
    result r = run(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(beside(dir, "a.hog"), copies);
    r = run(txbhog(), {"list", "sub/b.hog"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, changed_list);
    EXPECT_EQ(beside(dir, "a.hog"), std::vector<std::string>{});
}

} // namespace

TEST_F(Journal, AnOutputCopiedInPlaceAndStoppedAtAnyStepIsFinishedByTheNextWrite)
{
    // An output with a second name is copied into in place; the run is
    // stopped right after each of its syncs in turn, until one runs to the
    // end. The next extract into it, by its other name, finishes or cuts
    // back what was begun, and then writes it whole.
    const bytes level(1500, 'L');
    const bytes hog = archive({{"level01.rdl", level}, {"Help.Txt", "Press F1\r\n"}});
    bool ended = false;
    int finished = 0;
    for (int stop = 1; !ended && stop < 40; ++stop) {
        SCOPED_TRACE("stopped after sync " + std::to_string(stop));
        for (const auto& e : fs::directory_iterator(dir)) {
            fs::remove_all(e.path());
        }
        write_file(dir / "a.hog", hog);
        write_file(dir / "out.rdl", "the old output");
        fs::create_hard_link(dir / "out.rdl", dir / "other.rdl");
        setenv("LD_PRELOAD", TXB_HOG_FAULTS_LIB, 1);
        setenv("TXB_STOP_AT_SYNC", std::to_string(stop).c_str(), 1);
        const result first = run(txbhog(), {"extract", "a.hog", "level01.rdl", "out.rdl"}, dir);
        unsetenv("TXB_STOP_AT_SYNC");
        unsetenv("LD_PRELOAD");
        ASSERT_TRUE(first.status == 0 || first.status == 128 + SIGKILL) << first.err;
        ended = first.status == 0;
        const result next = run(txbhog(), {"extract", "a.hog", "Help.Txt", "other.rdl"}, dir);
        EXPECT_EQ(next.status, 0) << next.err;
        finished += next.err.find("Finished") != std::string::npos ? 1 : 0;
        EXPECT_EQ(read_file(dir / "out.rdl"), "Press F1\r\n");
        EXPECT_TRUE(fs::equivalent(dir / "out.rdl", dir / "other.rdl")) << "one file, two names";
        EXPECT_EQ(beside(dir, "other.rdl"), std::vector<std::string>{});
        // And by the name the stopped run used.
        const result own = run(txbhog(), {"extract", "a.hog", "level01.rdl", "out.rdl"}, dir);
        EXPECT_EQ(own.status, 0) << own.err;
        EXPECT_EQ(read_file(dir / "other.rdl"), level);
        EXPECT_EQ(beside(dir, "out.rdl"), std::vector<std::string>{}) << own.err;
    }
    EXPECT_TRUE(ended) << "the extract never ran to its end";
    EXPECT_GT(finished, 0) << "no stop landed inside the copy";
}

TEST_F(Journal, AnOutputIsCopiedIntoInPlaceOnlyUnderItsOwnLock)
{
    // Another run (a put into an archive of the output's name, say) takes
    // the output's lock just as the extract has written its new contents:
    // while it holds the lock, the output is as it was, and no copy of the
    // extract's is beside it, for that run to finish or cut away.
    write_file(dir / "a.hog", archive({{"level01.rdl", bytes(1500, 'L')}}));
    write_file(dir / "out.rdl", "the old output");
    fs::create_hard_link(dir / "out.rdl", dir / "other.rdl");
    setenv("LD_PRELOAD", TXB_HOG_FAULTS_LIB, 1);
    setenv("TXB_AT_SYNC",
           "(flock -x out.rdl sh -c 'touch held; sleep 1; cat out.rdl > seen; ls -A > seen_list') "
           "</dev/null >/dev/null 2>&1 & while [ ! -e held ]; do sleep 0.01; done",
           1);
    const result r = run(txbhog(), {"extract", "a.hog", "level01.rdl", "other.rdl"}, dir);
    unsetenv("TXB_AT_SYNC");
    unsetenv("LD_PRELOAD");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "seen"), "the old output");
    EXPECT_EQ(read_file(dir / "seen_list").find(".other.rdl.txbhog-"), std::string::npos)
        << read_file(dir / "seen_list");
    EXPECT_EQ(read_file(dir / "out.rdl"), bytes(1500, 'L'));
    EXPECT_EQ(beside(dir, "other.rdl"), std::vector<std::string>{});
}
