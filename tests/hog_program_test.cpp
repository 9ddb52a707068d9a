// txbhog started as a user starts it: what it prints, its exit status and
// every file left in its folder, pinned together; and a changed archive is
// always the old one or the new one, whatever stops the change.
//
// Settings, from the environment, besides those of program_harness.hpp:
//   TXB_TXBHOG, TXB_UNBRIEF, TXB_ENBRIEF  the programs (default: this build's)
#include "program_harness.hpp"
#include "support/level_bytes.hpp"

#include <linux/fs.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "hog_test_support.hpp"

namespace {

using namespace txb_harness;

// The environment setting wins over the path built in, so the same cases can run another build of
// the program, a Windows one included; the cases below go through this call and hold no path of
// their own.
std::string txbhog()
{
    return setting("TXB_TXBHOG", TXB_DEFAULT_TXBHOG);
}

// The support header and the harness each have a byte type of their own, so the data is copied
// across by iterator. A NUL inside the data is carried like any other byte, which a conversion
// through a C string would cut off.
bytes as_bytes(const hog_test::bytes& b)
{
    return {b.begin(), b.end()};
}

// Gives a whole archive: the three bytes "DHF", then for each pair a 17-byte header and the data.
// It stands on both sides of the comparisons, as the file put in the folder and as the file
// expected afterwards, so an expected archive is pinned to the last byte.
bytes archive(const std::vector<std::pair<std::string, std::string>>& entries)
{
    return as_bytes(hog_test::archive_of(entries));
}

// Gives the 17 header bytes alone, the name field and the size, and the caller adds the data.
// Since the size is passed apart from the data, a header can claim more than follows it, as the
// damaged archive below does with 64 bytes claimed and three there.
bytes header(std::string_view name, std::uint32_t size)
{
    return as_bytes(hog_test::header(hog_test::field(name), size));
}

const std::string usage_text =
    "txbhog - part of txbtools, free software under the MIT licence\n"
    "The entries of a Descent HOG archive, out and in again, and whole missions.\n"
    "Usage: txbhog list    ARCHIVE              each entry's size and name\n"
    "       txbhog extract ARCHIVE NAME OUTPUT  the entry's bytes as they are\n"
    "       txbhog unbrief ARCHIVE NAME OUTPUT  the entry decoded from TXB to text\n"
    "       txbhog put     ARCHIVE NAME INPUT   INPUT's bytes become the entry\n"
    "       txbhog enbrief ARCHIVE NAME INPUT   INPUT encoded from text to TXB becomes the entry\n"
    "       txbhog remove  ARCHIVE NAME\n"
    "       txbhog rename  ARCHIVE NAME NEWNAME the entry keeps its place and its bytes\n"
    "       txbhog new     ARCHIVE [SOURCE...]  a new archive of the files and folders given\n"
    "       txbhog unpack  ARCHIVE FOLDER       every entry into FOLDER, as new takes it back\n"
    "       txbhog check   MISSION...           mission files (.msn, .mn2) against their archives\n"
    "       txbhog encode  TEXT TXB             TEXT encoded to TXB, read as enbrief reads it\n"
    "       txbhog decode  TXB TEXT             TXB decoded to text\n"
    "       txbhog --help | --version\n"
    "INPUT, OUTPUT, TEXT and TXB may be -, for standard input and output; an ARCHIVE, FOLDER,\n"
    "SOURCE or MISSION may not (write ./- for a file named -).\n"
    "Example: txbhog unbrief mission.hog briefing.txb briefing.txt\n";

// "Hi" CR LF, a NUL and a DOS end-of-file mark, "yo" without a line break,
// and its TXB form.
const bytes sample_text("Hi\r\n\0\x1a\r\nyo", 10);
// Eight bytes for the ten of the text: the two CRs are dropped, the line breaks stay as LF, and
// the other six bytes are each turned into one byte. The form is written out here and not computed
// by txb_of, so the two check each other.
const bytes sample_txb("\xfb\xb3\n\xe9\x6f\n\xb7\x32", 8);

// Comes to 77 bytes: 3 of signature, three headers of 17, and data of 8, 5 and 10. The three names
// differ in case style on purpose of the comparisons: commands name the entries in another case,
// and the stored spelling must be the one that survives.
const bytes sample =
    archive({{"BRIEFING.TXB", sample_txb}, {"level01.rdl", "LEVEL"}, {"Help.Txt", "Press F1\r\n"}});
// Each line is the size set to the right in ten columns, two spaces, and the name as stored.
// Damaged archives that begin with the sample are expected to list these same lines before the
// error is told.
const std::string sample_list = "         8  BRIEFING.TXB\n"
                                "         5  level01.rdl\n"
                                "        10  Help.Txt\n";
// The sample with a last entry whose size runs past the end, at byte 77.
const bytes damaged = sample + header("cut.txb", 64) + "abc";
// Both the offset 77, which is the size of the sample, and the name d.hog are fixed in this text,
// so a case that expects it has to call its archive d.hog and put the damage right after the
// sample.
const std::string damage = "Archive damaged at byte 77, entry \"cut.txb\": its size, 64 bytes, "
                           "runs past the end of the file (d.hog)\n";
// Entries 1 and 3 have one name but for the case. The commands work on the first and must leave
// the third with its bytes and spelling, which is why the two hold different data.
const bytes twice = archive({{"BRIEF.TXB", "first"}, {"other", "x"}, {"brief.txb", "second"}});

// The system's reason, as a message ends with it.
std::string why(int code)
{
    // The words come from the C library of the process running the tests, so no wording of an
    // error is fixed in the cases. The leading colon and space let it be added straight after the
    // closing parenthesis of a file name.
    return std::string(": ") + std::strerror(code);
}

// What the programs print, with the system's reasons left out for Windows
// programs, whose words for them are Windows' own.
std::string reasons_aside(const std::string& text)
{
    // Cuts from ")" and a colon to the end of that line: "Can't open archive (none.hog): No such
    // file" becomes "Can't open archive (none.hog)". It is applied to the expected and the printed
    // text alike, since cutting one side only would make them differ. For other targets the text
    // comes back whole.
    return windows_target() ? std::regex_replace(text, std::regex(R"(\): [^\n]*\n)"), ")\n") : text;
}

// The TXB form of a text, as ENBRIEF writes it.
bytes txb_of(const bytes& text)
{
    // An independent statement of the encoding, used to compute expected entries. CR LF becomes a
    // single LF, so the result is shorter than the text by its number of CRs; the sizes in
    // expected headers are therefore taken from this result and not from the text.
    bytes out;
    for (const char ch : text) {
        // Without the cast to unsigned char a byte such as 0xE9 would be negative where char is
        // signed, and the shift to the right below would bring ones into the top bits.
        const unsigned c = static_cast<unsigned char>(ch);
        if (c != '\r') {
            // The byte is rotated right by two bits and then XORed; the cast drops what the left
            // shift pushed above eight bits. For 'H', 0x48: 0x12 from the right shift, 0x00 from
            // the left one, and 0x12 XOR 0xE9 is 0xFB, the first byte of sample_txb. A line feed
            // skips all this and stays as it is.
            out += c == '\n' ? '\n' : static_cast<char>(((c >> 2U) | (c << 6U)) ^ 0xE9U);
        }
    }
    return out;
}

// An archive of name fields given whole, bytes after the NUL and all.
bytes archive_fields(const std::vector<std::pair<std::string, std::string>>& entries)
{
    // Unlike archive, which takes a name, this takes the raw bytes of the field, so a case can say
    // what stands after the NUL.
    std::vector<std::pair<hog_test::name_field, std::string>> fields;
    for (const auto& [field, data] : entries) {
        // Filled with zeros first, so a field given shorter than the 13 bytes ends in NULs. The
        // copy below has no length check: a field given here may hold 13 bytes at most, as
        // "LEVEL01.RDL", a NUL and one more byte do.
        hog_test::name_field f{};
        std::copy(field.begin(), field.end(), f.begin());
        fields.emplace_back(f, data);
    }
    return as_bytes(hog_test::archive_of_fields(fields));
}

// The fixed first line of each txbhog-list.txt that unpack writes, its line break included, so
// cases add the entry lines straight after it. It begins with "#", which new reads past as a
// comment.
const std::string list_heading =
    "# txbhog: the entries in order, a line each: the file, then, after a tab, its name field "
    "as stored where the file's name does not tell it\n";

// Plain enough to be told from TXB and from binary data, which the refusals of put and enbrief
// turn on. It is 67 bytes long and 64 in TXB form, as its three CRs go; expected headers use
// whichever size is stored.
const bytes briefing_text =
    "$S1\r\nMission Control to Material Defender.\r\nThe reactor runs hot.\r\n";

// "<folder>" makes a folder, "<fifo>" a FIFO.
using files = std::vector<std::pair<std::string, bytes>>;

// One run of the program with everything that can be seen of it: the folder before, the arguments,
// both output streams, the status and the folder after. Fields not given keep their defaults, so
// most rows end at the status when the run must change nothing.
struct hog_case {
    // Becomes part of the generated test's name, so it must be unique among the cases and made of
    // letters and digits only, or GoogleTest refuses the suite.
    std::string name;
    // Made in the order given; a folder has to come before the files inside it.
    files before;
    std::vector<std::string> args;
    std::string out;
    // May hold "<dir>", which is replaced by the real path of the temporary folder before
    // comparing, as that path is not known when the cases are written.
    std::string err;
    // The cases keep to one scheme: 0 for done, 1 for a wrong command line or content that is
    // refused, 2 for a file or an entry that is missing or of the wrong kind, 3 for reading or
    // writing that failed, 4 for a damaged or a foreign archive. A warning alone leaves it at 0.
    int status;
    // Every file in the folder afterwards, none left out; nullopt: the
    // same as before.
    std::optional<files> after = std::nullopt;
    // Set for cases that rest on Linux itself, such as FIFOs, /dev/full, /proc, or temporary names
    // as the Linux program makes them.
    bool linux_only = false;
};

// GoogleTest finds this by its name and uses it to show the parameter in a failure. Without it the
// whole struct would be dumped as raw bytes.
void PrintTo(const hog_case& c, std::ostream* os)
{
    *os << c.name;
}

// Takes the first list by value, so the shared lists in cases() stay as they are. A file whose
// name is there already gets the new data in its place, and other files go at the end.
files with(files f, const files& more)
{
    for (const auto& file : more) {
        const auto at =
            std::find_if(f.begin(), f.end(), [&](const auto& e) { return e.first == file.first; });
        // Replacing matters: with(a_new, {{"a.hog", x}}) must hold one a.hog. Adding a second one
        // would make an expected folder that no real folder can equal, since a listing has each
        // name once.
        if (at != f.end()) {
            at->second = file.second;
        } else {
            f.push_back(file);
        }
    }
    return f;
}

// Builds the table in groups by command. The lists and messages shared by several rows are named
// first; each row states its expected bytes and words in full, so a change of wording or of format
// shows up here as a difference and has to be made in both places.
std::vector<hog_case> cases()
{
    // The base folders: a holds a whole archive, d the same with a broken last entry, two an
    // archive with a name held twice. Rows that add files derive their folder from these by
    // with().
    const files a{{"a.hog", sample}};
    const files d{{"d.hog", damaged}};
    const files two{{"t.hog", twice}};
    const files a_new = with(a, {{"new", "NEWLEVEL"}});
    // Only the common start of the refusals; each row adds the reason and the name in parentheses.
    // An archive is expected unchanged after each of them, as these rows give no list for
    // afterwards.
    const std::string not_a_name = "Not a name an entry can have, as it ";
    const std::string refused_damaged =
        "Archive left unchanged: writing it would lose what lies past the damage (d.hog)\n";
    // A whole and valid archive that differs from the sample, so that a row can tell which of the
    // two ended up under the name a.hog.
    const bytes earlier_copy = archive({{"X.TXT", "X"}});
    const std::string kept_left =
        "Warning: a file beside the archive holds a new archive that a stopped run could not put "
        "in place; it was left as it is and not used, as the archive is still there "
        "(.a.hog.txbhog-new)\n";
    // What replacing level01.rdl by the file "new" must give: the entry keeps its place between
    // its neighbours, and only its size and data differ.
    const bytes changed_sample = archive(
        {{"BRIEFING.TXB", sample_txb}, {"level01.rdl", "NEWLEVEL"}, {"Help.Txt", "Press F1\r\n"}});
    const std::string first_of_two =
        "The archive holds this name more than once; the first of them, entry 1, is used "
        "(brief.txb)\n";
    // clang-format off
    return {
        // The command line.
        {"NoArguments", a, {}, "", usage_text, 1},
        {"UnknownCommand", a, {"show", "a.hog"}, "",
         "Unknown command; the commands are below (show)\n" + usage_text, 1},
        {"CommandInCapitals", a, {"LIST", "a.hog"}, "",
         "Unknown command; the commands are below (LIST)\n" + usage_text, 1},
        {"TooManyArguments", a, {"list", "a.hog", "more"}, "",
         "txbhog list takes 1 argument; see the usage below\n" + usage_text, 1},
        {"TooFewArguments", a, {"extract", "a.hog", "level01.rdl"}, "",
         "txbhog extract takes 3 arguments; see the usage below\n" + usage_text, 1},
        {"RemoveWithAnOutput", a, {"remove", "a.hog", "level01.rdl", "out"}, "",
         "txbhog remove takes 2 arguments; see the usage below\n" + usage_text, 1},
        {"NewWithNoArchive", a, {"new"}, "",
         "txbhog new takes at least 1 argument; see the usage below\n" + usage_text, 1},

        // list
        {"List", a, {"list", "a.hog"}, sample_list, "", 0},
        {"ListNamesLatin1InUtf8AsUnpackAndPutDo",
         {{"l.hog", archive({{"\xE9t\xE9.txt", "1"}, {"caf\xC3\xA9", "2"}})}}, {"list", "l.hog"},
         "         1  \xC3\xA9t\xC3\xA9.txt\n         1  caf\xC3\x83\xC2\xA9\n", "", 0},
        {"ListEmptyArchive", {{"e.hog", "DHF"}}, {"list", "e.hog"}, "", "", 0},
        {"ListMarksANameHeldTwice", two, {"list", "t.hog"},
         "         5  BRIEF.TXB  (name held twice)\n"
         "         1  other\n"
         "         6  brief.txb  (name held twice)\n", "", 0},
        {"ListDamaged", d, {"list", "d.hog"}, sample_list, damage, 4},
        {"ListHeaderCutShort", {{"d.hog", sample + "cut"}}, {"list", "d.hog"}, sample_list,
         "Archive damaged at byte 77: the file ends inside an entry's header (d.hog)\n", 4},
        {"ListNameWithoutNul", {{"d.hog", sample + std::string(17, 'N')}}, {"list", "d.hog"},
         sample_list, "Archive damaged at byte 77: an entry's name field holds no NUL (d.hog)\n", 4},
        {"ListNameWithAControlCharacter", {{"d.hog", archive({{"a\x1b[2Jb", "x"}})}},
         {"list", "d.hog"}, "",
         "Archive damaged at byte 3, entry \"a\\x1B[2Jb\": the name holds a control character or "
         "a path separator (d.hog)\n", 4},
        {"ListNotAnArchive", {{"x.hog", "PK\x03\x04"}}, {"list", "x.hog"}, "",
         "Not a HOG archive (x.hog)\n", 4},
        {"ListEmptyFile", {{"x.hog", ""}}, {"list", "x.hog"}, "", "Not a HOG archive (x.hog)\n", 4},
        {"ListMovieLibrary", {{"m.mvl", bytes("DMVL\x01\0\0\0", 8)}}, {"list", "m.mvl"}, "",
         "A Descent 2 movie library (DMVL), not a HOG archive (m.mvl)\n", 4},
        {"ListDescent3Archive", {{"d3.hog", bytes("HOG2\x01\0\0\0", 8)}}, {"list", "d3.hog"}, "",
         "A Descent 3 archive (HOG2), not a HOG archive (d3.hog)\n", 4},
        {"ListMissingArchive", a, {"list", "none.hog"}, "",
         "Can't open archive (none.hog)" + why(ENOENT) + "\n", 2},
        {"ListFolder", {{"sub", "<folder>"}}, {"list", "sub"}, "",
         "Can't open archive, which is a folder (sub)\n", 2},
        {"ListFifo", {{"f.hog", "<fifo>"}}, {"list", "f.hog"}, "",
         "Not an archive but a FIFO (a named pipe) (f.hog)\n", 2, std::nullopt, true},
        {"ListDevice", a, {"list", "/dev/null"}, "", "Not an archive but a device (/dev/null)\n", 2,
         std::nullopt, true},
        {"NamesShowTheirControlCharacters", a, {"list", "tab\there\x7f"}, "",
         "Can't open archive (tab\\x09here\\x7F)" + why(ENOENT) + "\n", 2},
        {"Help", a, {"--help"}, usage_text, "", 0},
        {"HelpWithMore", a, {"--help", "list"}, "",
         "Unknown command; the commands are below (--help)\n" + usage_text, 1},

        // extract and unbrief
        {"Extract", a, {"extract", "a.hog", "level01.rdl", "out"}, "", "", 0,
         with(a, {{"out", "LEVEL"}})},
        {"ExtractAnyCase", a, {"extract", "a.hog", "HELP.TXT", "out"}, "", "", 0,
         with(a, {{"out", "Press F1\r\n"}})},
        {"ExtractReplacesTheOutput", with(a, {{"out", "old"}}),
         {"extract", "a.hog", "level01.rdl", "out"}, "", "", 0, with(a, {{"out", "LEVEL"}})},
        {"ExtractMissingEntry", a, {"extract", "a.hog", "nope", "out"}, "",
         "No such entry in the archive (nope)\n", 2},
        {"ExtractOverTheArchive", a, {"extract", "a.hog", "level01.rdl", "a.hog"}, "",
         "Archive and output are the same file (a.hog)\n", 2},
        {"ExtractOverTheArchiveByAnotherSpelling", with(a, {{"sub", "<folder>"}}),
         {"extract", "a.hog", "level01.rdl", "sub/../a.hog"}, "",
         "Archive and output are the same file (sub/../a.hog)\n", 2},
        {"ExtractToAMissingFolder", a, {"extract", "a.hog", "level01.rdl", "nowhere/x"}, "",
         "Can't open file (nowhere/x)" + why(ENOENT) + "\n", 2},
        {"ExtractBeforeTheDamage", d, {"extract", "d.hog", "help.txt", "out"}, "",
         damage + "The entry lies before the damage, and is taken out whole (help.txt)\n", 0,
         with(d, {{"out", "Press F1\r\n"}})},
        {"ExtractPastTheDamage", d, {"extract", "d.hog", "cut.txb", "out"}, "",
         damage + "No such entry before the damage (cut.txb)\n", 4},
        {"ExtractTheFirstOfANameHeldTwice", two, {"extract", "t.hog", "brief.txb", "out"}, "",
         first_of_two, 0, with(two, {{"out", "first"}})},
        {"ExtractFromAForeignFile", {{"m.mvl", bytes("DMVL\x01\0\0\0", 8)}},
         {"extract", "m.mvl", "x", "out"}, "",
         "A Descent 2 movie library (DMVL), not a HOG archive (m.mvl)\n", 4},
        {"ExtractToAFullDisk", a, {"extract", "a.hog", "level01.rdl", "/dev/full"}, "",
         "Can't write file (/dev/full)" + why(ENOSPC) + "\n", 3, std::nullopt, true},
        {"Unbrief", a, {"unbrief", "a.hog", "briefing.txb", "out.txt"}, "", "", 0,
         with(a, {{"out.txt", sample_text}})},
        {"UnbriefRefusesAnEntryOfText", a, {"unbrief", "a.hog", "help.txt", "out.txt"}, "",
         "The entry holds plain text already, not TXB, so there is nothing to decode; take it "
         "out as it is with txbhog extract (help.txt)\n", 1},
        {"UnbriefMissingEntry", a, {"unbrief", "a.hog", "ending.txb", "out.txt"}, "",
         "No such entry in the archive (ending.txb)\n", 2},

        // put and enbrief
        {"PutReplacesInPlace", a_new, {"put", "a.hog", "level01.rdl", "new"}, "", "", 0,
         with(a_new, {{"a.hog", archive({{"BRIEFING.TXB", sample_txb}, {"level01.rdl", "NEWLEVEL"},
                                         {"Help.Txt", "Press F1\r\n"}})}})},
        {"PutKeepsTheStoredSpelling", a_new, {"put", "a.hog", "LEVEL01.RDL", "new"}, "", "", 0,
         with(a_new, {{"a.hog", archive({{"BRIEFING.TXB", sample_txb}, {"level01.rdl", "NEWLEVEL"},
                                         {"Help.Txt", "Press F1\r\n"}})}})},
        {"PutAddsAtTheEnd", a_new, {"put", "a.hog", "level02.rdl", "new"}, "", "", 0,
         with(a_new, {{"a.hog", sample + header("level02.rdl", 8) + "NEWLEVEL"}})},
        {"PutIntoAnEmptyArchive", {{"e.hog", "DHF"}, {"new", "NEWLEVEL"}},
         {"put", "e.hog", "L.RDL", "new"}, "", "", 0,
         files{{"e.hog", archive({{"L.RDL", "NEWLEVEL"}})}, {"new", "NEWLEVEL"}}},
        {"PutAnEmptyFile", with(a, {{"none", ""}}), {"put", "a.hog", "level01.rdl", "none"}, "",
         "", 0,
         with(a, {{"a.hog", archive({{"BRIEFING.TXB", sample_txb}, {"level01.rdl", ""},
                                     {"Help.Txt", "Press F1\r\n"}})}, {"none", ""}})},
        {"PutWarnsOfANameThatIsNot8Dot3", a_new, {"put", "a.hog", "my level.rdl", "new"}, "",
         "Warning: not a DOS 8.3 name, so the original game will not find the entry (my level.rdl)\n",
         0, with(a_new, {{"a.hog", sample + header("my level.rdl", 8) + "NEWLEVEL"}})},
        {"PutRefusesAPathInTheName", a_new, {"put", "a.hog", "../x.rdl", "new"}, "",
         not_a_name + "holds a path separator, / (../x.rdl)\n", 1},
        {"PutRefusesAnEmptyName", a_new, {"put", "a.hog", "", "new"}, "",
         not_a_name + "is empty ()\n", 1},
        {"PutRefusesALongName", a_new, {"put", "a.hog", "thirteen.rdl1", "new"}, "",
         not_a_name + "is longer than 12 bytes (thirteen.rdl1)\n", 1},
        {"PutRefusesACharacterBeyondLatin1", a_new, {"put", "a.hog", "\xE2\x80\x94.rdl", "new"}, "",
         not_a_name + "holds a character beyond U+00FF, which no byte of a name can hold "
         "(\xE2\x80\x94.rdl)\n", 1},
        {"PutStoresATypedNameOneBytePerCharacter", a_new, {"put", "a.hog", "\xC3\x89T\xC3\x89.RDL", "new"}, "",
         "Warning: not a DOS 8.3 name, so the original game will not find the entry (\xC3\x89T\xC3\x89.RDL)\n", 0,
         with(a_new, {{"a.hog", sample + header("\xC9T\xC9.RDL", 8) + "NEWLEVEL"}})},
        {"ExtractFindsANameStoredInUtf8", {{"e.hog", archive({{"\xC3\xA9t\xC3\xA9.txb", "summer"}})}},
         {"extract", "e.hog", "\xC3\xA9T\xC3\xA9.TXB", "out"}, "", "", 0,
         files{{"e.hog", archive({{"\xC3\xA9t\xC3\xA9.txb", "summer"}})}, {"out", "summer"}}},
        {"PutReplacesANameStoredInUtf8",
         {{"e.hog", archive({{"\xC3\xA9t\xC3\xA9.rdl", "summer"}})}, {"new", "winter"}},
         {"put", "e.hog", "\xC3\xA9t\xC3\xA9.rdl", "new"}, "", "", 0,
         files{{"e.hog", archive({{"\xC3\xA9t\xC3\xA9.rdl", "winter"}})}, {"new", "winter"}}},
        {"ExtractFindsATypedName", {{"e.hog", archive({{"\xC9T\xC9.TXB", "summer"}})}},
         {"extract", "e.hog", "\xC3\x89t\xC3\x89.txb", "out"}, "", "", 0,
         files{{"e.hog", archive({{"\xC9T\xC9.TXB", "summer"}})}, {"out", "summer"}}},
        {"PutRefusesADriveInTheName", a_new, {"put", "a.hog", "c:x", "new"}, "",
         not_a_name + "holds \":\", which no name may (c:x)\n", 1},
        {"PutRefusesTheArchiveAsItsInput", a, {"put", "a.hog", "copy", "a.hog"}, "",
         "Archive and input are the same file (a.hog)\n", 2},
        {"PutMissingInput", a, {"put", "a.hog", "x", "none"}, "",
         "Can't open file (none)" + why(ENOENT) + "\n", 2},
        {"PutFolderAsInput", with(a, {{"sub", "<folder>"}}), {"put", "a.hog", "x", "sub"}, "",
         "Can't open file (sub)" + why(EISDIR) + "\n", 2},
        {"PutInputThatFailsToRead", a, {"put", "a.hog", "x", "/proc/self/mem"}, "",
         "Can't read file (/proc/self/mem)" + why(EIO) + "\n", 3, std::nullopt, true},
        {"PutMissingArchive", {{"new", "NEWLEVEL"}}, {"put", "none.hog", "x", "new"}, "",
         "Can't open archive (none.hog)" + why(ENOENT) + "\n", 2},
        {"PutRefusesAFifoAsTheArchive", {{"f.hog", "<fifo>"}, {"new", "NEWLEVEL"}},
         {"put", "f.hog", "x", "new"}, "", "Not an archive but a FIFO (a named pipe) (f.hog)\n", 2,
         std::nullopt, true},
        {"PutFromStandardInputAsADash", a, {"put", "a.hog", "level02.rdl", "-"}, "", "", 0,
         with(a, {{"a.hog", sample + header("level02.rdl", 0)}})},
        {"ExtractToStandardOutputAsADash", a, {"extract", "a.hog", "level01.rdl", "-"}, "LEVEL", "",
         0},
        {"ADashIsNoArchive", a, {"list", "-"}, "", "Standard input or output can't be an archive, "
         "a folder or a mission file; write ./- for a file named - (-)\n", 1},
        {"ADashIsNoFolderToUnpackInto", a, {"unpack", "a.hog", "-"}, "", "Standard input or "
         "output can't be an archive, a folder or a mission file; write ./- for a file named - "
         "(-)\n", 1},
        {"PutFromAPipe", a, {"put", "a.hog", "level02.rdl", "/dev/stdin"}, "", "", 0,
         with(a, {{"a.hog", sample + header("level02.rdl", 0)}}), true},
        // A whole new archive kept beside (Windows, where the old file had
        // gone and the new one could not take its name) is put in place
        // only where the name leads to nothing; beside an archive, or not
        // a whole archive, it is said and left.
        {"AWholeNewArchiveKeptBesideIsLeftBesideAnArchive",
         with(a_new, {{".a.hog.txbhog-new", earlier_copy}}), {"put", "a.hog", "level01.rdl", "new"},
         "", kept_left, 0,
         with(a_new, {{".a.hog.txbhog-new", earlier_copy}, {"a.hog", changed_sample}}), true},
        {"ListLeavesAGarbageNewArchiveKeptBeside",
         with(a, {{".a.hog.txbhog-new", "garbage, not an archive"}}), {"list", "a.hog"},
         sample_list, kept_left, 0, std::nullopt, true},
        {"AWholeNewArchiveKeptBesideTakesAFreeName", files{{".a.hog.txbhog-new", earlier_copy}},
         {"list", "a.hog"}, "         1  X.TXT\n",
         "Put in place the whole new archive that a stopped run had kept beside it (a.hog)\n", 0,
         files{{"a.hog", earlier_copy}}, true},
        {"AGarbageNewArchiveKeptBesideTakesNoName",
         files{{".a.hog.txbhog-new", "garbage, not an archive"}}, {"list", "a.hog"}, "",
         "Can't open archive (a.hog): No such file or directory\n", 2, std::nullopt, true},
        {"PutRemovesWhatAStoppedRunLeft", with(a_new, {{".a.hog.txbhog-1234-0", "half"}}),
         {"put", "a.hog", "level01.rdl", "new"}, "",
         "Removed a temporary file that a stopped run left beside the archive (" +
         std::string("<dir>/.a.hog.txbhog-1234-0") + ")\n", 0,
         with(a_new, {{"a.hog", archive({{"BRIEFING.TXB", sample_txb}, {"level01.rdl", "NEWLEVEL"},
                                         {"Help.Txt", "Press F1\r\n"}})}}), true},
        {"PutRefusesADamagedArchive", with(d, {{"new", "NEWLEVEL"}}),
         {"put", "d.hog", "level01.rdl", "new"}, "", damage + refused_damaged, 4},
        {"PutRefusesAForeignFile", {{"d3.hog", bytes("HOG2\x01\0\0\0", 8)}, {"new", "NEWLEVEL"}},
         {"put", "d3.hog", "x", "new"}, "", "A Descent 3 archive (HOG2), not a HOG archive (d3.hog)\n",
         4},
        {"PutReplacesTheFirstOfANameHeldTwice", with(two, {{"new", sample_txb}}),
         {"put", "t.hog", "brief.txb", "new"}, "", first_of_two, 0,
         files{{"new", sample_txb},
               {"t.hog", archive({{"BRIEF.TXB", sample_txb}, {"other", "x"}, {"brief.txb", "second"}})}}},
        {"PutRefusesPlainTextInATxbEntry", with(a, {{"b.txt", briefing_text}}),
         {"put", "a.hog", "ending.txb", "b.txt"}, "",
         "The file holds plain text, which the game would show scrambled in ending.txb; encode it "
         "with txbhog enbrief, or give the entry a name ending in .tex, which the game reads as "
         "it is (b.txt)\n", 1},
        {"PutTakesPlainTextInATexEntry", with(a, {{"b.txt", briefing_text}}),
         {"put", "a.hog", "ENDING.TEX", "b.txt"}, "", "", 0,
         files{{"b.txt", briefing_text},
               {"a.hog", sample + header("ENDING.TEX", static_cast<std::uint32_t>(briefing_text.size())) + briefing_text}}},
        {"Enbrief", with(a, {{"in.txt", briefing_text}}),
         {"enbrief", "a.hog", "help.txt", "in.txt"}, "", "", 0,
         with(a, {{"a.hog", archive({{"BRIEFING.TXB", sample_txb}, {"level01.rdl", "LEVEL"},
                                     {"Help.Txt", txb_of(briefing_text)}})}, {"in.txt", briefing_text}})},
        {"EnbriefAdds", with(a, {{"in.txt", briefing_text}}),
         {"enbrief", "a.hog", "ENDING.TXB", "in.txt"}, "", "", 0,
         with(a, {{"a.hog", sample + header("ENDING.TXB", static_cast<std::uint32_t>(txb_of(briefing_text).size())) + txb_of(briefing_text)}, {"in.txt", briefing_text}})},
        // Only a text is encoded: not bytes with a NUL, a program, an image
        // or an archive.
        {"EnbriefRefusesBinaryData", with(a, {{"in.txt", sample_text}}),
         {"enbrief", "a.hog", "help.txt", "in.txt"}, "",
         "The file holds binary data (an image or a program, say, or a text in UTF-16 without "
         "its byte-order mark), not a text, and was not encoded; to put it in as it is, use "
         "txbhog put (in.txt)\n", 1},
        {"EnbriefRefusesAnImage", with(a, {{"i.png", bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)}}),
         {"enbrief", "a.hog", "help.txt", "i.png"}, "",
         "The file holds binary data (an image or a program, say, or a text in UTF-16 without "
         "its byte-order mark), not a text, and was not encoded; to put it in as it is, use "
         "txbhog put (i.png)\n", 1},
        {"EnbriefRefusesAnArchive", with(a, {{"b.hog", sample}}),
         {"enbrief", "a.hog", "help.txt", "b.hog"}, "",
         "The file is a HOG archive, not a text, and was not encoded (b.hog)\n", 1},
        {"EnbriefRefusesTxb", with(a, {{"b.txb", txb_of(briefing_text)}}),
         {"enbrief", "a.hog", "briefing.txb", "b.txb"}, "",
         "The file holds TXB already, and would be encoded twice; to put it in as it is, use "
         "txbhog put (b.txb)\n", 1},
        {"EnbriefRefusesTxbUnderATextName", with(a, {{"b.txt", txb_of(briefing_text)}}),
         {"enbrief", "a.hog", "briefing.txb", "b.txt"}, "",
         "The file holds TXB already, and would be encoded twice; to put it in as it is, use "
         "txbhog put (b.txt)\n", 1},
        {"EnbriefRefusesTheArchiveAsItsInput", a, {"enbrief", "a.hog", "x.txb", "./a.hog"}, "",
         "Archive and input are the same file (./a.hog)\n", 2},

        // remove
        {"Remove", a, {"remove", "a.hog", "LEVEL01.RDL"}, "", "", 0,
         files{{"a.hog", archive({{"BRIEFING.TXB", sample_txb}, {"Help.Txt", "Press F1\r\n"}})}}},
        {"RemoveTheLastEntry", {{"e.hog", archive({{"only", "x"}})}}, {"remove", "e.hog", "only"},
         "", "", 0, files{{"e.hog", "DHF"}}},
        {"RemoveMissingEntry", a, {"remove", "a.hog", "nope"}, "",
         "No such entry in the archive (nope)\n", 2},
        {"RemoveRefusesADamagedArchive", d, {"remove", "d.hog", "level01.rdl"}, "",
         damage + refused_damaged, 4},
        {"RemoveTheFirstOfANameHeldTwice", two, {"remove", "t.hog", "brief.txb"}, "", first_of_two,
         0, files{{"t.hog", archive({{"other", "x"}, {"brief.txb", "second"}})}}},

        // encode and decode, for a folder unpack wrote: the text rule, and the
        // output written whole
        {"EncodeReadsUtf8OneBytePerCharacter", {{"in.txt", "caf\xC3\xA9\r\n"}},
         {"encode", "in.txt", "out.txb"}, "",
         "Read as UTF-8, each character stored as one byte (Latin-1) (in.txt)\n", 0,
         files{{"in.txt", "caf\xC3\xA9\r\n"}, {"out.txb", txb_of("caf\xE9\n")}}},
        {"EncodeReplacesAnOutputThere", {{"in.txt", "hi"}, {"out.txb", "old"}},
         {"encode", "in.txt", "out.txb"}, "", "", 0,
         files{{"in.txt", "hi"}, {"out.txb", txb_of("hi")}}},
        {"EncodeToStandardOutput", {{"in.txt", "hi"}}, {"encode", "in.txt", "-"}, txb_of("hi"), "",
         0},
        {"EncodeRefusesWhatNoByteHolds", {{"in.txt", "a \xE2\x80\x94 b"}, {"out.txb", "old"}},
         {"encode", "in.txt", "out.txb"}, "",
         "Not encoded: the text holds a character that no byte can hold, and a TXB file keeps one "
         "byte per character; replace it, then try again (in.txt)\n"
         "  \"\xE2\x80\x94\" (U+2014): once, first at line 1, column 3\n", 1},
        {"EncodeRefusesTxb",
         {{"in.txb", txb_of("$S1\nThe mines of Vesta are quiet again.\nWell done.\n")}},
         {"encode", "in.txb", "out.txb"}, "",
         "The file holds TXB already, and would be encoded twice; to put it in as it is, use "
         "txbhog put (in.txb)\n", 1},
        {"EncodeRefusesAnArchive", a, {"encode", "a.hog", "out.txb"}, "",
         "The file is a HOG archive, not a text, and was not encoded (a.hog)\n", 1},
        {"EncodeRefusesItsOwnInputAsOutput", {{"in.txt", "hi"}}, {"encode", "in.txt", "in.txt"},
         "", "Input and output are the same file (in.txt)\n", 2},
        {"EncodeWithAForgottenArgument", {{"in.txt", "hi"}}, {"encode", "in.txt"}, "",
         "txbhog encode takes 2 arguments; see the usage below\n" + usage_text, 1},
        {"Decode", {{"in.txb", txb_of("caf\xE9\n")}}, {"decode", "in.txb", "out.txt"}, "", "", 0,
         files{{"in.txb", txb_of("caf\xE9\n")}, {"out.txt", "caf\xE9\r\n"}}},
        {"DecodeRefusesText", {{"in.txb", "plain words\r\n"}}, {"decode", "in.txb", "out.txt"},
         "", "The file holds plain text already, not TXB, so there is nothing to decode (in.txb)\n",
         1},
        {"DecodeRefusesAnArchive", a, {"decode", "a.hog", "out.txt"}, "",
         "The file is a HOG archive, not a TXB file, and was not decoded; take an entry out of it "
         "with txbhog unbrief (a.hog)\n", 1},

        // enbrief reads a text as the page does
        {"EnbriefReadsUtf8OneBytePerCharacter", with(a, {{"in.txt", "caf\xC3\xA9\r\n"}}),
         {"enbrief", "a.hog", "end.txb", "in.txt"}, "",
         "Read as UTF-8, each character stored as one byte (Latin-1) (in.txt)\n", 0,
         with(a, {{"in.txt", "caf\xC3\xA9\r\n"},
                  {"a.hog", sample + header("end.txb", 5) + txb_of("caf\xE9\n")}})},
        {"EnbriefReadsUtf16", with(a, {{"in.txt", bytes("\xFF\xFEh\0i\0", 6)}}),
         {"enbrief", "a.hog", "end.txb", "in.txt"}, "",
         "Read as UTF-16, each character stored as one byte (Latin-1) (in.txt)\n", 0,
         with(a, {{"in.txt", bytes("\xFF\xFEh\0i\0", 6)},
                  {"a.hog", sample + header("end.txb", 2) + txb_of("hi")}})},
        {"EnbriefTakesLatin1ByteForByte", with(a, {{"in.txt", "caf\xE9"}}),
         {"enbrief", "a.hog", "end.txb", "in.txt"}, "", "", 0,
         with(a, {{"in.txt", "caf\xE9"}, {"a.hog", sample + header("end.txb", 4) + txb_of("caf\xE9")}})},
        {"EnbriefRefusesWhatNoByteHolds",
         with(a, {{"in.txt", "\xE2\x80\x9CGo\xE2\x80\x9D \xE2\x80\x94 now\r\n\xE2\x80\x94\r\n"}}),
         {"enbrief", "a.hog", "briefing.txb", "in.txt"}, "",
         "Not put in: the text holds 3 kinds of character that no byte can hold, and a TXB file "
         "keeps one byte per character; replace them, then try again (in.txt)\n"
         "  \"\xE2\x80\x9C\" (U+201C): once, first at line 1, column 1\n"
         "  \"\xE2\x80\x9D\" (U+201D): once, first at line 1, column 4\n"
         "  \"\xE2\x80\x94\" (U+2014): twice, first at line 1, column 6\n", 1},

        // rename
        {"Rename", a, {"rename", "a.hog", "level01.rdl", "LEVEL02.RDL"}, "", "", 0,
         files{{"a.hog", archive({{"BRIEFING.TXB", sample_txb}, {"LEVEL02.RDL", "LEVEL"},
                                  {"Help.Txt", "Press F1\r\n"}})}}},
        {"RenameChangesOnlyTheCase", a, {"rename", "a.hog", "HELP.TXT", "HELP.TXT"}, "", "", 0,
         files{{"a.hog", archive({{"BRIEFING.TXB", sample_txb}, {"level01.rdl", "LEVEL"},
                                  {"HELP.TXT", "Press F1\r\n"}})}}},
        {"RenameKeepsTheOtherNameFields",
         {{"f.hog", archive_fields({{bytes("A.RDL\0" "34", 8), "1"}, {"B.RDL", "2"}})}},
         {"rename", "f.hog", "b.rdl", "C.RDL"}, "", "", 0,
         files{{"f.hog", archive_fields({{bytes("A.RDL\0" "34", 8), "1"}, {"C.RDL", "2"}})}}},
        {"RenameOntoAnotherEntry", a, {"rename", "a.hog", "level01.rdl", "briefing.txb"}, "",
         "Another entry, number 1, has that name already, whatever the case; nothing was changed "
         "(briefing.txb)\n", 1},
        {"RenameMissingEntry", a, {"rename", "a.hog", "nope", "x"}, "",
         "No such entry in the archive (nope)\n", 2},
        {"RenameToABadName", a, {"rename", "a.hog", "level01.rdl", "a|b"}, "",
         not_a_name + "holds \"|\", which no name may (a|b)\n", 1},
        {"RenameRefusesADamagedArchive", d, {"rename", "d.hog", "level01.rdl", "x.rdl"}, "",
         damage + refused_damaged, 4},

        // new
        {"NewFromFiles", {{"b.txb", sample_txb}, {"LEVEL01.RDL", "L"}},
         {"new", "m.hog", "b.txb", "LEVEL01.RDL"}, "", "", 0,
         files{{"b.txb", sample_txb}, {"LEVEL01.RDL", "L"},
               {"m.hog", archive({{"b.txb", sample_txb}, {"LEVEL01.RDL", "L"}})}}},
        {"NewEmpty", {}, {"new", "e.hog"}, "", "", 0, files{{"e.hog", "DHF"}}},
        {"NewNeverReplacesAFile", a, {"new", "a.hog"}, "",
         "Archive exists already; new makes only a new one, and left it as it is (a.hog)\n", 2},
        {"NewFromAMissingFile", {}, {"new", "m.hog", "none"}, "",
         "Can't open file (none)" + why(ENOENT) + "\n", 2},
        {"NewRefusesEveryBadName",
         {{"d1", "<folder>"}, {"d2", "<folder>"}, {"d1/x.txb", sample_txb}, {"d2/X.TXB", sample_txb},
          {"longer.than12", "3"}, {"ok.rdl", "4"}},
         {"new", "m.hog", "d1/x.txb", "longer.than12", "ok.rdl", "d2/X.TXB"}, "",
         not_a_name + "is longer than 12 bytes (longer.than12)\n"
         "Two files give the same name, whatever the case: d1/x.txb and d2/X.TXB\n", 1},
        {"NewRefusesPlainTextForATxbEntry",
         {{"m", "<folder>"}, {"m/BRIEF.TXB", "Plain words, decoded already.\r\n"},
          {"m/txbhog-list.txt", "BRIEF.TXB\n"}},
         {"new", "m.hog", "m"}, "",
         "The file holds plain text, which the game would show scrambled in BRIEF.TXB; encode it "
         "with txbhog encode, or give the entry a name ending in .tex, which the game reads as it "
         "is (m/BRIEF.TXB)\n", 1},
        {"NewKeepsPlainTextTheListMarks",
         {{"m", "<folder>"}, {"m/BRIEF.TXB", "Plain words.\r\n"},
          {"m/txbhog-list.txt", "BRIEF.TXB\t(plain text)\n"}},
         {"new", "m.hog", "m"}, "",
         "Warning: the file holds plain text, kept in BRIEF.TXB as the archive held it, as its "
         "line of the list says (m/BRIEF.TXB)\n", 0,
         files{{"m", "<folder>"}, {"m/BRIEF.TXB", "Plain words.\r\n"},
               {"m/txbhog-list.txt", "BRIEF.TXB\t(plain text)\n"},
               {"m.hog", archive({{"BRIEF.TXB", "Plain words.\r\n"}})}}},
        {"NewLeavesOutAMissionFileTheListDoesNotName",
         {{"m", "<folder>"}, {"m/level01.rdl", "L"}, {"m/three.msn", "name = M\n"}},
         {"new", "m.hog", "m"}, "",
         "Left out: a mission file belongs beside the archive, where the game reads it, not in it "
         "(m/three.msn)\n", 0,
         files{{"m", "<folder>"}, {"m/level01.rdl", "L"}, {"m/three.msn", "name = M\n"},
               {"m.hog", archive({{"level01.rdl", "L"}})}}},
        {"UnpackMarksPlainTextInATxbEntry", {{"t.hog", archive({{"BRIEF.TXB", "Plain.\r\n"}})}},
         {"unpack", "t.hog", "out"}, "", "", 0,
         files{{"t.hog", archive({{"BRIEF.TXB", "Plain.\r\n"}})}, {"out", "<folder>"},
               {"out/BRIEF.TXB", "Plain.\r\n"},
               {"out/txbhog-list.txt", list_heading + "BRIEF.TXB\t(plain text)\n"}}},
        {"NewFromAFolderInItsListsOrder",
         {{"m", "<folder>"}, {"m/sub", "<folder>"}, {"m/a.rdl", "A"}, {"m/z.rdl", "Z"},
          {"m/B.TXT", "B"}, {"m/c.rdl", "C"},
          {"m/txbhog-list.txt", "# made by hand\nz.rdl\ngone.rdl\na.rdl\n"}},
         {"new", "m.hog", "m"}, "",
         "The list's line 3 names gone.rdl, which the folder does not hold: left out, as a "
         "removed file (m)\n", 0,
         files{{"m", "<folder>"}, {"m/sub", "<folder>"}, {"m/a.rdl", "A"}, {"m/z.rdl", "Z"},
               {"m/B.TXT", "B"}, {"m/c.rdl", "C"},
               {"m/txbhog-list.txt", "# made by hand\nz.rdl\ngone.rdl\na.rdl\n"},
               {"m.hog", archive({{"z.rdl", "Z"}, {"a.rdl", "A"}, {"B.TXT", "B"}, {"c.rdl", "C"}})}}},
        // Every list line is read, or said.
        {"NewRefusesAListFieldWithAControlCharacter",
         {{"m", "<folder>"}, {"m/a.rdl", "A"}, {"m/txbhog-list.txt", "a.rdl\thu\\x01m.rdl\n"}},
         {"new", "m.hog", "m"}, "",
         "The list's line 1 gives a name field holding a control character or a path separator, "
         "which no entry's name may hold (m)\n", 1},
        {"NewRefusesAListFieldWithAPathSeparator",
         {{"m", "<folder>"}, {"m/a.rdl", "A"}, {"m/txbhog-list.txt", "# list\na.rdl\ta/b.rdl\n"}},
         {"new", "m.hog", "m"}, "",
         "The list's line 2 gives a name field holding a control character or a path separator, "
         "which no entry's name may hold (m)\n", 1},
        {"NewRefusesAnEmptyListField",
         {{"m", "<folder>"}, {"m/a.rdl", "A"}, {"m/txbhog-list.txt", "a.rdl\t\r\n"}},
         {"new", "m.hog", "m"}, "",
         "The list's line 1 gives an empty name field, which no command could name (an entry "
         "whose name is empty is written \\x00) (m)\n", 1},
        {"NewRefusesAFileListedTwice",
         {{"m", "<folder>"}, {"m/a.rdl", "A"}, {"m/txbhog-list.txt", "a.rdl\nb.rdl\na.rdl\n"}},
         {"new", "m.hog", "m"}, "",
         "The list's line 2 names b.rdl, which the folder does not hold: left out, as a removed "
         "file (m)\nThe list's lines 1 and 3 name the same file (a.rdl)\n", 1},
        {"NewSaysAListLineThatNearlyNamesAFile",
         {{"m", "<folder>"}, {"m/a.rdl", "A"}, {"m/z.rdl", "Z"},
          {"m/txbhog-list.txt", "Z.RDL \na.rdl\n"}},
         {"new", "m.hog", "m"}, "",
         "Warning: the list's line 1 names Z.RDL , which the folder does not hold; it holds "
         "z.rdl, which goes at the end, named after its file: write its name in the line as it is "
         "to keep its place (m)\n", 0,
         files{{"m", "<folder>"}, {"m/a.rdl", "A"}, {"m/z.rdl", "Z"},
               {"m/txbhog-list.txt", "Z.RDL \na.rdl\n"},
               {"m.hog", archive({{"a.rdl", "A"}, {"z.rdl", "Z"}})}}},
        {"NewReadsPastAListsByteOrderMark",
         {{"m", "<folder>"}, {"m/a.rdl", "A"}, {"m/z.rdl", "Z"},
          {"m/txbhog-list.txt", "\xEF\xBB\xBFz.rdl\r\na.rdl\r\n"}},
         {"new", "m.hog", "m"}, "", "", 0,
         files{{"m", "<folder>"}, {"m/a.rdl", "A"}, {"m/z.rdl", "Z"},
               {"m/txbhog-list.txt", "\xEF\xBB\xBFz.rdl\r\na.rdl\r\n"},
               {"m.hog", archive({{"z.rdl", "Z"}, {"a.rdl", "A"}})}}},
        {"NewChecksTheMissionBesideIt",
         {{"m.msn", "name = M\nnum_levels = 2\nlevel01.rdl\nlevel02.rdl\n"},
          {"level01.rdl", descent1_level}},
         {"new", "m.hog", "level01.rdl"}, "",
         "m.msn:4: the level level02.rdl is not in the archive (m.hog); did you mean "
         "level01.rdl?\n", 0,
         files{{"m.msn", "name = M\nnum_levels = 2\nlevel01.rdl\nlevel02.rdl\n"},
               {"level01.rdl", descent1_level},
               {"m.hog", archive({{"level01.rdl", descent1_level}})}}},

        // unpack
        {"Unpack", a, {"unpack", "a.hog", "out"}, "", "", 0,
         with(a, {{"out", "<folder>"}, {"out/BRIEFING.TXB", sample_txb}, {"out/level01.rdl", "LEVEL"},
                  {"out/Help.Txt", "Press F1\r\n"},
                  {"out/txbhog-list.txt", list_heading + "BRIEFING.TXB\nlevel01.rdl\nHelp.Txt\n"}})},
        {"UnpackNamesApartWhatCannotBeAFilesName",
         {{"o.hog", archive_fields({{"CON", "c"}, {bytes("a.rdl\0\x01", 7), "1"}, {"A.RDL", "2"}})}},
         {"unpack", "o.hog", "out"}, "",
         "Written as txbhog-entry-001, since the entry's name cannot be a file's; the list maps it "
         "back (CON)\n"
         "Written as txbhog-entry-003.RDL, since another entry has this name, whatever the case; "
         "the list maps it back (A.RDL)\n", 0,
         files{{"o.hog", archive_fields({{"CON", "c"}, {bytes("a.rdl\0\x01", 7), "1"}, {"A.RDL", "2"}})},
               {"out", "<folder>"}, {"out/txbhog-entry-001", "c"}, {"out/a.rdl", "1"},
               {"out/txbhog-entry-003.RDL", "2"},
               {"out/txbhog-list.txt", list_heading + "txbhog-entry-001\tCON\na.rdl\ta.rdl\\x00\\x01\n"
                                       "txbhog-entry-003.RDL\tA.RDL\n"}}},
        {"UnpackIntoAFolderThatIsNotEmpty", with(a, {{"out", "<folder>"}, {"out/x", "x"}}),
         {"unpack", "a.hog", "out"}, "",
         "Folder is not empty; unpack writes only into a new or an empty folder, and wrote "
         "nothing (out)\n", 2},
        {"UnpackDamaged", d, {"unpack", "d.hog", "out"}, "",
         damage + "Unpacked the 3 entries before the damage (d.hog)\n", 4,
         with(d, {{"out", "<folder>"}, {"out/BRIEFING.TXB", sample_txb}, {"out/level01.rdl", "LEVEL"},
                  {"out/Help.Txt", "Press F1\r\n"},
                  {"out/txbhog-list.txt", list_heading + "BRIEFING.TXB\nlevel01.rdl\nHelp.Txt\n"}})},

        // check
        {"CheckClean",
         {{"m.mn2", "name = M\r\nnum_levels = 1\r\nlevel01.rl2\r\n"},
          {"M.HOG", archive({{"LEVEL01.RL2", descent2_level}})}},
         {"check", "m.mn2"}, "m.mn2: 1 level and 0 secret levels, all in M.HOG\n", "", 0},
        {"CheckWarningsAlone",
         {{"m.msn", "name = M\ntype = coop\nnum_levels = 2\nlevel01.rdl\nlevel02.rdl\n"
                    "num_secrets = 1\nsecret.sdl,2\x1A"},
          {"m.hog", archive({{"level01.rdl", descent1_level}, {"level02.rdl", descent1_level},
                             {"secret.sdl", descent1_level}})}},
         {"check", "m.msn"}, "m.msn: 2 levels and 1 secret level, all in m.hog\n",
         "m.msn:2: warning: type \"coop\" is neither normal nor anarchy\n", 0},
        {"CheckFindsProblemsAndWarnings",
         {{"m.msn", "name = M\ntype = coop\nnum_levels = 2\nlevel01.rdl\nlevel02.rl2\n"},
          {"other.hog", archive({{"level01.rdl", descent1_level}})},
          {"m.hog", archive({{"level01.rdl", descent1_level}, {"level02.rl2", descent2_level}})}},
         {"check", "m.msn"}, "",
         "m.msn:2: warning: type \"coop\" is neither normal nor anarchy\n"
         "m.msn:5: level02.rl2 holds a Descent 2 level (version 8), and this is a Descent 1 "
         "mission file (.msn)\n", 1},
        {"CheckTheArchiveTheMissionNames",
         {{"m.msn", "name = M\nhog = other.hog\nnum_levels = 1\nlevel02.rdl\n"},
          {"other.hog", archive({{"level01.rdl", descent1_level}})}},
         {"check", "m.msn"}, "",
         "m.msn:4: the level level02.rdl is not in the archive (other.hog); did you mean "
         "level01.rdl?\n", 1},
        {"CheckTheMissingArchiveAMissionNames",
         {{"m.msn", "name = M\nhog = other.hog\nnum_levels = 1\nlevel01.rdl\n"}},
         {"check", "m.msn"}, "", "m.msn:2: Can't open archive (other.hog)" + why(ENOENT) + "\n", 2},
        {"CheckSeveralMissionsEachOnItsOwn",
         {{"a.msn", "name = A\nnum_levels = 1\nlevel01.rdl\n"},
          {"a.hog", archive({{"level01.rdl", descent1_level}})},
          {"b.mn2", "name = B\nnum_levels = 1\nlevel01.rl2\n"},
          {"b.hog", archive({{"level01.rl2", "not a level"}})}},
         {"check", "a.msn", "b.mn2"}, "a.msn: 1 level and 0 secret levels, all in a.hog\n",
         "b.mn2:3: level01.rl2 is not a level: it does not start with \"LVLP\", as every level "
         "does\n", 1},
        {"CheckSaysTheArchivesOwnWarnings",
         {{"m.msn", "name = M\nnum_levels = 1\nlevel01.rdl\n"}, {"m.hog", twice}},
         {"check", "m.msn"}, "",
         "m.msn:3: the level level01.rdl is not in the archive (m.hog)\n"
         "m.hog: Warning: the archive holds this name more than once, and the game finds only "
         "entry 1 (brief.txb)\n", 1},
        {"CheckMissingArchive", {{"m.msn", "name = M\nnum_levels = 0\n"}}, {"check", "m.msn"}, "",
         "Can't open archive (m.hog)" + why(ENOENT) + "\n", 2},
        {"CheckDamagedArchive", {{"d.msn", "name = M\nnum_levels = 1\ncut.rdl\n"}, {"d.hog", damaged}},
         {"check", "d.msn"}, "", "d.msn:3: the level cut.rdl is not in the archive (d.hog)\n" + damage,
         4},
        {"CheckNotAMissionFile", a, {"check", "a.hog"}, "",
         "Not a mission file: its name ends neither in .msn (Descent 1) nor in .mn2 (Descent 2) "
         "(a.hog)\n", 1},
    };
    // clang-format on
}

// A folder has no order worth comparing, while the lists here are written in whatever order reads
// best, so the expected side is put in order by name before it is compared with listing().
files sorted(files f)
{
    std::sort(f.begin(), f.end());
    return f;
}

// Fills the folder from a list. Two data strings are markers and not contents, so no case can have
// an ordinary file that holds exactly "<folder>" or "<fifo>".
void make(const fs::path& dir, const files& f)
{
    for (const auto& [name, data] : f) {
        if (data == "<folder>") {
            // Makes one level only and no parents, so "m" has to stand in the list before "m/sub".
            fs::create_directory(dir / name);
        } else if (data == "<fifo>") {
            mkfifo((dir / name).c_str(), 0644);
        } else {
            write_file(dir / name, data);
        }
    }
}

// Joins the temporary folder of the harness with one row of the table. The base class asks
// needs_linux(), which is answered from the row, so that a single suite can hold cases for both
// kinds of target.
class HogCommandLine : public Folder, public testing::WithParamInterface<hog_case> {
    [[nodiscard]] bool needs_linux() const override { return GetParam().linux_only; }
};

// Runs one row in a fresh folder and compares all four things that can be seen. They are checked
// with EXPECT, so a failure in the text still shows whether the status and the files were right.
TEST_P(HogCommandLine, PrintsExitsAndLeavesFilesAsExpected)
{
    const hog_case& c = GetParam();
    make(dir, c.before);
    const result r = run(txbhog(), c.args, dir);
    EXPECT_EQ(r.out, c.out);
    // Names of files beside the archive are shown whole, its folder first.
    const std::string err =
        std::regex_replace(c.err, std::regex("<dir>"), fs::canonical(dir).string());
    EXPECT_EQ(reasons_aside(r.err), reasons_aside(err));
    EXPECT_EQ(r.status, c.status);
    // Compares the whole folder and not just the files of interest, so a temporary file left
    // behind fails the row. Where the row gives no list for afterwards, the folder must be as it
    // was before the run.
    EXPECT_EQ(listing(), sorted(c.after.value_or(c.before)));
}

// The table is built when the suite is registered, before any row runs. The last argument names
// each test after its row, so a single one can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Txbhog, HogCommandLine, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<hog_case>& p) { return p.param.name; });

// ---- Against the converters -------------------------------------------------

class HogPrograms : public Folder {};

// Uses the stand-alone converters as the reference: the same data goes once through them as a file
// and once through txbhog as an entry, and the results must be equal byte for byte.
TEST_F(HogPrograms, UnbriefAndEnbriefWriteWhatTheConvertersWrite)
{
    // Holds each byte value from 0 to 255 once. It makes no valid text, but decoding must take it
    // all the same, as any bytes may stand in an entry.
    bytes every_byte;
    for (int i = 0; i < 256; ++i) {
        every_byte += static_cast<char>(i);
    }
    const std::string unbrief = setting("TXB_UNBRIEF", TXB_DEFAULT_UNBRIEF);
    const std::string enbrief = setting("TXB_ENBRIEF", TXB_DEFAULT_ENBRIEF);
    const bytes briefing = read_file(fs::path(TXB_EXAMPLES_DIR) / "briefing.txb");
    // A text of every byte beyond ASCII among plain lines, which txbhog
    // encodes as a text; bytes that make no text are ENBRIEF's alone.
    bytes latin1;
    // Ten copies of plain text come to 670 bytes before the 128 high ones, so that the whole is
    // taken as a text in Latin-1 and not refused as binary data.
    for (int i = 0; i < 10; ++i) {
        latin1 += briefing_text;
    }
    for (int i = 0x80; i < 256; ++i) {
        latin1 += static_cast<char>(i);
    }
    latin1 += "\r\n";
    // The last item is already in TXB form, since the loop starts from what an entry would hold
    // and decodes it first.
    for (const bytes& data :
         {briefing, every_byte, every_byte + every_byte + "\r\n", txb_of(latin1)}) {
        write_file(dir / "data", data);
        // A neighbour on each side makes a wrong offset or length visible: a byte too many would
        // come from "last", and a replacement that moved an entry would change the order.
        write_file(dir / "a.hog", archive({{"first", "1"}, {"DATA.TXB", data}, {"last", "2"}}));
        ASSERT_EQ(run(unbrief, {"data", "converted.txt"}, dir).status, 0);
        ASSERT_EQ(run(txbhog(), {"unbrief", "a.hog", "data.txb", "out.txt"}, dir).status, 0);
        EXPECT_EQ(read_file(dir / "out.txt"), read_file(dir / "converted.txt"));
        // Taken out raw, the entry must equal what was put in, which shows that the decoding above
        // worked on a copy and that extract changes nothing on the way.
        ASSERT_EQ(run(txbhog(), {"extract", "a.hog", "data.txb", "out"}, dir).status, 0);
        EXPECT_EQ(read_file(dir / "out"), data);

        // Encoded again from the text (txbhog encodes no TXB a second time,
        // and only a text).
        if (data != briefing && data != txb_of(latin1)) {
            // The other two items hold bytes that txbhog refuses to encode as a text, so only
            // their decoding is compared.
            continue;
        }
        ASSERT_EQ(run(enbrief, {"converted.txt", "converted.txb"}, dir).status, 0);
        ASSERT_EQ(run(txbhog(), {"enbrief", "a.hog", "data.txb", "converted.txt"}, dir).status, 0);
        // The entry is asked for as data.txb and must still be stored as DATA.TXB in second place,
        // now holding what the converter made of the same text.
        EXPECT_EQ(read_file(dir / "a.hog"), archive({{"first", "1"},
                                                     {"DATA.TXB", read_file(dir / "converted.txb")},
                                                     {"last", "2"}}));
    }
}

// Works on the archive that comes with the project instead of one built by the helpers, so reader
// and helpers can't agree on a mistake unnoticed. Only reading commands are used, as the file
// belongs to the source tree.
TEST_F(HogPrograms, BundledMissionListsAndItsBriefingDecodes)
{
    const fs::path examples(TXB_EXAMPLES_DIR);
    const result r = run(txbhog(), {"list", (examples / "mission.hog").string()}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("BRIEFING.TXB"), std::string::npos);
    ASSERT_EQ(run(txbhog(),
                  {"unbrief", (examples / "mission.hog").string(), "briefing.txb", "b.txt"}, dir)
                  .status,
              0);
    // The expected text is a file of its own beside the archive, compared byte for byte, line
    // breaks included.
    EXPECT_EQ(read_file(dir / "b.txt"), read_file(examples / "briefing.txt"));
}

// encode reads a text by the one text rule, case by case of its table:
// what each text stands for, encoded, or each character refused, with its
// line and column; an input the content rule calls binary is refused as such.
TEST_F(HogPrograms, EncodeReadsEveryCaseOfTheTextRule)
{
    // The table is read at run time. Opening it is asserted first, as an unreadable file would
    // otherwise give no rows to look at.
    std::ifstream table(TXB_TEXT_RULE_FILE);
    ASSERT_TRUE(table);
    // Turns "63 E9" into the two bytes 0x63 and 0xE9. A lone "-" stands for no bytes at all, since
    // an empty column could not be seen in the table.
    const auto hex_bytes = [](const std::string& s) {
        bytes out;
        std::istringstream in(s);
        for (std::string h; in >> h;) {
            if (h != "-") {
                out += static_cast<char>(std::stoi(h, nullptr, 16));
            }
        }
        return out;
    };
    int rows = 0;
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        SCOPED_TRACE(line);
        // A row has the shape "x : 63 E9 -> y : 63 E9 : -". The input is what lies between the
        // first " : " and the arrow; the 3 and the 4 added here are the lengths of those
        // separators.
        const std::size_t arrow = line.find(" -> ");
        const std::string input = line.substr(line.find(" : ") + 3, arrow - line.find(" : ") - 3);
        const std::string rest = line.substr(arrow + 4);
        // After the arrow come three columns. The search for the second separator starts past the
        // first, at c1 + 3, or it would find the same one again; the middle column is the bytes
        // the text stands for, the last what is refused.
        const std::size_t c1 = rest.find(" : ");
        const std::size_t c2 = rest.find(" : ", c1 + 3);
        const bytes stands = hex_bytes(rest.substr(c1 + 3, c2 - c1 - 3));
        const std::string refused = rest.substr(c2 + 3);
        write_file(dir / "in.txt", hex_bytes(input));
        // The output of the row before must go first: the checks below ask whether this run wrote
        // the file, and an old one would answer for it.
        fs::remove(dir / "out.txb");
        const result r = run(txbhog(), {"encode", "in.txt", "out.txb"}, dir);
        // The rule on content is applied before the rule on text, so some rows of the table end in
        // this refusal whatever their last column says. Only the status can be checked for them.
        if (r.err.find("holds binary data") != std::string::npos) {
            EXPECT_EQ(r.status, 1);
        } else if (refused == "-") {
            EXPECT_EQ(r.status, 0) << r.err;
            // The expected side is computed from the bytes of the table, not from the input, so a
            // wrong reading of UTF-8 or UTF-16 can't cancel itself out.
            EXPECT_EQ(read_file(dir / "out.txb"), txb_of(stands));
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("Not encoded:"), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(dir / "out.txb")) << "nothing written";
            // Each kind: its code point, and where it first stands.
            std::istringstream kinds(refused);
            // Each refused kind is a word such as "2014x1@1:3". The code point is taken up to the
            // "x", the place from after the "@", and both are looked for in the message.
            for (std::string k; kinds >> k;) {
                std::string code = k.substr(0, k.find('x'));
                for (char& ch : code) {
                    // The program prints code points in capitals, while the table may have small
                    // letters. The cast to unsigned char is needed because toupper takes no
                    // negative value but EOF.
                    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                }
                // Fills up to four digits, as in U+00A0: for "A0" two zeros are put in front. With
                // four digits or more the minimum is 4 and nothing is added, so "1F600" stays as
                // it is and the subtraction can't go below zero.
                code.insert(0, 4 - std::min<std::size_t>(4, code.size()), '0');
                const std::string at = k.substr(k.find('@') + 1);
                const std::string where = "line " + at.substr(0, at.find(':')) + ", column " +
                                          at.substr(at.find(':') + 1);
                EXPECT_NE(r.err.find("U+" + code), std::string::npos) << r.err;
                EXPECT_NE(r.err.find(where), std::string::npos) << r.err;
            }
        }
        ++rows;
    }
    // Guards against passing on nothing: a table with comments alone would run no check in the
    // loop.
    EXPECT_GT(rows, 0);
}

// One archive serves a mission file of each game, so the two are checked in a single run and their
// lines must come out in the order of the arguments.
TEST_F(HogPrograms, BundledMissionsOfBothGamesCheckClean)
{
    const fs::path examples(TXB_EXAMPLES_DIR);
    const std::string hog = (examples / "mission.hog").string();
    const result r = run(
        txbhog(),
        {"check", (examples / "mission.msn").string(), (examples / "mission.mn2").string()}, dir);
    EXPECT_EQ(r.err, "");
    // The mission files and the archive are shown by the path they were given by, which is why the
    // full paths appear in the expected lines.
    EXPECT_EQ(r.out, (examples / "mission.msn").string() + ": 1 level and 1 secret level, all in " +
                         hog + "\n" + (examples / "mission.mn2").string() +
                         ": 1 level and 0 secret levels, all in " + hog + "\n");
    EXPECT_EQ(r.status, 0);
}

// Pins both sides of the limit: a change that leaves 250 entries is silent, and the one that makes
// 251 is done all the same, with a warning and status 0.
TEST_F(HogPrograms, WarnsOnlyWhenAnEntryTakesTheArchivePast250)
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 1; i <= 250; ++i) {
        // Gives the names E1 to E250, all short enough for a name field and different from each
        // other whatever the case.
        entries.emplace_back(std::string(1, 'E').append(std::to_string(i)), "x");
    }
    write_file(dir / "a.hog", archive(entries));
    write_file(dir / "new", "y");
    // "e7" finds E7 in another case, so this is a replacement and the count stays at 250.
    result r = run(txbhog(), {"put", "a.hog", "e7", "new"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "") << "replacing adds no entry";
    r = run(txbhog(), {"put", "a.hog", "E251", "new"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Warning: the archive now holds 251 entries, and the original game loads no "
                     "more than 250 (a.hog)\n");
    // Index 6 is the entry E7. The expected archive has it changed in place under its stored
    // spelling and E251 at the end, so both runs are checked by one comparison.
    entries[6].second = "y";
    entries.emplace_back("E251", "y");
    EXPECT_EQ(read_file(dir / "a.hog"), archive(entries));
}

// ---- An archive is the old one or the new one ---------------------------------

class LinuxHog : public NativeLinuxFolder {
protected:
    // What every run below changes: a.hog, replacing level01.rdl by "new".
    void make_sample()
    {
        // Written anew at the start of each round of a loop, since the run before has changed
        // a.hog. "new" is put back too, so a round does not depend on what the last one left.
        write_file(dir / "a.hog", sample);
        write_file(dir / "new", "NEWLEVEL");
    }
    // The expected archive after the change, shared by the tests of this class. It is compared
    // whole, so an entry that moved, or a byte lost around the changed one, fails too.
    const bytes changed = archive(
        {{"BRIEFING.TXB", sample_txb}, {"level01.rdl", "NEWLEVEL"}, {"Help.Txt", "Press F1\r\n"}});
    // An archive of one entry of `size` bytes, large enough that a stop
    // lands part-way through a change, and sparse, so that making it costs
    // little; and "new".
    void make_large_sample(std::uint32_t size = 96U << 20)
    {
        // Signature and one header, 20 bytes in all, are the only real bytes of the archive; the
        // entry's data is a hole that reads as zeros.
        bytes head = "DHF";
        head += header("big.raw", size);
        write_file(dir / "a.hog", head);
        // The length must be exactly the 20 bytes plus the size the header claims. One byte less
        // and the archive would count as damaged, and the change would be refused instead of being
        // run.
        EXPECT_EQ(truncate((dir / "a.hog").c_str(), static_cast<off_t>(head.size() + size)), 0);
        write_file(dir / "new", "NEWLEVEL");
    }
    // What putting "new" in as level02.rdl makes of it.
    static bytes with_level02(const bytes& old)
    {
        // The name is not in the archive, so the entry goes to the end: the old bytes are a prefix
        // of the new archive, which grows by 17 + 8 = 25 bytes.
        return old + header("level02.rdl", 8) + "NEWLEVEL";
    }
    // Runs with the fault library loaded, and the program's O_TMPFILE
    // refused, so that it falls back to a named temporary file, when `named`
    // is true. Every rename is logged: none may rename a file unsynced.
    void no_tmpfile(bool named)
    {
        // Set in the environment of the test itself, which the programs it starts inherit. The
        // test's own process was loaded long before and keeps using the C library directly, so the
        // faults strike only the programs.
        setenv("LD_PRELOAD", TXB_HOG_FAULTS_LIB, 1);
        // A build with AddressSanitizer stops at its start when another library is loaded ahead of
        // the sanitizer's own, which is just what a preload does; this option turns that check
        // off. The options already set are kept in front.
        setenv("ASAN_OPTIONS", (asan + ":verify_asan_link_order=0").c_str(), 1);
        setenv("TXB_SYNC_LOG", sync_log().c_str(), 1);
        if (named) {
            setenv("TXB_NO_TMPFILE", "1", 1);
        } else {
            // The loops call this with false and with true, so the setting has to be cleared as
            // well as set, or a named round would leak into a later unnamed one.
            unsetenv("TXB_NO_TMPFILE");
        }
    }
    [[nodiscard]] fs::path sync_log() const
    {
        // Lies beside the temporary folder and not in it, because listing() compares the folder
        // whole and a log inside would show up as a stray file.
        return dir.parent_path() / (dir.filename().string() + ".renames");
    }
    void TearDown() override
    {
        // Checked once for the whole test, over the renames of all its runs. The fault library
        // compares device, inode and size with those at the last sync, so a file written longer
        // after its sync counts as unsynced.
        EXPECT_EQ(read_file(sync_log()).find("unsynced"), std::string::npos)
            << "a file was renamed before it was synced";
        fs::remove(sync_log());
        // The environment belongs to the process, so whatever is left set here would strike the
        // programs of the tests that run after this one.
        unsetenv("LD_PRELOAD");
        unsetenv("TXB_NO_TMPFILE");
        unsetenv("TXB_SYNC_LOG");
        unsetenv("TXB_AT_SYNC");
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
        // Last, since the base class cleans up the folder; the log's path is made from the
        // folder's name and is needed above.
        NativeLinuxFolder::TearDown();
    }
    // Read when the test object is made, before no_tmpfile changes the variable, so that TearDown
    // can put the first value back.
    const std::string asan = setting("ASAN_OPTIONS", "");
};

// Makes `dir` a mount point of its own in a mount namespace of this test's
// process (and the programs it starts): a read-only view of itself, or a
// small file system. Only root may; false elsewhere.
bool private_mount(const fs::path& dir, const char* type, const char* options, unsigned long flags)
{
    // The order counts. The process first gets a mount namespace of its own, then all mounts are
    // made private, so that a mount made afterwards does not spread to the rest of the machine.
    // One who is not root stops at the first check, with nothing changed.
    if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return false;
    }
    if (type == nullptr) {
        // Two calls are needed: a bind mount takes no read-only flag when it is made, so the
        // folder is first bound onto itself and that mount is then made read-only. The files stay
        // the same ones, seen through a view that refuses writes.
        return mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
               mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    return mount(type, dir.c_str(), type, flags, options) == 0;
}

// Sets `fd`'s project ID, and with `inherit` makes it one that a folder
// passes on to what is made in it; false where the file system can't.
bool set_project(const fs::path& path, unsigned id, bool inherit)
{
    // Opened only to read, as the attributes are set through an ioctl on the descriptor and no
    // data is written; this also works for a folder.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct fsxattr x {};
    // The present attributes are read first, since the call below sets the whole struct: the flags
    // and sizes that are not to change have to be handed back as they were. If reading fails,
    // nothing is set.
    bool ok = fd >= 0 && ioctl(fd, FS_IOC_FSGETXATTR, &x) == 0;
    x.fsx_projid = id;
    if (inherit) {
        x.fsx_xflags |= FS_XFLAG_PROJINHERIT;
    }
    ok = ok && ioctl(fd, FS_IOC_FSSETXATTR, &x) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return ok;
}

// Gives all ones where the ID can't be read, a value that none of the projects used here, 9 and
// 42, can be taken for; a failure therefore fails the comparison.
unsigned project_of(const fs::path& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct fsxattr x {};
    const bool ok = fd >= 0 && ioctl(fd, FS_IOC_FSGETXATTR, &x) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return ok ? x.fsx_projid : ~0U;
}

// The archive is named through a link into another folder. The new archive has to be made beside
// the real file, and the link must go on pointing there rather than being replaced by a file.
TEST_F(LinuxHog, KeepsTheArchivesPermissionsAndReplacesALinksTarget)
{
    // An unnamed and a named temporary file take different paths in the program up to the rename,
    // so the same expectations are run for both.
    for (const bool named : {false, true}) {
        no_tmpfile(named);
        fs::remove_all(dir / "real");
        fs::remove(dir / "link.hog");
        fs::create_directory(dir / "real");
        write_file(dir / "real" / "a.hog", sample);
        write_file(dir / "new", "NEWLEVEL");
        // A mode that differs from what a new file gets under the usual masks, so that keeping it
        // can't happen by luck.
        ASSERT_EQ(chmod((dir / "real" / "a.hog").c_str(), 0640), 0);
        fs::create_symlink("real/a.hog", dir / "link.hog");
        const result r = run(txbhog(), {"put", "link.hog", "level01.rdl", "new"}, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(dir / "link.hog")) << "the link stays";
        EXPECT_EQ(read_file(dir / "real" / "a.hog"), changed);
        struct stat st {};
        ASSERT_EQ(stat((dir / "real" / "a.hog").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640U) << "named temporary file: " << named;
        // The real archive must be the only thing in its folder; a temporary file would make the
        // count 2.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1)
            << "nothing left beside the archive";
    }
}

// The fault library fails the rename with EXDEV, so the program has to fall back to copying the
// new bytes over the old file. The inode number tells the two ways apart, as a replaced file has
// another one.
TEST_F(LinuxHog, AFolderThatRefusesTheRenameGetsTheArchiveCopiedInPlace)
{
    // As XFS refuses a rename into a folder that passes on another project:
    // copied in place, the archive keeps its inode (and with it its
    // project), and so does an output.
    for (const bool named : {false, true}) {
        no_tmpfile(named);
        make_sample();
        struct stat before {};
        ASSERT_EQ(stat((dir / "a.hog").c_str(), &before), 0);
        // An output that exists already is written by the same careful route as an archive, so it
        // needs a file there beforehand to show that its inode is kept.
        write_file(dir / "out.rdl", "old output");
        struct stat out_before {};
        ASSERT_EQ(stat((dir / "out.rdl").c_str(), &out_before), 0);
        setenv("TXB_CROSS_DEVICE", "1", 1);
        const result put = run(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir);
        const result out = run(txbhog(), {"extract", "a.hog", "level01.rdl", "out.rdl"}, dir);
        // Cleared before the first check, so that an assertion that ends the test early can't
        // leave the fault switched on for later ones.
        unsetenv("TXB_CROSS_DEVICE");
        EXPECT_EQ(put.status, 0) << put.err;
        EXPECT_EQ(out.status, 0) << out.err;
        EXPECT_EQ(read_file(dir / "a.hog"), changed);
        // The extract runs after the put and reads what the put has written, so this also shows
        // that the archive copied in place can be read back.
        EXPECT_EQ(read_file(dir / "out.rdl"), "NEWLEVEL");
        struct stat after {};
        ASSERT_EQ(stat((dir / "a.hog").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "named temporary file: " << named;
        ASSERT_EQ(stat((dir / "out.rdl").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, out_before.st_ino);
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir)) {
            left.push_back(e.path().filename().string());
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"a.hog", "new", "out.rdl"}))
            << "nothing left beside the archive";
    }
}

// The folder is made unwritable in one of two ways: a read-only mount for root, whom permission
// bits do not stop, and mode 0555 for anyone else.
TEST_F(LinuxHog, ReadOnlyFolderLeavesTheArchiveAsItWas)
{
    make_sample();
    const bool mounted = private_mount(dir, nullptr, nullptr, 0);
    // Root without the right to mount has no way to be refused, so the test could only fail for a
    // reason that has nothing to do with the program.
    if (!mounted && geteuid() == 0) {
        GTEST_SKIP() << "root writes into any folder, and may not mount one read-only here";
    }
    if (!mounted) {
        ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    }
    for (const bool named : {false, true}) {
        no_tmpfile(named);
        const result r = run(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir);
        EXPECT_EQ(r.status, 3);
        // The two ways of refusing give two system errors: a read-only file system says EROFS, a
        // folder without write permission EACCES. The rest of the message is the same.
        EXPECT_EQ(r.err, "Can't create a new archive in the archive's folder; the archive was left "
                         "unchanged (a.hog)" +
                             why(mounted ? EROFS : EACCES) + "\n");
        EXPECT_EQ(read_file(dir / "a.hog"), sample);
    }
    if (mounted) {
        // The mount has to go first, as the chmod after it would be refused on a read-only view.
        // With the folder writable again, the listing shows that neither round left a file, and
        // the harness can clean up.
        umount(dir.c_str());
    }
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(listing(), sorted({{"a.hog", sample}, {"new", "NEWLEVEL"}}));
}

TEST_F(LinuxHog, FullDiskLeavesTheArchiveAsItWas)
{
    // Needs a real file system that runs full, which a small tmpfs gives. The mount hides the
    // folder's earlier contents, so the files are written only after it.
    if (!private_mount(dir, "tmpfs", "size=256k", 0)) {
        GTEST_SKIP() << "needs root, to mount a small file system";
    }
    // An archive of 150 KiB on a file system of 256: no room for a second.
    const bytes big = archive({{"big.raw", bytes(150 << 10, 'b')}, {"level01.rdl", "LEVEL"}});
    for (const bool named : {false, true}) {
        no_tmpfile(named);
        // Old archive, about 150 KiB, and a new one of the same size would need some 300 KiB, so
        // the write fails part-way through the new file and not at its start.
        write_file(dir / "a.hog", big);
        write_file(dir / "new", "NEWLEVEL");
        const result r = run(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err,
                  "Can't write archive, which was left unchanged (a.hog)" + why(ENOSPC) + "\n");
        // The archive still whole and no part of the new one beside it; a half-written file would
        // also keep the room it took.
        EXPECT_EQ(listing(), sorted({{"a.hog", big}, {"new", "NEWLEVEL"}})) << named;
        // An output there already is replaced whole, or kept as it was.
        fs::remove(dir / "new");
        write_file(dir / "out", "old");
        // The output would need another 150 KiB with only about 106 free. "out" holds three bytes
        // beforehand, and these must still be there after the failure.
        const result x = run(txbhog(), {"extract", "a.hog", "big.raw", "out"}, dir);
        EXPECT_EQ(x.status, 3);
        EXPECT_EQ(x.err, "Can't write file, which was left as it was (out)" + why(ENOSPC) + "\n");
        EXPECT_EQ(listing(), sorted({{"a.hog", big}, {"out", "old"}})) << named;
        fs::remove(dir / "out");
    }
    // With a second name the new archive is copied into the old one, which
    // must grow by more than the room left once the whole new archive has
    // been written aside: refused before a byte of the old one changes.
    const bytes small = archive({{"small.raw", bytes(50 << 10, 's')}});
    write_file(dir / "a.hog", small);
    fs::create_hard_link(dir / "a.hog", dir / "b.hog");
    // Kept outside the small file system, so the input takes none of its room and the sums below
    // hold.
    const fs::path input = dir.parent_path() / (dir.filename().string() + ".input");
    write_file(input, bytes(100 << 10, 'i'));
    // Traced in KiB: the old archive takes 50 of 256, the whole new one written aside another 150,
    // so about 56 are left. Copying into the old file would make it grow by 100, which does not
    // fit; the aside copy alone does, so the shortage is met only at the second step.
    const result r = run(txbhog(), {"put", "a.hog", "big.raw", input.string()}, dir);
    fs::remove(input);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "Can't write archive, which was left unchanged (a.hog)" + why(ENOSPC) + "\n");
    // Both names still show the old bytes, which they would not if the copy had begun.
    EXPECT_EQ(listing(), sorted({{"a.hog", small}, {"b.hog", small}}));
    umount(dir.c_str());
}

TEST_F(LinuxHog, WriteProtectedArchiveIsLeftAsItWas)
{
    // Root too: write-protected means for everyone.
    make_sample();
    // Replacing a file by a rename needs write permission for the folder only, so the system would
    // let this change through; the refusal has to come from the program's own look at the mode.
    ASSERT_EQ(chmod((dir / "a.hog").c_str(), 0444), 0);
    const result r = run(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "Archive is write-protected, and was left unchanged (a.hog)\n");
    EXPECT_EQ(read_file(dir / "a.hog"), sample);
}

// Stops the program by real signals at several moments, where no one can say beforehand which step
// is struck. Each outcome is judged by itself: the archive must equal the old or the new one
// whole, whatever the status.
TEST_F(LinuxHog, StoppedPartWayTheArchiveIsTheOldOneOrTheNewOne)
{
    make_large_sample();
    const bytes old = read_file(dir / "a.hog");
    const bytes fresh = with_level02(old);
    // Counts the outcomes over all rounds, as a single one proves little about where the stops
    // landed.
    std::map<std::string, int> seen;
    for (const bool named : {false, true}) {
        no_tmpfile(named);
        // SIGKILL cannot be caught: only an unnamed new file is sure to go.
        for (const int sig : named ? std::vector<int>{SIGINT, SIGTERM, SIGHUP}
                                   : std::vector<int>{SIGKILL, SIGINT, SIGTERM}) {
            // The delays are spread over two orders of magnitude, so that on slow and fast
            // machines alike some stop lands while the 96 MiB are being copied.
            for (const int delay_ms : {1, 10, 40, 120}) {
                write_file(dir / "a.hog", old);
                const started s = start(txbhog(), {"put", "a.hog", "level02.rdl", "new"}, dir);
                // A failed start must end the test here: kill with 0 or a negative number goes to
                // a whole group of processes, the test's own among them.
                ASSERT_GT(s.pid, 0);
                usleep(static_cast<useconds_t>(delay_ms) * 1000);
                kill(s.pid, sig);
                const result r = finish(s);
                const bytes now = read_file(dir / "a.hog");
                const bool is_old = now == old;
                // Compared with EXPECT_TRUE on a bool, as a failed EXPECT_EQ would try to print
                // two strings of 96 MiB each.
                EXPECT_TRUE(is_old || now == fresh)
                    << "signal " << sig << " after " << delay_ms << " ms: neither archive";
                // Either the signal ended the run, shown as 128 plus its number, or the run was
                // done first, and then the new archive must be there: status 0 with the old one
                // would mean a change reported and not made.
                EXPECT_TRUE(r.status == 128 + sig || (r.status == 0 && !is_old)) << r.status;
                ++seen[is_old ? "old" : "new"];
                std::vector<std::string> names;
                for (const auto& e : fs::directory_iterator(dir)) {
                    names.push_back(e.path().filename().string());
                }
                // In sorted order a temporary name, which starts with a dot, comes before "a.hog"
                // and "new", so it can be looked for in names[0].
                std::sort(names.begin(), names.end());
                // The unnamed new file is given a name just before it is
                // renamed over the archive: a kill between the two leaves
                // it, and the next change removes it.
                if (sig == SIGKILL && names.size() == 3 &&
                    std::regex_match(names[0], std::regex(R"(\.a\.hog\.txbhog-[0-9]+-[0-9]+)"))) {
                    // A second run of the same change has to say that it removed the leftover, and
                    // the file must be gone. After that the name is taken out of the list, so the
                    // check below is the same for all stops.
                    const result next = run(txbhog(), {"put", "a.hog", "level02.rdl", "new"}, dir);
                    EXPECT_NE(next.err.find("Removed a temporary file that a stopped run left"),
                              std::string::npos)
                        << next.err;
                    EXPECT_FALSE(fs::exists(dir / names[0]));
                    names.erase(names.begin());
                }
                EXPECT_EQ(names, (std::vector<std::string>{"a.hog", "new"}))
                    << "signal " << sig << " after " << delay_ms << " ms, named " << named;
            }
        }
    }
    // Only the old outcome is demanded. If no stop came early enough, the loop has shown nothing
    // about interrupted changes; the new outcome may well be missing on a slow machine.
    EXPECT_GT(seen["old"], 0) << "no stop landed before the rename";
}

// The limit is on address space, so reading the archive whole or mapping it would fail at once,
// whether or not the memory is really used.
TEST_F(LinuxHog, PutStreamsTheArchiveInConstantMemory)
{
    if (TXB_SANITIZED) {
        GTEST_SKIP() << "the sanitizers' own memory would be counted";
    }
    // 268,435,456 bytes, eight times the 32 MiB allowed below; ulimit -v counts in KiB, hence
    // 32768.
    constexpr std::uint32_t size = 256U << 20;
    make_large_sample(size);
    // With no more than 32 MiB of address space, an eighth of the archive.
    const std::vector<std::string> limited{"sh", "-c", "ulimit -v 32768 && exec \"$@\"", "sh"};
    const result r =
        finish(start(txbhog(), {"put", "a.hog", "level02.rdl", "new"}, dir, -1, limited));
    ASSERT_EQ(r.status, 0) << r.err;
    // The sum of the parts: signature, header and data of the large entry, then header and data of
    // the new one. Comparing contents would need the whole file in the test's memory, so only the
    // size is checked.
    EXPECT_EQ(fs::file_size(dir / "a.hog"), 3 + 17 + size + 17 + 8);
}

// ---- Whoever else touches the archive ---------------------------------------

TEST_F(HogPrograms, AnArchiveDeepInFoldersPastTheOldPathLimitIsChangedAsAnyOther)
{
    // Past the 260 characters Windows once allowed a path.
    const std::string folder =
        std::string(100, 'm') + "/" + std::string(100, 'n') + "/" + std::string(100, 'o');
    // The folders alone come to 302 characters, and the temporary folder's path comes in front of
    // that.
    fs::create_directories(dir / folder);
    const std::string name = folder + "/a.hog";
    write_file(dir / name, sample);
    write_file(dir / "new", "NEWLEVEL");
    result r = run(txbhog(), {"put", name, "level01.rdl", "new"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / name), archive({{"BRIEFING.TXB", sample_txb},
                                              {"level01.rdl", "NEWLEVEL"},
                                              {"Help.Txt", "Press F1\r\n"}}));
    r = run(txbhog(), {"extract", name, "level01.rdl", folder + "/out"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / folder / "out"), "NEWLEVEL");
    // Each kind of access goes through the long path once: replacing the archive, writing an
    // output beside it, and here making a new folder with files in it.
    r = run(txbhog(), {"unpack", name, folder + "/parts"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / folder / "parts" / "level01.rdl"), "NEWLEVEL");
}

// Two changes started together must both be in the archive at the end. If both read the old
// archive and each then wrote its own new one, the later rename would lose the other's edit.
TEST_F(HogPrograms, TwoWritersAtOnceLoseNoEdit)
{
    // Each from a folder of its own, where what it prints is kept.
    write_file(dir / "one", "ONE");
    write_file(dir / "two", "TWO");
    fs::create_directory(dir / "x");
    fs::create_directory(dir / "y");
    // Windows programs take longer to start, so they get fewer rounds. Which of the two goes first
    // is left to chance, so the rounds are repeated to see both orders.
    const int rounds = windows_target() ? 6 : 20;
    for (int round = 0; round < rounds; ++round) {
        write_file(dir / "a.hog", sample);
        // The second writer puts in even rounds and removes in odd ones, so an edit that shrinks
        // the archive is raced as well as one that makes it grow.
        const bool removing = round % 2 == 1;
        // Both are started before either is waited for; finishing the first one here would leave
        // nothing to race.
        const started x = start(txbhog(), {"put", "../a.hog", "ONE.TXT", "../one"}, dir / "x");
        const started y =
            start(txbhog(),
                  removing ? std::vector<std::string>{"remove", "../a.hog", "level01.rdl"}
                           : std::vector<std::string>{"put", "../a.hog", "TWO.TXT", "../two"},
                  dir / "y");
        const result rx = finish(x);
        const result ry = finish(y);
        // The one that comes second has to wait and then work on the other's result, so a refusal
        // because the archive changed would count as a failure too.
        EXPECT_EQ(rx.status, 0) << rx.err;
        EXPECT_EQ(ry.status, 0) << ry.err;
        const bytes now = read_file(dir / "a.hog");
        EXPECT_NE(now.find("ONE.TXT"), std::string::npos) << "round " << round;
        if (removing) {
            EXPECT_EQ(now.find("level01.rdl"), std::string::npos) << "round " << round;
        } else {
            EXPECT_NE(now.find("TWO.TXT"), std::string::npos) << "round " << round;
        }
    }
}

TEST_F(LinuxHog, AWriterWaitsForTheLockAndSaysSo)
{
    make_sample();
    // The lock belongs to this open file, and a program that inherited the descriptor would keep
    // it alive. O_CLOEXEC keeps it from the program started below, which would otherwise wait on a
    // lock that it holds open itself.
    const int held = open((dir / "a.hog").c_str(), O_RDONLY | O_CLOEXEC);
    // A shared lock, as a reader takes it: it goes together with other readers but keeps a writer
    // out until it is let go.
    ASSERT_EQ(flock(held, LOCK_SH), 0);
    const started s = start(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir);
    // Long enough for the program to reach the lock and say that it waits. The archive is then
    // looked at while the lock is still held.
    usleep(1'500'000);
    EXPECT_EQ(read_file(dir / "a.hog"), sample) << "changed under a reader's lock";
    // Closing the only descriptor of the open file releases the lock, and the waiting program goes
    // on.
    close(held);
    const result r = finish(s);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Waiting for another program to finish with the archive (a.hog)\n");
    EXPECT_EQ(read_file(dir / "a.hog"), changed);
}

// Uses the lock to hold the program still between its two readings of the input, so the change in
// between happens at a known point and not by luck.
TEST_F(LinuxHog, EnbriefReadsAFileInPlaceAndRefusesItChangedMeanwhile)
{
    // Read and counted before the lock, and encoded again as the archive is
    // written, never copied aside: a file changed while the put waits for
    // the lock is refused.
    make_sample();
    write_file(dir / "b.txt", "Briefing\r\n");
    const int held = open((dir / "a.hog").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_SH), 0);
    const started s = start(txbhog(), {"enbrief", "a.hog", "b.txb", "b.txt"}, dir);
    // Once it waits for the lock, it has read the text.
    for (int waited = 0; waited < 20'000 && read_file(s.err_file).empty(); ++waited) {
        usleep(1000);
    }
    // The new text is longer, so the size written into the entry's header from the first count
    // would no longer fit the data of the second reading.
    write_file(dir / "b.txt", "Briefing, changed\r\n");
    close(held);
    result r = finish(s);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "Waiting for another program to finish with the archive (a.hog)\n"
                     "Can't read file, and the archive was left unchanged (b.txt): another "
                     "program changed it while it was read\n");
    EXPECT_EQ(read_file(dir / "a.hog"), sample);
    // Unchanged, it goes in.
    r = run(txbhog(), {"enbrief", "a.hog", "b.txb", "b.txt"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // Read back through standard output, decoded again: the text must be the changed one, which
    // shows that the refusal above kept nothing of the first reading.
    r = run(txbhog(), {"unbrief", "a.hog", "b.txb", "-"}, dir);
    EXPECT_EQ(r.out, "Briefing, changed\r\n");
}

// The fault library runs a shell command at the program's first sync, which comes after the new
// archive is written and before it takes its place. That is the last moment at which another
// program's change could still be overwritten.
TEST_F(LinuxHog, AnArchiveChangedByAnotherProgramMeanwhileIsNotReplaced)
{
    // Another program appends to the archive, or points the link elsewhere,
    // while the new archive is written: just before it would take its place.
    for (const bool named : {false, true}) {
        no_tmpfile(named);
        make_sample();
        // The command runs in the program's working folder, hence the bare name. The library
        // clears the variable in the program before running it, so it acts once in each run, while
        // here it stays set until it is replaced or cleared.
        setenv("TXB_AT_SYNC", "printf x >> a.hog", 1);
        result r = run(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "a.hog was changed by another program while it was being edited; nothing "
                         "was changed\n");
        // The other program's byte has to be there and nothing else: the new archive is given up,
        // not merged, and its temporary file is gone.
        EXPECT_EQ(listing(), sorted({{"a.hog", sample + "x"}, {"new", "NEWLEVEL"}}));

        write_file(dir / "a.hog", sample);
        write_file(dir / "other.hog", "DHF");
        fs::create_symlink("a.hog", dir / "link.hog");
        // Here the file itself stays the same and the name is made to lead elsewhere. With -n the
        // link is replaced instead of being followed, so neither archive is touched by the
        // command.
        setenv("TXB_AT_SYNC", "ln -sfn other.hog link.hog", 1);
        r = run(txbhog(), {"put", "link.hog", "level01.rdl", "new"}, dir);
        EXPECT_EQ(r.status, 3);
        // Neither the archive the link led to at first nor the one it leads to now may have taken
        // the change.
        EXPECT_EQ(read_file(dir / "a.hog"), sample);
        EXPECT_EQ(read_file(dir / "other.hog"), "DHF");
        unsetenv("TXB_AT_SYNC");
        fs::remove(dir / "link.hog");
        fs::remove(dir / "other.hog");

        // An edit in place that keeps the size and sets the time back, as
        // cp -p and rsync --inplace -t leave a file.
        write_file(dir / "a.hog", sample);
        // Overwrites a single byte at offset 3 without cutting the file, with the modification
        // time saved in "ref" and set back. Size, inode and modification time are then as before,
        // so a check of those alone would miss the edit.
        setenv("TXB_AT_SYNC",
               "touch -r a.hog ref && printf b | dd of=a.hog bs=1 seek=3 conv=notrunc 2>/dev/null "
               "&& touch -r ref a.hog && rm ref",
               1);
        r = run(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir);
        unsetenv("TXB_AT_SYNC");
        EXPECT_EQ(r.status, 3) << r.err;
        bytes edited = sample;
        // Offset 3 is the first byte after the signature, the "B" of BRIEFING.TXB, and so the file
        // must now begin its first name with "b" and be the sample otherwise.
        edited[3] = 'b';
        EXPECT_EQ(read_file(dir / "a.hog"), edited);
    }
}

// The clean-up goes by name, so it has to tell its own temporary files from names that merely
// begin alike. One of each kind lies in the folder, and only the second may go.
TEST_F(LinuxHog, TheSweepTakesOnlyThisArchivesTemporaryFiles)
{
    make_sample();
    // The complete new archive of another archive, "a.hog.txbhog-x", whose
    // name starts as this one's temporary names do, and a stopped run's
    // temporary file of this one.
    write_file(dir / ".a.hog.txbhog-x.txbhog-new", "theirs");
    // Two numbers joined by a dash after the prefix, the form a stopped run leaves. Nobody holds a
    // lock on it, so it can be taken for abandoned.
    write_file(dir / ".a.hog.txbhog-4242-0", "stale");
    const result r = run(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Removed a temporary file that a stopped run left beside the archive (" +
                         fs::canonical(dir).string() + "/.a.hog.txbhog-4242-0)\n");
    EXPECT_EQ(listing(), sorted({{"a.hog", changed},
                                 {"new", "NEWLEVEL"},
                                 {".a.hog.txbhog-x.txbhog-new", "theirs"}}));
}

// Appending the listing to the very archive being listed would damage it, and the shell has opened
// the file before the program starts; the program has to notice that its standard output is the
// same file.
TEST_F(LinuxHog, ListRefusesToWriteIntoTheArchive)
{
    make_sample();
    // After -c and the command, the next argument is $0 for the shell, so the program's path needs
    // no quoting inside the command.
    const result r = run("sh", {"-c", "\"$0\" list a.hog >> a.hog", txbhog()}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Standard output is the archive itself, so nothing was listed (a.hog)\n");
    EXPECT_EQ(read_file(dir / "a.hog"), sample);
}

// A POSIX access control list as the system stores it: the owner rw-, user
// 4242 r--, the group r--, the mask r--, others ---.
bytes acl_entries()
{
    // The list is built byte by byte so that it does not rest on a library for access lists. It
    // comes to 44 bytes: a leading word of 4 and five entries of 8.
    bytes acl;
    const auto put32 = [&](std::uint32_t v) {
        // Lowest byte first, as the stored form demands, whatever the byte order of the machine.
        for (int i = 0; i < 4; ++i) {
            acl += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        // Tag and permission share one word, the tag in the low half: for the owner, tag 1 and
        // permission 6 give 0x00060001, stored as 01 00 06 00.
        put32(tag | (std::uint32_t{perm} << 16));
        put32(id);
    };
    put32(2);
    // Entries come in the order of their tags, which the kernel insists on. An ID counts only for
    // a named user or group, so the others carry the value for "none".
    entry(0x01, 6, 0xFFFFFFFF);
    entry(0x02, 4, 4242);
    entry(0x04, 4, 0xFFFFFFFF);
    entry(0x10, 4, 0xFFFFFFFF);
    entry(0x20, 0, 0xFFFFFFFF);
    return acl;
}

// What hangs on a file besides its bytes would be lost by a plain rename of a new file over it, so
// each piece is set beforehand and looked for afterwards. The second half then does the same for a
// file with two names.
TEST_F(LinuxHog, TheArchiveKeepsItsAttributesItsAclAndItsLinks)
{
    for (const bool named : {false, true}) {
        no_tmpfile(named);
        make_sample();
        const fs::path a = dir / "a.hog";
        // Asserted, so the test needs a folder on a file system that takes user attributes; the
        // access list below is only used where it can be set.
        ASSERT_EQ(setxattr(a.c_str(), "user.mission", "vesta", 5, 0), 0);
        const bytes acl = acl_entries();
        const bool has_acl =
            setxattr(a.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
        struct stat before {};
        ASSERT_EQ(stat(a.c_str(), &before), 0);
        result r = run(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(a), changed);
        char value[64];
        // The size returned is that of the value without a closing NUL, 5 for "vesta", which is
        // why the string below is built with its length.
        EXPECT_EQ(getxattr(a.c_str(), "user.mission", value, sizeof value), 5);
        EXPECT_EQ(std::string(value, 5), "vesta");
        struct stat after {};
        ASSERT_EQ(stat(a.c_str(), &after), 0);
        // With an access list, the group bits of the mode show the mask and not the group's own
        // entry. Setting the mode after the list could therefore change the mask, and this
        // comparison would show it.
        EXPECT_EQ(after.st_mode, before.st_mode) << "the group's bits are the mask's";
        if (has_acl) {
            char kept[256];
            const ssize_t n = getxattr(a.c_str(), "system.posix_acl_access", kept, sizeof kept);
            EXPECT_EQ(bytes(kept, n > 0 ? static_cast<std::size_t>(n) : 0), acl);
        }

        // A second name: both see the new archive, still one file.
        fs::create_hard_link(a, dir / "b.hog");
        write_file(dir / "one", "ONE");
        // Changed by the second name this time, so a fallback that replaced only the name it was
        // given would leave the other one with the old archive.
        r = run(txbhog(), {"put", "b.hog", "level01.rdl", "one"}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(a), read_file(dir / "b.hog"));
        EXPECT_NE(read_file(a).find("ONE"), std::string::npos);
        struct stat linked {};
        ASSERT_EQ(stat(a.c_str(), &linked), 0);
        // Compared with the inode after the first put, as that one did replace the file. Here it
        // must be the same file, written over, with its link count still 2.
        EXPECT_EQ(linked.st_ino, after.st_ino) << "copied in place";
        EXPECT_EQ(linked.st_nlink, 2U);
        fs::remove(dir / "b.hog");
        fs::remove(dir / "one");
        // The removals above leave only what the harness put there, so a temporary file from
        // either put would show.
        EXPECT_EQ(listing(), sorted({{"a.hog", read_file(a)}, {"new", "NEWLEVEL"}}));
    }
}

// The inode and mode of a file.
struct stat status_of(const fs::path& p)
{
    // Starts from a zeroed struct, and a failed stat is reported with the path and does not end
    // the test; later comparisons then run against zeros.
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return st;
}

// Three things are checked in turn on the same archive: the mode and access list of a plain
// replacement, the file attributes, and set-ID bits of an owner who is not root. Each asks for a
// new inode, so that a copy in place can't pass for a replacement.
TEST_F(LinuxHog, TheNewArchiveCarriesExactlyWhatTheOldOneDid)
{
    // A plain put takes a new file's place: a new inode, the same mode. A
    // folder whose default access list would give a new file more rights
    // gives the archive none of them.
    make_sample();
    const fs::path a = dir / "a.hog";
    ASSERT_EQ(chmod(a.c_str(), 0640), 0);
    const bytes acl = acl_entries();
    // Set on the folder after a.hog was made, so the archive has no access list itself, while any
    // file made there from now on gets one. Where the file system takes none, only the mode is
    // checked.
    const bool defaults =
        setxattr(dir.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) == 0;
    const struct stat before = status_of(a);
    result r = run(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const struct stat after = status_of(a);
    // The old file still exists while the new one is made, so its inode number can't have been
    // used again and a different number is sure proof of a replacement.
    EXPECT_NE(after.st_ino, before.st_ino) << "copied in place, not replaced";
    EXPECT_EQ(after.st_mode & 07777, 0640U);
    if (defaults) {
        // With a size of 0 the call only asks how long the attribute is, and a negative answer
        // means that there is none.
        EXPECT_LT(getxattr(a.c_str(), "system.posix_acl_access", nullptr, 0), 0)
            << "the folder's default access list was left on the archive";
    }
    (void)removexattr(dir.c_str(), "system.posix_acl_default");

    // File attributes are set as they were, not added to.
    const int fd = open(a.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        // Added to the flags already there, since the ioctl sets the whole set and would clear
        // what it is not given.
        int wanted = flags | FS_NODUMP_FL | FS_NOATIME_FL;
        if (ioctl(fd, FS_IOC_SETFLAGS, &wanted) == 0) {
            const struct stat flagged = status_of(a);
            r = run(txbhog(), {"put", "a.hog", "help.txt", "new"}, dir);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(status_of(a).st_ino, flagged.st_ino) << "copied in place, not replaced";
            // Opened again by name, because fd still refers to the file that the put has replaced,
            // and its flags would say nothing about the new one.
            const int again = open(a.c_str(), O_RDONLY | O_CLOEXEC);
            int now = 0;
            EXPECT_EQ(ioctl(again, FS_IOC_GETFLAGS, &now), 0);
            EXPECT_EQ(now & (FS_NODUMP_FL | FS_NOATIME_FL), FS_NODUMP_FL | FS_NOATIME_FL);
            close(again);
        }
    }
    if (fd >= 0) {
        close(fd);
    }

    // The set-ID bits of one who is not root, which the writes would clear.
    if (geteuid() == 0) {
        make_sample();
        // The folder has to belong to the user too, or the program could make no new file in it
        // and would have to copy in place.
        ASSERT_EQ(chown(dir.c_str(), 4002, 4002), 0);
        ASSERT_EQ(chown(a.c_str(), 4002, 4002), 0);
        // After the chown, which clears set-ID bits; the other way round the archive would start
        // without them.
        ASSERT_EQ(chmod(a.c_str(), 06754), 0);
        // Drops to the plain user before the program starts. Root's writes do not clear the bits,
        // so as root the program would pass without doing anything about them.
        const std::vector<std::string> owner{"setpriv", "--reuid=4002", "--regid=4002",
                                             "--clear-groups", "--"};
        ASSERT_EQ(chmod((dir / "new").c_str(), 0644), 0);
        const struct stat old = status_of(a);
        r = finish(start(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir, -1, owner));
        ASSERT_EQ(r.status, 0) << r.err;
        const struct stat now = status_of(a);
        EXPECT_EQ(now.st_mode & 07777, 06754U);
        // The bits are on a new file, so they were set on it after its last write and not merely
        // left alone.
        EXPECT_NE(now.st_ino, old.st_ino);
        ASSERT_EQ(chown(dir.c_str(), 0, 0), 0);
    }
}

// Only root may give a file away, so the user running the program could not make a replacement
// that belongs to the old owner. The archive keeps its owner only if its own file is written.
TEST_F(LinuxHog, AnotherUsersArchiveInASharedFolderKeepsItsOwner)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to be two users";
    }
    make_sample();
    // Open to all and without the sticky bit, so the user may make and remove files there; the
    // refusal of a replacement can't come from the folder.
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    ASSERT_EQ(chown((dir / "a.hog").c_str(), 4001, 4001), 0);
    // Writable for everyone, as user 4002 is neither the owner nor in the group and needs the last
    // digit to change the archive at all.
    ASSERT_EQ(chmod((dir / "a.hog").c_str(), 0666), 0);
    ASSERT_EQ(chmod((dir / "new").c_str(), 0644), 0);
    const std::vector<std::string> other_user{"setpriv", "--reuid=4002", "--regid=4002",
                                              "--clear-groups", "--"};
    const result r =
        finish(start(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir, -1, other_user));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "a.hog"), changed);
    struct stat st {};
    ASSERT_EQ(stat((dir / "a.hog").c_str(), &st), 0);
    // Owner, group and mode are looked at apart, since a replacement made by user 4002 would show
    // up in the first two even with the mode copied.
    EXPECT_EQ(st.st_uid, 4001U);
    EXPECT_EQ(st.st_gid, 4001U);
    EXPECT_EQ(st.st_mode & 07777, 0666U);
    EXPECT_EQ(listing(), sorted({{"a.hog", changed}, {"new", "NEWLEVEL"}}));
}

// The size field of a header has 32 bits, so a larger size would wrap around. Both ways of finding
// out are run: from the size of a file, and by counting a stream that has no size.
TEST_F(LinuxHog, AnInputTooLargeIsRefusedInConstantMemory)
{
    if (TXB_SANITIZED) {
        GTEST_SKIP() << "the sanitizers' own memory would be counted";
    }
    make_sample();
    // A sparse file of 6 GiB: refused from its size, at once.
    write_file(dir / "huge", "");
    // 6,442,450,944 bytes against a largest size of 4,294,967,295. The file is a hole, so it takes
    // next to no room on the disk.
    ASSERT_EQ(truncate((dir / "huge").c_str(), off_t{6} << 30), 0);
    const std::vector<std::string> limited{"sh", "-c", "ulimit -v 32768 && exec \"$@\"", "sh"};
    const std::string too_large =
        "Too large for an entry of a HOG archive, whose entries hold 4 GiB at most";
    result r = finish(start(txbhog(), {"put", "a.hog", "huge", "huge"}, dir, -1, limited));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, too_large + " (huge)\n");
    // A stream: refused once it passes the limit.
    r = finish(start(txbhog(), {"put", "a.hog", "zero", "/dev/zero"}, dir, -1, limited));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, too_large + " (/dev/zero)\n");
    fs::remove(dir / "huge");
    EXPECT_EQ(listing(), sorted({{"a.hog", sample}, {"new", "NEWLEVEL"}}));
}

// The limit applies to each file written, not to the disk, and the system reports it with an error
// of its own. A write past it also raises SIGXFSZ, which ends a process by default; status 3 shows
// that the program lives to tell the failure and clean up.
TEST_F(LinuxHog, AFileSizeLimitIsAFailedWrite)
{
    const bytes big = archive({{"big.raw", bytes(200 << 10, 'b')}, {"level01.rdl", "LEVEL"}});
    write_file(dir / "a.hog", big);
    write_file(dir / "new", "NEWLEVEL");
    // 100 blocks, 51,200 bytes at 512 each, against an archive of more than 200 KiB: the write
    // fails part-way in the first entry.
    const std::vector<std::string> limited{"sh", "-c", "ulimit -f 100 && exec \"$@\"", "sh"};
    for (const bool named : {false, true}) {
        no_tmpfile(named);
        const result r =
            finish(start(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir, -1, limited));
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err,
                  "Can't write archive, which was left unchanged (a.hog)" + why(EFBIG) + "\n");
        EXPECT_EQ(listing(), sorted({{"a.hog", big}, {"new", "NEWLEVEL"}}));
    }
}

// An output that is really the program's own standard output must not be replaced by a rename nor
// cut to nothing first. The program has to write to the stream it was handed, at the place the
// caller left it.
TEST_F(LinuxHog, StandardOutputAsTheOutputIsWrittenAsItIs)
{
    // `... /dev/stdout >> notes.txt` appends, and keeps what was there.
    make_sample();
    write_file(dir / "data.txb", sample_txb);
    write_file(dir / "data.txt", sample_text);
    const std::string unbrief = setting("TXB_UNBRIEF", TXB_DEFAULT_UNBRIEF);
    const std::string enbrief = setting("TXB_ENBRIEF", TXB_DEFAULT_ENBRIEF);
    struct run_case {
        std::string program;
        std::vector<std::string> args;
        bytes appended;
    };
    // All three programs are run, as the converters take the same kinds of output names.
    // /dev/stdout and /dev/fd/1 are two spellings of one descriptor.
    for (const run_case& c : std::vector<run_case>{
             {txbhog(), {"extract", "a.hog", "level01.rdl", "/dev/stdout"}, "LEVEL"},
             {txbhog(), {"unbrief", "a.hog", "briefing.txb", "/dev/fd/1"}, sample_text},
             {unbrief, {"data.txb", "/dev/stdout"}, sample_text},
             {enbrief, {"data.txt", "/dev/stdout"}, sample_txb},
         }) {
        write_file(dir / "notes.txt", "earlier\n");
        // Opened for appending, as the shell does for >>, and handed to the program as its
        // standard output. The first line written above is what a truncating open would destroy.
        const int fd = open((dir / "notes.txt").c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        const result r = run(c.program, c.args, dir, fd);
        close(fd);
        EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
        EXPECT_EQ(read_file(dir / "notes.txt"), "earlier\n" + c.appended) << c.args[0];
    }
}

// The same rule for descriptors that the program does not use for its data otherwise. The shell
// opens the log and the program finds it by number, under /dev/fd or /proc/self/fd.
TEST_F(LinuxHog, StandardErrorAndOtherDescriptorsAsTheOutputAreAppendedTo)
{
    // `... /dev/stderr 2>> log.txt` and `... /dev/fd/3 3>> log.txt` append.
    make_sample();
    write_file(dir / "data.txb", sample_txb);
    const std::string unbrief = setting("TXB_UNBRIEF", TXB_DEFAULT_UNBRIEF);
    for (const auto& [command, appended] : std::vector<std::pair<std::string, bytes>>{
             {"\"$0\" extract a.hog level01.rdl /dev/stderr 2>>log.txt", "LEVEL"},
             {"\"$0\" extract a.hog level01.rdl /dev/fd/3 3>>log.txt", "LEVEL"},
             {"\"$0\" unbrief a.hog briefing.txb /proc/self/fd/3 3>>log.txt", sample_text},
             {"\"$1\" data.txb /dev/fd/3 3>>log.txt", sample_text},
             {"\"$1\" data.txb /dev/stderr 2>>log.txt", sample_text},
         }) {
        write_file(dir / "log.txt", "earlier\n");
        // Passes both programs to the shell: $0 is txbhog and $1 the converter, so each command
        // line can pick the one it needs.
        const result r = run("sh", {"-c", command, txbhog(), unbrief}, dir);
        EXPECT_EQ(r.status, 0) << command << ": " << r.err;
        EXPECT_EQ(read_file(dir / "log.txt"), "earlier\n" + appended) << command;
    }
}

// The number itself is left open, only its form of three parts is fixed, so a new release does not
// break the test.
TEST_F(LinuxHog, VersionIsTheProjects)
{
    const result r = run(txbhog(), {"--version"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(
        std::regex_match(r.out, std::regex("txbhog \\(txbtools\\) [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << r.out;
}

// Names beside the archive that start as its temporary files do.
std::vector<std::string> beside_files(const fs::path& dir)
{
    // Finds the leftovers of a.hog only, by the prefix its temporary names have. The tests on
    // stopped runs expect an empty list here after the next change.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string().starts_with(".a.hog.txbhog-")) {
            left.push_back(e.path().filename().string());
        }
    }
    return left;
}

// How a run is stopped part-way: killed right after its Nth sync; in its
// Nth write, torn between sectors; or at its Nth sync, every write not
// synced before it lost (as a power cut may leave them).
class StoppedCopyInPlace : public LinuxHog, public testing::WithParamInterface<const char*> {};

// The three values are names of settings of the fault library, and the tests below set the
// variable named by their parameter to a step number. Each thus runs the same loop with another
// way to stop.
INSTANTIATE_TEST_SUITE_P(EveryStep, StoppedCopyInPlace,
                         testing::Values("TXB_STOP_AT_SYNC", "TXB_TEAR_AT_WRITE",
                                         "TXB_LOSE_UNSYNCED_AT_SYNC"),
                         [](const testing::TestParamInfo<const char*>& step) {
                             // A string_view compares the characters; comparing the plain pointers
                             // would depend on whether equal literals share an address.
                             const std::string_view how = step.param;
                             return how == "TXB_STOP_AT_SYNC"    ? "KilledAfterASync"
                                    : how == "TXB_TEAR_AT_WRITE" ? "KilledInATornWrite"
                                                                 : "KilledLosingWhatWasNotSynced";
                         });

// Goes through the steps of one change without knowing how many there are: the stop is set to the
// first sync or write, then the second, until the run gets to its end. After each stop the next
// commands must find the archive usable and finish or drop the change.
TEST_P(StoppedCopyInPlace, IsFinishedByTheNextRunByAnyName)
{
    // A second name makes the change a copy in place. The run is stopped
    // at each of its steps in turn, until one runs to the end.
    const char* const stop_at = GetParam();
    // A new level of a few sectors, so that a write can tear between them.
    const bytes level(1500, 'N');
    // What a reader must print once the change counts as made. Only the size of level01.rdl
    // differs from the first list, 1500 for 5, so the two outcomes can be told by the listing
    // alone.
    const std::string new_list = "         8  BRIEFING.TXB\n"
                                 "      1500  level01.rdl\n"
                                 "        10  Help.Txt\n";
    // The two archives that may be there after Help.Txt has been removed as well, one for a change
    // that was dropped and one for a change that was finished.
    const bytes old_done = archive({{"BRIEFING.TXB", sample_txb}, {"level01.rdl", "LEVEL"}});
    const bytes new_done = archive({{"BRIEFING.TXB", sample_txb}, {"level01.rdl", level}});
    std::map<std::string, int> seen;
    bool ended = false;
    // A stop number past the last step strikes nothing, the put returns 0 and the loop ends. The
    // bound of 80 only keeps a put that never ends well from looping on.
    for (int stop = 1; !ended && stop < 80; ++stop) {
        // The stopped run used a.hog. The command after it comes once by the same name and once by
        // the link, under which the stopped run left nothing beside the archive.
        for (const char* next : {"a.hog", "b.hog"}) {
            SCOPED_TRACE(std::string(stop_at) + "=" + std::to_string(stop) + ", then " + next);
            for (const auto& e : fs::directory_iterator(dir)) {
                // Each round starts from an empty folder, since the file has two names and one of
                // them may still stand for a half-finished state.
                fs::remove(e.path());
            }
            make_sample();
            write_file(dir / "new", level);
            fs::create_hard_link(dir / "a.hog", dir / "b.hog");
            no_tmpfile(false);
            setenv(stop_at, std::to_string(stop).c_str(), 1);
            const result put = run(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir);
            // Cleared before the commands below, which run with the library still loaded and must
            // not be stopped themselves.
            unsetenv(stop_at);
            // The run was killed by the fault or got through; any other status would be a failure
            // of the program's own and would end the test.
            ASSERT_TRUE(put.status == 0 || put.status == 128 + SIGKILL) << put.err;
            ended = put.status == 0;
            // One that may only read sees the old archive or the whole new
            // one, never a mix.
            fs::permissions(dir / "a.hog", fs::perms::owner_read | fs::perms::group_read);
            // The reader comes before any command that could repair the archive, while the file is
            // marked read-only. It has to work out from what the stopped run left which archive is
            // the valid one.
            const result l = run(txbhog(), {"list", next}, dir);
            fs::permissions(dir / "a.hog", fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(l.status, 0) << l.err;
            EXPECT_TRUE(l.out == sample_list || l.out == new_list) << l.out;
            // A change by either name finishes the copy first, and leaves
            // nothing beside either name in the folder.
            const result r = run(txbhog(), {"remove", next, "Help.Txt"}, dir);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(beside_files(dir), std::vector<std::string>{}) << r.err;
            const bytes now = read_file(dir / "a.hog");
            EXPECT_EQ(read_file(dir / "b.hog"), now) << "one file, two names";
            // Two outcomes only: the change in full or not at all, in both cases with the removal
            // on top.
            EXPECT_TRUE(now == old_done || now == new_done);
            // What the reader showed and what the next change kept must be the same choice.
            // Showing the new archive and then going back to the old one would be wrong even
            // though each is valid by itself.
            EXPECT_EQ(now == new_done, l.out == new_list) << "the reader saw what was kept";
            ++seen[now == new_done ? "new" : "old"];
            if (r.err.find("Finished copying in") != std::string::npos) {
                ++seen["finished"];
            }
            // A change by the archive's own name leaves nothing beside it.
            EXPECT_EQ(run(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir).status, 0);
            EXPECT_EQ(beside_files(dir), std::vector<std::string>{});
        }
    }
    EXPECT_TRUE(ended) << "the put never ran to its end";
    EXPECT_GT(seen["old"], 0);
    // The message is printed only when a copy that had begun is completed, so this shows that some
    // step fell between its start and its end. Without it the loop might only have struck before
    // and after.
    EXPECT_GT(seen["finished"], 0) << "no stop landed inside the copy";
}

// Runs the same steps as the test above, but looks at rights that any write to a file takes away.
// The program has to give them back as the last part of the copy, so a stop in between leaves the
// archive without them until a later run.
TEST_P(StoppedCopyInPlace, HasTheRightsItsWritesClearSetAgain)
{
    // An archive with a second name (a copy in place, whose writes and cut
    // clear its set-ID bits and drop its file capability) is changed and
    // stopped at each step in turn. The next change by the name it used
    // sets them again; so does one by the other name, but where the stop
    // came between the cut and the rights, which only the copy beside the
    // name used records. Set-ID bits as the owner, who is not root; a file
    // capability as root.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to be another user and to give a file capability";
    }
    // cap_net_raw, permitted and effective (struct vfs_cap_data, revision 2).
    const unsigned char capability[20] = {1, 0, 0, 2, 0, 0x20, 0, 0};
    const fs::path hog = dir / "a.hog";
    // One kind of right: the user to run as, how to give it to the archive, and how to see whether
    // it is there. The loop below is the same for both kinds.
    struct right {
        const char* what;
        std::vector<std::string> as;
        std::function<bool()> give, has;
    };
    const std::vector<right> rights = {
        {"set-ID bits, as the owner",
         {"setpriv", "--reuid=4001", "--regid=4001", "--clear-groups", "--"},
         [&] { return chown(hog.c_str(), 4001, 4001) == 0 && chmod(hog.c_str(), 04755) == 0; },
         [&] { return (status_of(hog).st_mode & 07777) == 04755U; }},
        {"a file capability, as root",
         {},
         [&] {
             return setxattr(hog.c_str(), "security.capability", capability, sizeof capability,
                             0) == 0;
         },
         [&] {
             // The buffer is larger than the 20 bytes expected, so a longer value would be seen by
             // its length and not cut to fit.
             unsigned char now[32] = {};
             return getxattr(hog.c_str(), "security.capability", now, sizeof now) ==
                        static_cast<ssize_t>(sizeof capability) &&
                    std::memcmp(now, capability, sizeof capability) == 0;
         }}};
    // Open to everyone, as user 4001 has to make files there; the sticky bit keeps one user from
    // removing another's.
    ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
    for (const right& kept : rights) {
        // Runs a command as the user of this kind of right, through setpriv where one is given and
        // directly, as root, where none is.
        const auto change = [&](const std::vector<std::string>& args) {
            return kept.as.empty() ? run(txbhog(), args, dir)
                                   : finish(start(txbhog(), args, dir, -1, kept.as));
        };
        bool ended = false;
        int finished = 0;
        for (int stop = 1; !ended && stop < 80; ++stop) {
            for (const char* next : {"a.hog", "b.hog"}) {
                SCOPED_TRACE(std::string(kept.what) + ", " + GetParam() + "=" +
                             std::to_string(stop) + ", then " + next);
                for (const auto& e : fs::directory_iterator(dir)) {
                    fs::remove(e.path());
                }
                make_sample();
                fs::create_hard_link(hog, dir / "b.hog");
                ASSERT_EQ(chmod((dir / "new").c_str(), 0644), 0);
                // Called after the second name is made and before the fault library is loaded. A
                // file system that takes no such right ends the whole test as skipped, with the
                // system's reason.
                if (!kept.give()) {
                    GTEST_SKIP() << "the file system takes no " << kept.what << ": "
                                 << std::strerror(errno);
                }
                setenv("LD_PRELOAD", TXB_HOG_FAULTS_LIB, 1);
                setenv("ASAN_OPTIONS", (asan + ":verify_asan_link_order=0").c_str(), 1);
                setenv(GetParam(), std::to_string(stop).c_str(), 1);
                const result put = change({"put", "a.hog", "level01.rdl", "new"});
                unsetenv(GetParam());
                // The library is unloaded for what follows, so the commands that finish the copy
                // run in the plain way.
                unsetenv("LD_PRELOAD");
                ASSERT_TRUE(put.status == 0 || put.status == 128 + SIGKILL) << put.err;
                ended = put.status == 0;
                const result r = change({"remove", next, "Help.Txt"});
                EXPECT_EQ(r.status, 0) << r.err;
                // Counts the rounds in which a begun copy was completed, so that the check at the
                // end can tell whether any stop landed inside it.
                finished += r.err.find("Finished copying in") != std::string::npos ? 1 : 0;
                // By the other name the rights can still be missing at this point, so they are
                // demanded here only for the name the stopped run used. The put below goes by that
                // name in each round, and after it they must be back in all cases.
                if (std::string_view(next) == "a.hog") {
                    EXPECT_TRUE(kept.has()) << r.err;
                }
                // A change by the name the stopped run used sets them, and
                // leaves nothing beside it.
                EXPECT_EQ(change({"put", "a.hog", "level01.rdl", "new"}).status, 0);
                EXPECT_TRUE(kept.has());
                EXPECT_EQ(read_file(dir / "b.hog"), read_file(hog));
                EXPECT_EQ(beside_files(dir), std::vector<std::string>{});
            }
        }
        EXPECT_TRUE(ended) << kept.what << ": the put never ran to its end";
        EXPECT_GT(finished, 0) << kept.what << ": no stop landed inside the copy";
    }
}

// Three users take part: 4001 owns the archive, 4002 is stopped while changing it, and 4003 comes
// after. What 4002 left must be enough for 4003 to finish with, though neither owns the file.
TEST_F(LinuxHog, ACopyInPlaceStoppedIsFinishedByAnotherUserWhoMayWriteTheArchive)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to be two users";
    }
    // The archive is another user's, in a shared folder, with a second
    // name; a third user who may write it comes along after the stop.
    make_sample();
    fs::create_hard_link(dir / "a.hog", dir / "b.hog");
    // Without the sticky bit, so that user 4003 may remove the copy that belongs to user 4002 once
    // it has been used.
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    ASSERT_EQ(chown((dir / "a.hog").c_str(), 4001, 4001), 0);
    ASSERT_EQ(chmod((dir / "a.hog").c_str(), 0666), 0);
    ASSERT_EQ(chmod((dir / "new").c_str(), 0644), 0);
    const auto as_user = [](int id) {
        return std::vector<std::string>{"setpriv", "--reuid=" + std::to_string(id),
                                        "--regid=" + std::to_string(id), "--clear-groups", "--"};
    };
    no_tmpfile(false);
    setenv("TXB_STOP_AT_SYNC", "5", 1); // once the record is in, part way through the copy
    const result stopped =
        finish(start(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir, -1, as_user(4002)));
    unsetenv("TXB_STOP_AT_SYNC");
    ASSERT_EQ(stopped.status, 128 + SIGKILL) << stopped.err;
    // A reading command and the other name: it may write the archive, so it completes the copy
    // before it lists.
    const result r = finish(start(txbhog(), {"list", "b.hog"}, dir, -1, as_user(4003)));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Finished copying in the new archive that a stopped run had begun to copy "
                     "into the archive (b.hog)\n");
    // Read by the name that neither the message nor the last command used, and it shows the
    // finished change: both names are one file.
    EXPECT_EQ(read_file(dir / "a.hog"), changed);
    const struct stat st = status_of(dir / "a.hog");
    EXPECT_EQ(st.st_uid, 4001U);
    EXPECT_EQ(st.st_mode & 07777, 0666U);
    EXPECT_EQ(st.st_nlink, 2U);
    EXPECT_EQ(beside_files(dir), std::vector<std::string>{});
}

// Finishing the copy and removing its source need different rights, one on the file and one on its
// folder. The test takes the second away between the two runs.
TEST_F(LinuxHog, ACopyThatCantBeRemovedIsSaidAndRemovedByTheNextChangeThatMay)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to be two users";
    }
    // The user who finishes the stopped copy may write the archive but not
    // its folder: the archive is finished, and the copy left is said, with
    // why. A later change by one who may write the folder removes it.
    // (A reader finishes it: this user may make no new file there.)
    make_sample();
    fs::create_hard_link(dir / "a.hog", dir / "b.hog");
    ASSERT_EQ(chmod((dir / "a.hog").c_str(), 0666), 0);
    no_tmpfile(false);
    setenv("TXB_STOP_AT_SYNC", "5", 1); // once the record is in, part way through the copy
    const result stopped = run(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir);
    unsetenv("TXB_STOP_AT_SYNC");
    ASSERT_EQ(stopped.status, 128 + SIGKILL) << stopped.err;
    // The name holds numbers that can't be known beforehand, so it is taken from the folder and
    // used in the expected messages.
    const std::vector<std::string> copy = beside_files(dir);
    ASSERT_EQ(copy.size(), 1U);
    // Only root may now make or remove names in the folder, while the archive itself stays
    // writable for all.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    const result r =
        finish(start(txbhog(), {"list", "a.hog"}, dir, -1,
                     {"setpriv", "--reuid=4003", "--regid=4003", "--clear-groups", "--"}));
    EXPECT_EQ(r.status, 0) << r.err;
    // Two messages and still status 0: the archive is finished, so the listing is right, and the
    // leftover copy is only told, with the reason.
    EXPECT_EQ(r.err, "Finished copying in the new archive that a stopped run had begun to copy "
                     "into the archive (a.hog)\n"
                     "Can't remove the copy that a stopped run's change was finished from, which "
                     "is left beside it (" +
                         (dir / copy[0]).string() + "): Permission denied\n");
    EXPECT_EQ(read_file(dir / "b.hog"), changed);
    EXPECT_EQ(beside_files(dir), copy);
    const result next = run(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir);
    EXPECT_EQ(next.status, 0) << next.err;
    // The message is that of a stale temporary file and not of a finished copy: the archive was
    // completed in the run before, so the copy has nothing more to give.
    EXPECT_EQ(next.err, "Removed a temporary file that a stopped run left beside the archive (" +
                            (dir / copy[0]).string() + ")\n");
    EXPECT_EQ(read_file(dir / "a.hog"), changed);
    EXPECT_EQ(beside_files(dir), std::vector<std::string>{});
}

// The shell joins standard error to a file that the command reads or writes. A message would then
// be added to the data, so in these rows it must not be printed, and the status alone tells the
// failure.
TEST_F(LinuxHog, NoMessageGoesIntoTheArchiveItsInputOrItsOutputAsStandardError)
{
    // Each a refusal or a failure whose message would land in the data,
    // then a change whose input is standard error's file.
    struct row {
        std::string command;
        int status;
        bytes after;
    };
    const bytes put_in = sample + header("x.txt", 8) + "NEWLEVEL";
    make_sample();
    // The rows share one folder and run in order. The put that succeeds comes last, as it changes
    // the archive that the rows before it expect as it was.
    for (const row& c : std::vector<row>{
             {R"(exec "$0" extract a.hog level01.rdl /dev/stderr 2>> a.hog)", 2, sample},
             {R"(exec "$0" put a.hog x.txt nosuch 2>> a.hog)", 2, sample},
             {R"(exec "$0" extract a.hog nosuch new 2>> new)", 2, sample},
             {R"(exec "$0" put a.hog x.txt new 2>> new)", 0, put_in}}) {
        const result r = run("sh", {"-c", c.command, txbhog()}, dir);
        EXPECT_EQ(r.status, c.status) << c.command;
        // The archive is checked in each row, even where the message would go into the other file,
        // as the same command handles both.
        EXPECT_EQ(read_file(dir / "a.hog"), c.after) << c.command;
        EXPECT_EQ(read_file(dir / "new"), "NEWLEVEL") << c.command;
    }
    // Standard error as any other file still takes the message.
    const result r =
        run("sh", {"-c", R"(exec "$0" extract a.hog nosuch out 2>> log)", txbhog()}, dir);
    // The counterpart: an ordinary log gets the message, so silence is kept to files that take
    // part in the command.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(read_file(dir / "log").find("nosuch"), std::string::npos);
}

// A plain open of a FIFO for reading waits until someone writes, so the kind has to be found out
// before opening. If it were opened, this test would hang instead of failing.
TEST_F(LinuxHog, CheckAndNewRefuseAFifoASocketOrADeviceAtOnceByItsKind)
{
    // At once: a FIFO is never opened, which would wait for a writer.
    ASSERT_EQ(mkfifo((dir / "fifo.msn").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", dir / "null.msn");
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    const std::string path = (dir / "socket.msn").string();
    // The address has a fixed, small array for the path, and a long temporary folder could pass
    // it. One byte must stay for the NUL, hence less than and not equal.
    ASSERT_LT(path.size(), sizeof where.sun_path);
    std::memcpy(where.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&where), sizeof where), 0);
    struct row {
        std::string name, check, made;
    };
    // Each row gives the two wordings: check asks for a mission file and new for any file. The
    // null device is reached through a link, so the kind told is that of the target.
    for (const row& r :
         std::vector<row>{{"fifo.msn", "Not a mission file but a FIFO (a named pipe) (fifo.msn)\n",
                           "Not a file but a FIFO (a named pipe) (fifo.msn)\n"},
                          {"socket.msn", "Not a mission file but a socket (socket.msn)\n",
                           "Not a file but a socket (socket.msn)\n"},
                          {"null.msn", "Not a mission file but a device (null.msn)\n",
                           "Not a file but a device (null.msn)\n"}}) {
        const result checked = run(txbhog(), {"check", r.name}, dir);
        EXPECT_EQ(checked.status, 2) << r.name;
        EXPECT_EQ(checked.err, r.check);
        // Among the sources new refuses all at once, as it refuses names.
        const result made = run(txbhog(), {"new", "n.hog", r.name}, dir);
        // The same file ends with 1 here and with 2 above: new collects what is wrong with its
        // sources and refuses them together, as it does for bad names.
        EXPECT_EQ(made.status, 1) << r.name;
        EXPECT_EQ(made.err, r.made);
        EXPECT_FALSE(fs::exists(dir / "n.hog"));
    }
    (void)close(s);
}

// Binding the socket is what makes the name in the folder. It is then given in each role a file
// can have, as archive, output and input.
TEST_F(LinuxHog, ASocketAsTheArchiveIsNamedAsASocket)
{
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    const std::string path = (dir / "s.hog").string();
    ASSERT_LT(path.size(), sizeof at.sun_path);
    // The struct was zeroed above and the path is shorter than the array, so the copy without its
    // NUL is still ended by one.
    std::copy(path.begin(), path.end(), at.sun_path);
    ASSERT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    for (const char* command : {"list", "remove"}) {
        std::vector<std::string> args{command, "s.hog"};
        // remove needs a second argument, or the run would end in the usage message before it
        // looks at the archive.
        if (std::string(command) == "remove") {
            args.emplace_back("x");
        }
        const result r = run(txbhog(), args, dir);
        EXPECT_EQ(r.status, 2) << command;
        EXPECT_EQ(r.err, "Not an archive but a socket (s.hog)\n") << command;
    }
    // Nor as an output or an input.
    write_file(dir / "a.hog", sample);
    write_file(dir / "t.txt", "text");
    // Each pair is a command line and its message. The archive given with them is whole, so the
    // refusal can only be about the socket.
    for (const auto& [args, said] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"extract", "a.hog", "level01.rdl", "s.hog"},
              "Output is a socket, not a file, and was not written (s.hog)\n"},
             {{"encode", "t.txt", "s.hog"},
              "Output is a socket, not a file, and was not written (s.hog)\n"},
             {{"put", "a.hog", "x.raw", "s.hog"},
              "Input is a socket, not a file, and was not read (s.hog)\n"}}) {
        const result r = run(txbhog(), args, dir);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.err, said) << args[0];
    }
    EXPECT_EQ(read_file(dir / "a.hog"), sample);
    (void)close(s);
}

// Runs the case that TXB_CROSS_DEVICE imitates elsewhere on a real XFS. It needs root, the tool to
// make the file system and a loop device, and is skipped where any of them is missing.
TEST_F(LinuxHog, OnXfsAnArchiveKeepsAProjectOtherThanTheOneItsFolderPassesOn)
{
    // A folder that passes on project 9 refuses a name to a file of project
    // 42, the archive's and the output's: each is copied into in place.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to mount a file system";
    }
    const auto shell = [&](const std::string& command) {
        return run("/bin/sh", {"-c", command}, dir).status;
    };
    if (shell("command -v mkfs.xfs") != 0) {
        GTEST_SKIP() << "no mkfs.xfs (Debian's xfsprogs) to make an XFS file system with";
    }
    const fs::path top = dir / "xfs";
    fs::create_directory(top);
    ASSERT_EQ(shell("truncate -s 320M xfs.img && mkfs.xfs -q xfs.img"), 0);
    // The mount is made in a namespace of the test's own and so is not seen by the rest of the
    // machine. The shell that mounts is started after the unshare and inherits the namespace.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        shell("mount -o loop xfs.img xfs") != 0) {
        GTEST_SKIP() << "this machine mounts no XFS image (no loop device, or no XFS)";
    }
    // Unmounts on each way out, an assertion that returns early included. The lazy form is used
    // since something may still hold the file system open, and a busy mount could not be removed
    // otherwise.
    struct unmount {
        fs::path at;
        ~unmount() { (void)umount2(at.c_str(), MNT_DETACH); }
    } const mounted{top};
    const fs::path folder = top / "d";
    fs::create_directory(folder);
    // With the inherit flag, files made in this folder get project 9, so a new archive made beside
    // the old one would have the wrong project.
    ASSERT_TRUE(set_project(folder, 9, true)) << std::strerror(errno);
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary file" : "unnamed temporary file");
        no_tmpfile(named);
        write_file(folder / "a.hog", sample);
        write_file(folder / "out.rdl", "old output");
        write_file(folder / "new", "NEWLEVEL");
        // Set after the file is made, as it got project 9 from its folder. In the second round the
        // file is there already with 42, and setting it again changes nothing.
        ASSERT_TRUE(set_project(folder / "a.hog", 42, false));
        ASSERT_TRUE(set_project(folder / "out.rdl", 42, false));
        const struct stat before = status_of(folder / "a.hog");
        const result put = run(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, folder);
        const result out = run(txbhog(), {"extract", "a.hog", "level01.rdl", "out.rdl"}, folder);
        EXPECT_EQ(put.status, 0) << put.err;
        EXPECT_EQ(out.status, 0) << out.err;
        EXPECT_EQ(read_file(folder / "a.hog"), changed);
        EXPECT_EQ(read_file(folder / "out.rdl"), "NEWLEVEL");
        // The same inode shows how it was done, by copying in place; the two project checks after
        // it show why that matters.
        EXPECT_EQ(status_of(folder / "a.hog").st_ino, before.st_ino);
        EXPECT_EQ(project_of(folder / "a.hog"), 42U);
        EXPECT_EQ(project_of(folder / "out.rdl"), 42U);
        EXPECT_EQ(beside_files(folder), std::vector<std::string>{});
        fs::remove(folder / "new");
    }
}

// Three cases one after another: the owner, who can set the bits again; a user who can write but
// not set them; and root with a file capability.
TEST_F(LinuxHog, ACopyInPlaceSetsAgainTheRightsItsWritesClear)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to be two users";
    }
    const auto as_user = [](int id) {
        return std::vector<std::string>{"setpriv", "--reuid=" + std::to_string(id),
                                        "--regid=" + std::to_string(id), "--clear-groups", "--"};
    };
    ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
    // Sets up one case: the archive new in content, with a second name, and the owner and mode
    // given.
    const auto fresh = [&](uid_t owner, mode_t mode) {
        fs::remove(dir / "b.hog");
        make_sample();
        fs::create_hard_link(dir / "a.hog", dir / "b.hog"); // so: a copy in place
        // Owner first and mode second, because a chown clears the set-ID bits that the mode is to
        // set.
        ASSERT_EQ(chown((dir / "a.hog").c_str(), owner, owner), 0);
        ASSERT_EQ(chmod((dir / "a.hog").c_str(), mode), 0);
        ASSERT_EQ(chmod((dir / "new").c_str(), 0644), 0);
    };
    // Its owner, who is not root: the set-ID bits the kernel clears on a
    // write are set again.
    fresh(4001, 04755);
    result r =
        finish(start(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir, -1, as_user(4001)));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "a.hog"), changed);
    // Equal only if the program set the bits again after its last write, as the writes of one who
    // is not root clear them.
    EXPECT_EQ(status_of(dir / "a.hog").st_mode & 07777, 04755U);
    // Another user, who may write it but not set the bits again: refused
    // before a byte changes.
    fresh(0, 06777);
    // The archive is root's with mode 06777, so user 4002 may write it. Only its owner may change
    // its mode, so the bits would be lost for good once the first byte is written.
    r = finish(start(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir, -1, as_user(4002)));
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "Archive left unchanged: it has set-ID bits or a file capability, which "
                     "changing it in place clears and only its owner (a capability, root) may set "
                     "again (a.hog)\n");
    EXPECT_EQ(read_file(dir / "a.hog"), sample);
    // The bits are looked at as well as the bytes, as even a write of the same data would have
    // cleared them.
    EXPECT_EQ(status_of(dir / "a.hog").st_mode & 07777, 06777U);
    // Root: a file capability, which any write drops, is put back.
    fresh(0, 0755);
    // cap_net_raw, permitted and effective (struct vfs_cap_data, revision 2).
    const unsigned char capability[20] = {1, 0, 0, 2, 0, 0x20, 0, 0};
    if (setxattr((dir / "a.hog").c_str(), "security.capability", capability, sizeof capability,
                 0) != 0) {
        GTEST_SKIP() << "the file system takes no file capability: " << std::strerror(errno);
    }
    // Root writes without clearing set-ID bits, but a file capability goes at any write, so this
    // case needs the program to act even as root.
    r = run(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "a.hog"), changed);
    unsigned char now[32] = {};
    EXPECT_EQ(getxattr((dir / "a.hog").c_str(), "security.capability", now, sizeof now),
              static_cast<ssize_t>(sizeof capability));
    EXPECT_EQ(std::memcmp(now, capability, sizeof capability), 0);
}

// A file name may have 255 bytes. These have 245, and with a dot in front and ".txbhog-" and
// numbers behind they would pass that, so the temporary names can't carry the whole name. The
// archives differ in their sixth byte from the end, which a mere cut would lose.
TEST_F(LinuxHog, ArchivesWhoseLongNamesShareAPrefixKeepTheirTemporaryFilesApart)
{
    // Names so long that the temporary names beside them must be cut: each
    // archive's are still its own.
    const std::string one = std::string(240, 'x') + "1.hog";
    const std::string two = std::string(240, 'x') + "2.hog";
    make_sample();
    fs::rename(dir / "a.hog", dir / one);
    write_file(dir / two, sample);
    fs::create_hard_link(dir / one, dir / "one-link");
    // Stopped once the copy beside the first is named, before it counts.
    no_tmpfile(false);
    // Leaves one temporary file of the first archive in the folder and the archive itself
    // untouched, which is what the next command must not mistake for its own.
    setenv("TXB_STOP_AT_SYNC", "3", 1);
    const result stopped = run(txbhog(), {"put", one, "level01.rdl", "new"}, dir);
    unsetenv("TXB_STOP_AT_SYNC");
    EXPECT_EQ(stopped.status, 128 + SIGKILL) << stopped.err;
    // Counts names that start with a dot and an "x", so leftovers of both archives are seen,
    // whatever form the shortened part has.
    const auto temporary = [&] {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(dir)) {
            n += e.path().filename().string().starts_with(".x") ? 1U : 0U;
        }
        return n;
    };
    ASSERT_EQ(temporary(), 1U);
    // A change of the other archive must neither take up nor remove the file, nor say anything
    // about it.
    result r = run(txbhog(), {"put", two, "level01.rdl", "new"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(temporary(), 1U) << "the other archive's file was taken for this one's";
    // Changed by its own name, the first archive's leftover is recognised after all and goes, so
    // the shortened names still lead back to their archive.
    r = run(txbhog(), {"put", one, "level01.rdl", "new"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(temporary(), 0U);
    EXPECT_EQ(read_file(dir / one), changed);
    EXPECT_EQ(read_file(dir / "one-link"), changed);
    EXPECT_EQ(read_file(dir / two), changed);
}

// A lock on a temporary file is what tells a live run from a stopped one. Without locks nothing
// can be told, so the change goes ahead with a warning and leaves such files alone.
TEST_F(LinuxHog, WhereTheFileSystemKeepsNoLocksAChangeSaysSoAndRemovesNothing)
{
    // A temporary file beside the archive may then be a live run's.
    make_sample();
    write_file(dir / ".a.hog.txbhog-1234-0", "live");
    no_tmpfile(false);
    setenv("TXB_NO_LOCKS", "1", 1);
    const result r = run(txbhog(), {"put", "a.hog", "level01.rdl", "new"}, dir);
    // A listing replaces nothing, so it needs no warning about what others may change.
    const result l = run(txbhog(), {"list", "a.hog"}, dir);
    unsetenv("TXB_NO_LOCKS");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Warning: the archive's file system keeps no locks, so other programs that "
                     "change the archive meanwhile can't be kept out; a change made meanwhile is "
                     "still caught before the archive is replaced (a.hog)\n");
    EXPECT_EQ(l.status, 0);
    EXPECT_EQ(l.err, "") << "said again where nothing is changed";
    EXPECT_EQ(listing(),
              sorted({{"a.hog", changed}, {"new", "NEWLEVEL"}, {".a.hog.txbhog-1234-0", "live"}}));
}

// Sets the limit so that the copy written aside fits with its plain contents but not with the
// record that makes it count. The failure thus comes at the step just before the old archive is
// written.
TEST_F(LinuxHog, ACopyInPlaceThatFailsBeforeAByteChangesLeavesNothing)
{
    // The disk fills while the new archive's bytes are being written over
    // the old ones: caught before the first of them, when the room is set
    // aside, with the archive as it was and no copy beside it.
    // The new archive, 25 bytes longer, ends 12 bytes short of a 512-byte
    // block, and the file size limit is that block's end: the new archive
    // fits, the record past it does not.
    make_large_sample((8U << 20) + 455);
    fs::create_hard_link(dir / "a.hog", dir / "b.hog");
    const bytes old = read_file(dir / "a.hog");
    // Traced: the old archive has 20 + 8,389,063 = 8,389,083 bytes and the new one 25 more,
    // 8,389,108. Rounded up that is 16,385 blocks of 512, or 8,389,120 bytes, which leaves 12 for
    // the record.
    const std::string limit = std::to_string((old.size() + 25 + 511) / 512);
    const result r =
        run("sh", {"-c", "ulimit -f " + limit + " && exec \"$0\" put a.hog x new", txbhog()}, dir);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.err, "Can't write archive, which was left unchanged (a.hog)" + why(EFBIG) + "\n");
    // Compared as a bool, so that a failure does not print two archives of 8 MiB.
    EXPECT_TRUE(read_file(dir / "a.hog") == old) << "the archive changed";
    EXPECT_EQ(beside_files(dir), std::vector<std::string>{});
}

// ---- Whole missions -----------------------------------------------------------

// Archives whose every odd corner `unpack` and `new` must carry: names out
// of order, bytes after the NUL, names equal but for case or held twice, and
// names no file can have.
std::vector<std::pair<std::string, bytes>> odd_archives()
{
    // Each pair is a label for the failure message and an archive. Fields with a NUL inside are
    // given with their length, as a plain literal would end at the first NUL, and some literals
    // are split so that digits or letters after an escape are not read as part of it.
    return {
        {"OutOfOrder", archive({{"zeta.txb", sample_txb}, {"ALPHA.RDL", "A"}, {"mid.txt", ""}})},
        {"BytesAfterTheNul", archive_fields({{bytes("LEVEL01.RDL\0\xCD", 13), "L"},
                                             {bytes("X\0"
                                                    "abcdefghij",
                                                    12),
                                              "x"}})},
        {"NamesEqualButForCase",
         archive({{"brief.txb", "1"}, {"BRIEF.TXB", "2"}, {"Brief.Txb", "3"}, {"brief.txb", "4"}})},
        {"NamesNoFileCanHave", archive_fields({{"CON", "c"},
                                               {"nul.txt", "n"},
                                               {"a:b", "d"},
                                               {"..", "u"},
                                               {"", "e"},
                                               {"trail.", "t"},
                                               {"sp ", "s"},
                                               {"q?*", "q"},
                                               {"COM1.rdl", "p"}})},
        {"Latin1AndUtf8Names",
         archive_fields({{"\xE9t\xE9.txt", "1"}, {"\xC3\xA9t\xC3\xA9.t", "2"}})},
        {"Empty", bytes("DHF")},
    };
}

// The two commands are checked as inverses and not against a fixed folder: whatever names unpack
// chooses, the list it writes must let new rebuild the archive to the last byte.
TEST_F(HogPrograms, UnpackThenNewGivesBackTheArchiveByteForByte)
{
    for (const auto& [what, original] : odd_archives()) {
        SCOPED_TRACE(what);
        write_file(dir / "a.hog", original);
        const result u = run(txbhog(), {"unpack", "a.hog", "out"}, dir);
        ASSERT_EQ(u.status, 0) << u.err;
        const result n = run(txbhog(), {"new", "b.hog", "out"}, dir);
        ASSERT_EQ(n.status, 0) << n.err;
        EXPECT_EQ(read_file(dir / "b.hog"), original);
        // Nothing but the folder and the two archives.
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            // Checks that an entry called ".." has not been written beside the folder, where its
            // name would lead.
            EXPECT_TRUE(name == "a.hog" || name == "b.hog" || name == "out") << name;
        }
        // unpack refuses a folder that is not empty and new refuses an archive that exists, so
        // both have to go before the next round.
        fs::remove_all(dir / "out");
        fs::remove(dir / "b.hog");
    }
}

// Edits the unpacked folder step by step, each step on top of the last, and makes an archive after
// each. Entries that were not touched must keep their place, their spelling and the bytes after
// the NUL.
TEST_F(HogPrograms, AnEditedFolderGivesTheArchiveWithThatChangeAlone)
{
    const bytes original = archive_fields(
        {{"zeta.txb", sample_txb}, {bytes("A.RDL\0\x01", 7), "A"}, {"b.rdl", "B"}, {"CON", "c"}});
    write_file(dir / "a.hog", original);
    ASSERT_EQ(run(txbhog(), {"unpack", "a.hog", "out"}, dir).status, 0);
    // Makes the archive from the folder as it is now. The one from the step before is removed
    // first, as new never replaces a file.
    const auto made = [&] {
        fs::remove(dir / "b.hog");
        const result r = run(txbhog(), {"new", "b.hog", "out"}, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        return read_file(dir / "b.hog");
    };
    write_file(dir / "out" / "b.rdl", "edited");
    EXPECT_EQ(made(), archive_fields({{"zeta.txb", sample_txb},
                                      {bytes("A.RDL\0\x01", 7), "A"},
                                      {"b.rdl", "edited"},
                                      {"CON", "c"}}));
    write_file(dir / "out" / "new.rdl", "N");
    write_file(dir / "out" / "aaa.rdl", "0");
    fs::remove(dir / "out" / "zeta.txb");
    // The entry whose file was removed is gone, the listed ones keep the list's order, and the two
    // new files follow at the end, sorted by name and not by when they were made. CON comes back
    // from a file of another name, through the list.
    EXPECT_EQ(made(), archive_fields({{bytes("A.RDL\0\x01", 7), "A"},
                                      {"b.rdl", "edited"},
                                      {"CON", "c"},
                                      {"aaa.rdl", "0"},
                                      {"new.rdl", "N"}}));
    for (const auto& e : fs::directory_iterator(dir / "out")) {
        fs::remove(e.path());
    }
    // With the files and the list gone, an empty folder is still a valid source and gives an
    // archive with no entries.
    EXPECT_EQ(made(), "DHF");
}

// Looking whether the archive exists and then making it would let both succeed, one over the
// other. The name has to be claimed in one step, so exactly one may win.
TEST_F(HogPrograms, TwoNewAtOnceOneWinsAndTheOtherSaysTheArchiveExists)
{
    // A mebibyte each, so that writing takes long enough for the two runs to overlap, and
    // different bytes, so that the winner can be told.
    write_file(dir / "one", bytes(1 << 20, '1'));
    write_file(dir / "two", bytes(1 << 20, '2'));
    // Started from two folders, so that what each says is kept apart.
    fs::create_directory(dir / "sub");
    for (int round = 0; round < 10; ++round) {
        fs::remove(dir / "m.hog");
        const started a = start(txbhog(), {"new", "../m.hog", "../one"}, dir / "sub");
        const started b = start(txbhog(), {"new", "m.hog", "two"}, dir);
        const result ra = finish(a);
        const result rb = finish(b);
        // True only if one status is 0 and the other is not; both failing is as wrong as both
        // succeeding.
        ASSERT_TRUE((ra.status == 0) != (rb.status == 0)) << ra.err << rb.err;
        const result& lost = ra.status == 0 ? rb : ra;
        EXPECT_EQ(lost.status, 2);
        EXPECT_NE(lost.err.find("exists already"), std::string::npos) << lost.err;
        const bytes won = read_file(dir / "m.hog");
        // Whole and from one source: the loser must not have written into the winner's file.
        EXPECT_TRUE(won == archive({{"one", bytes(1 << 20, '1')}}) ||
                    won == archive({{"two", bytes(1 << 20, '2')}}));
    }
}

// A link under the new archive's name counts as existing, even if it leads nowhere. Following it
// would write a file the user did not name.
TEST_F(LinuxHog, NewReplacesNoLinkAndUnpackWritesNothingOutsideItsFolder)
{
    write_file(dir / "target", "mine");
    fs::create_symlink("target", dir / "link.hog");
    fs::create_symlink("missing", dir / "dangling.hog");
    for (const char* name : {"link.hog", "dangling.hog"}) {
        const result r = run(txbhog(), {"new", name}, dir);
        EXPECT_EQ(r.status, 2) << name;
    }
    EXPECT_EQ(read_file(dir / "target"), "mine");
    // Creating through the dangling link would have made this file.
    EXPECT_FALSE(fs::exists(dir / "missing"));
    // A folder that is a link to another is not followed out.
    fs::create_directory(dir / "elsewhere");
    // An entry name of two dots, which would lead out of the folder if it were used as a path.
    write_file(dir / "a.hog", archive({{"..", "up"}, {"x", "1"}}));
    fs::create_directory(dir / "out");
    EXPECT_EQ(run(txbhog(), {"unpack", "a.hog", "out"}, dir).status, 0);
    EXPECT_FALSE(fs::exists(dir / "x"));
    EXPECT_EQ(read_file(dir / "out" / "txbhog-entry-001"), "up");
}

// The same limit as for put, an eighth of the archive, now for the way out into files and back
// into an archive.
TEST_F(LinuxHog, NewAndUnpackStreamInConstantMemory)
{
    if (TXB_SANITIZED) {
        GTEST_SKIP() << "the sanitizers' own memory would be counted";
    }
    constexpr std::uint32_t size = 256U << 20;
    make_large_sample(size);
    const std::vector<std::string> limited{"sh", "-c", "ulimit -v 32768 && exec \"$@\"", "sh"};
    result r = finish(start(txbhog(), {"unpack", "a.hog", "out"}, dir, -1, limited));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::file_size(dir / "out" / "big.raw"), size);
    r = finish(start(txbhog(), {"new", "b.hog", "out"}, dir, -1, limited));
    ASSERT_EQ(r.status, 0) << r.err;
    // Compared by size alone, since holding two archives of 256 MiB in the test is not worth it;
    // that the bytes come back is shown on small archives above.
    EXPECT_EQ(fs::file_size(dir / "b.hog"), fs::file_size(dir / "a.hog"));
}

// One entry past the limit of the original game. The archive is still made in full, since
// otherwise one that exists could not be unpacked and put together again.
TEST_F(HogPrograms, NewMakesAnArchiveOfMoreThan250EntriesWithPutsWarning)
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 1; i <= 251; ++i) {
        entries.emplace_back(std::string(1, 'E').append(std::to_string(i)), "x");
    }
    write_file(dir / "m.hog", archive(entries));
    result r = run(txbhog(), {"unpack", "m.hog", "m"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    r = run(txbhog(), {"new", "back.hog", "m"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Warning: the archive holds 251 entries, and the original game loads no more "
                     "than 250 (back.hog)\n");
    EXPECT_EQ(read_file(dir / "back.hog"), read_file(dir / "m.hog")) << "the round trip holds";
}

// Uses the file size limit to fail at the second of three entries: the first is small and fits,
// the second has 200 KiB against about 50 KiB allowed.
TEST_F(LinuxHog, UnpackStoppedPartWayKeepsTheEntriesBeforeAndSaysWhichWasNot)
{
    write_file(dir / "a.hog",
               archive({{"one.rdl", "1"}, {"big.raw", bytes(200 << 10, 'b')}, {"three.rdl", "3"}}));
    const std::vector<std::string> limited{"sh", "-c", "ulimit -f 100 && exec \"$@\"", "sh"};
    const result r = finish(start(txbhog(), {"unpack", "a.hog", "out"}, dir, -1, limited));
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err,
              "Can't write file (out/big.raw)" + why(EFBIG) +
                  "\nUnpacking stopped at entry 2; the entries before it were written (out)\n");
    EXPECT_EQ(read_file(dir / "out" / "one.rdl"), "1");
    // Neither the part written of the second entry may stay, as it could be taken for the whole,
    // nor may the third be started.
    EXPECT_FALSE(fs::exists(dir / "out" / "big.raw"));
    EXPECT_FALSE(fs::exists(dir / "out" / "three.rdl"));
    // The list names what is really there, so new could still be run on the folder.
    EXPECT_EQ(read_file(dir / "out" / "txbhog-list.txt"), list_heading + "one.rdl\n");
}

// A lock held while writing to a pipe lasts as long as the reader at the other end likes. Three
// such waits are set up, and each time another command must get through without the waiting
// message.
TEST_F(LinuxHog, NoRunWaitsOnAPipeAnotherRunWaitsOn)
{
    // A reader whose pipe is not read for a while (a pager left open) lets
    // go of the archive: a change beside it does not wait.
    write_file(dir / "a.hog", archive({{"big.raw", bytes(1 << 20, 'b')}, {"level01.rdl", "L"}}));
    write_file(dir / "new", "NEWLEVEL");
    // The entry has 1 MiB, more than a pipe holds, so the extract blocks on its output until wc
    // starts to read after three seconds.
    const started reader = start(
        "sh", {"-c", "\"$0\" extract a.hog big.raw /dev/stdout | (sleep 3; wc -c)", txbhog()}, dir);
    usleep(500'000);
    fs::create_directory(dir / "w");
    // Runs from a folder of its own, since what it prints is kept in its working folder and the
    // reader is still using the other one.
    result r = run(txbhog(), {"put", "../a.hog", "level01.rdl", "../new"}, dir / "w");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "the change waited";
    r = finish(reader);
    EXPECT_EQ(r.status, 0) << r.err;
    // The reader still got its entry in full, though the archive was replaced while it was
    // waiting.
    EXPECT_EQ(r.out, "1048576\n");

    // Nor does a check whose findings, more than a pipe holds, wait on it.
    std::string mission = "name = Many\r\nnum_levels = 3000\r\n";
    // Levels that the archive does not hold, so each gives a line of findings, some 3000 in all
    // and far more than fits in the pipe.
    for (int i = 0; i < 3000; ++i) {
        mission += "gone" + std::to_string(i) + ".rdl\r\n";
    }
    write_file(dir / "a.msn", mission);
    const started checker =
        start("sh", {"-c", "\"$0\" check a.msn 2>&1 | (sleep 3; wc -l)", txbhog()}, dir);
    usleep(500'000);
    r = run(txbhog(), {"put", "../a.hog", "level01.rdl", "../new"}, dir / "w");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "the change waited for the check";
    r = finish(checker);
    EXPECT_GE(std::stoi(r.out), 3000);

    // A change whose input is a FIFO no one writes yet holds no lock.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Opening a FIFO to read waits for a writer, so this run stays there until the test writes. It
    // may take the archive's lock only after it has its input.
    const started writer =
        start(txbhog(), {"put", "../a.hog", "level02.rdl", "../fifo"}, dir / "w");
    usleep(300'000);
    r = run(txbhog(), {"list", "a.hog"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "") << "the list waited";
    // Opening the other end lets the waiting run go on; once it is closed again the input ends and
    // the entry's size is known.
    write_file(dir / "fifo", "FROM A PIPE");
    r = finish(writer);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "a.hog"), archive({{"big.raw", bytes(1 << 20, 'b')},
                                                 {"level01.rdl", "NEWLEVEL"},
                                                 {"level02.rdl", "FROM A PIPE"}}));
}

// Input from a pipe has no size to put in the header beforehand, so it is first copied to a
// temporary file. The folder for it comes from TMPDIR, and a bad one must be told by name before
// the archive is touched.
TEST_F(LinuxHog, APipesCopyGoesWhereTmpdirSays)
{
    make_sample();
    fs::create_directory(dir / "scratch");
    // $0 is the program and $1 the folder, so one command line serves both the missing folder and
    // the one that is there.
    const std::string put =
        R"(printf NEWLEVEL | TMPDIR="$1" "$0" put a.hog level01.rdl /dev/stdin)";
    result r = run("sh", {"-c", put, txbhog(), (dir / "missing").string()}, dir);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "Can't make a temporary copy of file in " + (dir / "missing").string() +
                         " (/dev/stdin)" + why(ENOENT) + "\n");
    EXPECT_EQ(read_file(dir / "a.hog"), sample);
    r = run("sh", {"-c", put, txbhog(), (dir / "scratch").string()}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "a.hog"), changed);
    // The temporary copy is gone after a run that went well.
    EXPECT_TRUE(fs::is_empty(dir / "scratch"));

    // Where the folder for temporary files is too small, the copy moves
    // beside the archive, with what it holds, and goes on there.
    if (!private_mount(dir / "scratch", "tmpfs", "size=64k", 0)) {
        GTEST_SKIP() << "needs root, to mount a small file system";
    }
    for (const char* command : {"put", "enbrief"}) {
        make_sample();
        // 307,200 bytes against a folder of 64 KiB, so the copy runs out of room part-way and has
        // to be moved with what it holds. The zeros are turned into letters because enbrief would
        // refuse NULs as binary data; letters keep their number when encoded, so both commands
        // list the same size.
        const std::string big = R"(head -c 307200 /dev/zero | tr '\0' 'a' | TMPDIR="$1" "$0" )" +
                                std::string(command) + " a.hog big.txt -";
        r = run("sh", {"-c", big, txbhog(), (dir / "scratch").string()}, dir);
        EXPECT_EQ(r.status, 0) << command << ": " << r.err;
        const result l = run(txbhog(), {"list", "a.hog"}, dir);
        EXPECT_NE(l.out.find("    307200  big.txt\n"), std::string::npos) << l.out;
        EXPECT_TRUE(fs::is_empty(dir / "scratch"));
    }
    // Unmounted before the harness clears the folder, as a mount point can't be removed.
    umount((dir / "scratch").c_str());
}

} // namespace
