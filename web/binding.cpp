// The page's way into the libraries: the two block conversions and their
// capacity bounds, what a file holds, how a text is read, the hog module's
// index, names and writer, the mission check and its words, and the files
// `txbhog unpack` writes, as plain C functions on byte buffers in the
// module's memory.
// web/codec.js, web/archive.js and web/mission.js wrap them for the page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <emscripten/emscripten.h>

#include <txb/hog.hpp>
#include <txb/mission.hpp>
#include <txb/mission_words.hpp>
#include <txb/txb.hpp>

#include "edit_plan.hpp"
#include "hog_words.hpp"
#include "unpacked_names.hpp"

namespace {

// The names the page knows each enumerator by. A switch over each enum
// with no default, so that an enumerator added without a name here fails
// to build (-Wswitch, with -Werror); a number past the last has none.
const char* name_of(hog_status s) noexcept
{
    switch (s) {
    case hog_status::ok: return "ok";
    case hog_status::not_hog: return "not_hog";
    case hog_status::movie_library: return "movie_library";
    case hog_status::hog2: return "hog2";
    case hog_status::header_cut_short: return "header_cut_short";
    case hog_status::size_past_end: return "size_past_end";
    case hog_status::name_without_nul: return "name_without_nul";
    case hog_status::bad_name: return "bad_name";
    case hog_status::read_failed: return "read_failed";
    case hog_status::write_failed: return "write_failed";
    }
    return nullptr;
}

const char* name_of(hog_name_check c) noexcept
{
    switch (c) {
    case hog_name_check::ok: return "ok";
    case hog_name_check::empty: return "empty";
    case hog_name_check::too_long: return "too_long";
    case hog_name_check::bad_character: return "bad_character";
    }
    return nullptr;
}

const char* name_of(txb_form f) noexcept
{
    switch (f) {
    case txb_form::empty: return "empty";
    case txb_form::txb: return "txb";
    case txb_form::text: return "text";
    case txb_form::binary: return "binary";
    }
    return nullptr;
}

const char* name_of(txb_text_encoding e) noexcept
{
    switch (e) {
    case txb_text_encoding::latin1: return "latin-1";
    case txb_text_encoding::utf8: return "utf-8";
    case txb_text_encoding::utf8_bom: return "utf-8-bom";
    case txb_text_encoding::utf16le: return "utf-16le";
    case txb_text_encoding::utf16be: return "utf-16be";
    }
    return nullptr;
}

const char* name_of(txbhog::plan_kind k) noexcept
{
    const auto i = static_cast<std::size_t>(k);
    return i < std::size(txbhog::plan_kind_names) ? txbhog::plan_kind_names[i] : nullptr;
}

const char* name_of(txbhog::name_fault f) noexcept
{
    const auto i = static_cast<std::size_t>(f);
    return i < std::size(txbhog::name_fault_names) ? txbhog::name_fault_names[i] : nullptr;
}

const char* name_of(mission_finding_kind k) noexcept
{
    const auto i = static_cast<std::size_t>(k);
    return i < mission_finding_kinds ? mission_findings[i].name : nullptr;
}

// The name in the `i`th of the name fields laid one after another from
// `fields`: its bytes up to the NUL.
std::string_view field_name(const unsigned char* fields, std::size_t i) noexcept
{
    const auto* field = reinterpret_cast<const char*>(fields + hog_name_field_size * i);
    const void* nul = std::memchr(field, 0, hog_name_field_size);
    return {field, nul == nullptr
                       ? hog_name_field_size
                       : static_cast<std::size_t>(static_cast<const char*>(nul) - field)};
}

// How txb_page_what_holds packs a txb_holds into a number.
constexpr int form_mask = 3;
constexpr int by_content_bit = 4;
constexpr int encoding_shift = 3;
static_assert(static_cast<int>(txb_form::binary) <= form_mask);
static_assert(by_content_bit > form_mask && (1 << encoding_shift) > by_content_bit);

} // namespace

extern "C" {

// The name of enumerator `value` of enum `which`: 0 hog_status, 1
// hog_name_check, 2 txb_form, 3 txb_text_encoding, 4 mission_finding_kind;
// null past the last, so
// that web/enums.js reads each list whole.
EMSCRIPTEN_KEEPALIVE const char* txb_page_enum_name(int which, int value) noexcept
{
    switch (which) {
    case 0: return name_of(static_cast<hog_status>(value));
    case 1: return name_of(static_cast<hog_name_check>(value));
    case 2: return name_of(static_cast<txb_form>(value));
    case 3: return name_of(static_cast<txb_text_encoding>(value));
    case 4: return name_of(static_cast<mission_finding_kind>(value));
    case 5: return name_of(static_cast<txbhog::plan_kind>(value));
    case 6: return name_of(static_cast<txbhog::name_fault>(value));
    default: return nullptr;
    }
}

// What the functions below return for "no such size" (out of memory, say).
EMSCRIPTEN_KEEPALIVE std::size_t txb_page_npos() noexcept
{
    return txb_npos;
}

// The packing of txb_page_what_holds: 0 the mask of the form, 1 the bit of
// by_content, 2 the shift of the encoding.
EMSCRIPTEN_KEEPALIVE int txb_page_holds_packing(int part) noexcept
{
    return part == 0 ? form_mask : part == 1 ? by_content_bit : encoding_shift;
}

EMSCRIPTEN_KEEPALIVE std::size_t txb_page_to_text_capacity(std::size_t txb_size) noexcept
{
    return txb_to_text_capacity(txb_size);
}

EMSCRIPTEN_KEEPALIVE std::size_t txb_page_to_txb_capacity(std::size_t text_size) noexcept
{
    return text_to_txb_capacity(text_size);
}

// Each returns the bytes written to `out`, or txb_npos when `capacity` is
// below the bound.
EMSCRIPTEN_KEEPALIVE std::size_t txb_page_to_text(const unsigned char* in, std::size_t size,
                                                  unsigned char* out, std::size_t capacity) noexcept
{
    return txb_to_text({in, size}, {out, capacity});
}

EMSCRIPTEN_KEEPALIVE std::size_t txb_page_to_txb(const unsigned char* in, std::size_t size,
                                                 unsigned char* out, std::size_t capacity) noexcept
{
    return text_to_txb({in, size}, {out, capacity});
}

// ---- HOG archives ---------------------------------------------------------

// The number of bytes of a name field, and the most entries the original
// game loads.
EMSCRIPTEN_KEEPALIVE std::size_t hog_page_name_field_size() noexcept
{
    return hog_name_field_size;
}

EMSCRIPTEN_KEEPALIVE std::size_t hog_page_entry_limit() noexcept
{
    return hog_game_entry_limit;
}

// 1 when `bytes`, `size` long, start as a HOG archive does.
EMSCRIPTEN_KEEPALIVE int hog_page_is_archive(const unsigned char* bytes, std::size_t size) noexcept
{
    return hog_begin(hog_memory({bytes, size})).status == hog_status::ok ? 1 : 0;
}

namespace {
// hog_page_index's words: its head (status, where it stopped, the size
// read there), then each entry's (header offset, data offset, size).
constexpr std::size_t index_head_words = 3;
constexpr std::size_t index_entry_words = 3;
} // namespace

// The layouts the page reads: 0 the head of hog_page_index's words, 1 the
// words of each entry there, 2 the words of each of hog_page_write's items.
EMSCRIPTEN_KEEPALIVE std::uint32_t hog_page_layout(int which) noexcept
{
    switch (which) {
    case 0: return index_head_words;
    case 1: return index_entry_words;
    case 2: return 3; // page_item: name field, data, size, a word each
    default: return 0;
    }
}

// Reads the index of the archive `bytes`, `size` long. Returns how many
// entries it holds before it stops; with `out` and `fields` (null to learn
// the count alone), writes for at most `capacity` entries:
//   out:    the walk's status (hog_status as a number), where it stopped,
//           the size read in the header it stopped on, then for each entry
//           the offset of its header, of its data, and its size;
//   fields: the name field of the header it stopped on, then each entry's.
EMSCRIPTEN_KEEPALIVE std::size_t hog_page_index(const unsigned char* bytes, std::size_t size,
                                                std::uint32_t* out, unsigned char* fields,
                                                std::size_t capacity) noexcept
{
    hog_walk walk = hog_begin(hog_memory({bytes, size}));
    std::size_t count = 0;
    hog_entry e;
    const bool writing = out != nullptr && fields != nullptr;
    while (hog_next(walk, e)) {
        if (writing && count < capacity) {
            std::uint32_t* w = out + index_head_words + index_entry_words * count;
            w[0] = static_cast<std::uint32_t>(e.offset);
            w[1] = static_cast<std::uint32_t>(e.data_offset());
            w[2] = e.size;
            std::memcpy(fields + hog_name_field_size * (count + 1), e.name_field,
                        hog_name_field_size);
        }
        ++count;
    }
    if (writing) {
        out[0] = static_cast<std::uint32_t>(walk.status);
        out[1] = static_cast<std::uint32_t>(walk.next);
        out[2] = e.size;
        std::memcpy(fields, e.name_field, hog_name_field_size);
    }
    return count;
}

// How many of `count` name fields (laid one after another) share each
// one's name, into `counts`; 0 without memory.
EMSCRIPTEN_KEEPALIVE int hog_page_name_counts(const unsigned char* fields, std::size_t count,
                                              std::uint32_t* counts) noexcept
{
    auto* names =
        static_cast<std::string_view*>(std::malloc((count + 1) * sizeof(std::string_view)));
    auto* wide = static_cast<std::size_t*>(std::malloc((count + 1) * sizeof(std::size_t)));
    bool ok = names != nullptr && wide != nullptr;
    for (std::size_t i = 0; ok && i < count; ++i) {
        names[i] = field_name(fields, i);
    }
    ok = ok && hog_count_names({names, count}, wide);
    for (std::size_t i = 0; ok && i < count; ++i) {
        counts[i] = static_cast<std::uint32_t>(wide[i]);
    }
    std::free(wide);
    std::free(names);
    return ok ? 1 : 0;
}

// What `size` bytes, the first of a file (all of it when `whole`), hold:
// txb_form as a number, plus 4 when the content overrules the name, plus
// txb_text_encoding shifted by 3 (txb_page_holds_packing says so to JS). `named_txb`: the name ends
// in .txb or .ctb.
EMSCRIPTEN_KEEPALIVE int txb_page_what_holds(const unsigned char* bytes, std::size_t size,
                                             int whole, int named_txb) noexcept
{
    const txb_holds h = txb_what_holds({bytes, size}, whole != 0, named_txb != 0);
    return static_cast<int>(h.form) + (h.by_content ? by_content_bit : 0) +
           (static_cast<int>(h.encoding) << encoding_shift);
}

EMSCRIPTEN_KEEPALIVE std::size_t txb_page_holds_sample() noexcept
{
    return txb_holds_sample;
}

// The encoding a text file's `size` bytes are read in (txb_text_encoding as
// a number), by the rule the programs read a text by.
EMSCRIPTEN_KEEPALIVE int txb_page_text_encoding(const unsigned char* bytes,
                                                std::size_t size) noexcept
{
    txb_text_scan scan;
    txb_scan_text(scan, {bytes, size});
    return static_cast<int>(txb_text_encoding_of(scan));
}

// The bytes that text stands for by that rule, read in `encoding`, into
// `out` (`size` bytes of room): how many, or txb_npos where the text holds
// a character that no byte can hold.
EMSCRIPTEN_KEEPALIVE std::size_t txb_page_read_text(const unsigned char* bytes, std::size_t size,
                                                    int encoding, unsigned char* out) noexcept
{
    txb_text_reader r = txb_begin_text(static_cast<txb_text_encoding>(encoding));
    const std::size_t n = txb_read_text(r, {bytes, size}, {out, size});
    txb_end_text(r);
    return r.kinds != 0 ? txb_npos : n;
}

// Whether a name can be given to a new entry (hog_name_check as a number),
// and whether it is a DOS 8.3 name; `name` is `length` bytes.
EMSCRIPTEN_KEEPALIVE int hog_page_check_name(const char* name, std::size_t length) noexcept
{
    return static_cast<int>(hog_check_name({name, length}));
}

EMSCRIPTEN_KEEPALIVE int hog_page_is_dos_name(const char* name, std::size_t length) noexcept
{
    return hog_is_dos_name({name, length}) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int hog_page_same_name(const char* a, std::size_t a_length, const char* b,
                                            std::size_t b_length) noexcept
{
    return hog_same_name({a, a_length}, {b, b_length}) ? 1 : 0;
}

// The 13-byte name field of a new entry called `name` (at most 12 bytes).
EMSCRIPTEN_KEEPALIVE void hog_page_name_field(const char* name, std::size_t length,
                                              unsigned char* field) noexcept
{
    unsigned char made[hog_name_field_size];
    hog_make_name_field({name, length}, made);
    for (std::size_t i = 0; i < hog_name_field_size; ++i) {
        field[i] = made[i];
    }
}

// One entry to write, as the page lays it out in the module's memory: its
// 13-byte name field, and its data.
struct page_item {
    const unsigned char* name_field;
    const unsigned char* data;
    std::uint32_t size;
};
static_assert(sizeof(page_item) == 3 * sizeof(std::uint32_t) || sizeof(void*) != 4,
              "hog_page_layout(2) words an item");

namespace {

struct page_buffer {
    unsigned char* at;
    std::size_t left;
};

bool into_buffer(void* context, const unsigned char* bytes, std::size_t count) noexcept
{
    auto& b = *static_cast<page_buffer*>(context);
    if (count > b.left) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        b.at[i] = bytes[i];
    }
    b.at += count;
    b.left -= count;
    return true;
}

} // namespace

// Writes the archive that `count` items make into `out` and returns its
// size; when `capacity` is below that size, writes nothing (call with a
// capacity of 0 to learn it). txb_npos when memory runs out.
EMSCRIPTEN_KEEPALIVE std::size_t hog_page_write(const page_item* items, std::size_t count,
                                                unsigned char* out, std::size_t capacity) noexcept
{
    auto* readers = static_cast<hog_reader*>(std::malloc((count + 1) * sizeof(hog_reader)));
    auto* list = static_cast<hog_item*>(std::malloc((count + 1) * sizeof(hog_item)));
    std::size_t result = txb_npos;
    if (readers != nullptr && list != nullptr) {
        for (std::size_t i = 0; i < count; ++i) {
            readers[i] = hog_memory({items[i].data, items[i].size});
            list[i] = hog_item{};
            for (std::size_t j = 0; j < hog_name_field_size; ++j) {
                list[i].name_field[j] = items[i].name_field[j];
            }
            list[i].from = &readers[i];
            list[i].size = items[i].size;
        }
        const std::span<const hog_item> span(list, count);
        result = static_cast<std::size_t>(hog_archive_size(span));
        page_buffer b{out, capacity};
        if (capacity >= result && hog_write(span, {into_buffer, &b}) != hog_status::ok) {
            result = txb_npos;
        }
    }
    std::free(list);
    std::free(readers);
    return result;
}

// ---- Mission files ---------------------------------------------------------

// The game a mission file called `name` (`length` bytes) is for, as a
// number (mission_game), or -1 where its name is no mission file's.
EMSCRIPTEN_KEEPALIVE int txb_page_mission_game(const char* name, std::size_t length) noexcept
{
    mission_game game = mission_game::descent1;
    return mission_game_of({name, length}, game) ? static_cast<int>(game) : -1;
}

// Where the `hog =` line of the mission file `text` (`size` bytes) names
// its archive, into `out`: the offset of the name and its length (0 where
// it names none).
EMSCRIPTEN_KEEPALIVE void txb_page_mission_archive(const unsigned char* text, std::size_t size,
                                                   std::uint32_t* out) noexcept
{
    const mission_archive a = mission_archive_of({text, size});
    out[0] = a.name.empty() ? 0
                            : static_cast<std::uint32_t>(
                                  reinterpret_cast<const unsigned char*>(a.name.data()) - text);
    out[1] = static_cast<std::uint32_t>(a.name.size());
}

// 1 where a finding of kind `kind` keeps the mission from loading as meant.
EMSCRIPTEN_KEEPALIVE int txb_page_mission_is_problem(int kind) noexcept
{
    const auto i = static_cast<std::size_t>(kind);
    return i < mission_finding_kinds && mission_findings[i].problem ? 1 : 0;
}

namespace {

// Where the archive's name goes in a finding's words: the page puts it in.
constexpr char archive_mark[] = "";
constexpr std::size_t finding_words = 7;
constexpr std::uint32_t none = 0xFFFFFFFFU;

// The findings being gathered: counted and measured first (`words` null),
// then written.
struct findings {
    mission_game game = mission_game::descent1;
    std::uint32_t* words = nullptr;
    unsigned char* bytes = nullptr;
    std::size_t count = 0;
    std::size_t size = 0;
    std::size_t archive_at = none;
};

void add_bytes(findings& o, std::string_view piece) noexcept
{
    if (o.bytes != nullptr && !piece.empty()) {
        std::memcpy(o.bytes + o.size, piece.data(), piece.size());
    }
    o.size += piece.size();
}

void add_piece(void* context, std::string_view piece) noexcept
{
    auto& o = *static_cast<findings*>(context);
    if (piece.data() == archive_mark) {
        o.archive_at = o.size;
    } else {
        add_bytes(o, piece);
    }
}

void add_finding(void* context, const mission_finding& f) noexcept
{
    auto& o = *static_cast<findings*>(context);
    const std::size_t subject_at = o.size;
    add_bytes(o, f.subject);
    const std::size_t words_at = o.size;
    o.archive_at = none;
    mission_words(f, o.game, {archive_mark, 0}, add_piece, &o);
    if (o.words != nullptr) {
        std::uint32_t* w = o.words + 2 + finding_words * o.count;
        w[0] = static_cast<std::uint32_t>(f.kind);
        w[1] = static_cast<std::uint32_t>(f.line);
        w[2] = static_cast<std::uint32_t>(subject_at);
        w[3] = static_cast<std::uint32_t>(words_at - subject_at);
        w[4] = static_cast<std::uint32_t>(words_at);
        w[5] = static_cast<std::uint32_t>(o.size - words_at);
        w[6] = o.archive_at == none ? none : static_cast<std::uint32_t>(o.archive_at - words_at);
    }
    ++o.count;
}

} // namespace

// How txb_page_mission_check's arguments and answer are laid out: 0 the
// bytes of each entry's head in `heads`, 1 the words of each finding's row,
// 2 the word for "nowhere".
EMSCRIPTEN_KEEPALIVE std::uint32_t txb_page_mission_layout(int which) noexcept
{
    switch (which) {
    case 0: return static_cast<std::uint32_t>(mission_level_head);
    case 1: return static_cast<std::uint32_t>(finding_words);
    case 2: return none;
    default: return 0;
    }
}

// Checks the mission file `text` (`size` bytes) for the game `game`
// against the `count` entries whose name fields lie one after another in
// `fields`, their first bytes in `heads` (txb_page_mission_layout(0) an
// entry, the rest of a shorter one's zeros) and their sizes in `sizes`.
// Returns a block from malloc, which the caller frees, or null without
// memory: the number of findings, the number of bytes after the table,
// then for each finding its kind, line, subject (offset and length), words
// (offset and length) and where in the words the archive's name goes
// (0xFFFFFFFF for nowhere), then the bytes those offsets are in.
EMSCRIPTEN_KEEPALIVE std::uint32_t*
txb_page_mission_check(const unsigned char* text, std::size_t size, int game,
                       const unsigned char* fields, const unsigned char* heads,
                       const std::uint32_t* sizes, std::size_t count) noexcept
{
    auto* names = static_cast<mission_entry*>(std::malloc((count + 1) * sizeof(mission_entry)));
    if (names == nullptr) {
        return nullptr;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t head = sizes[i] < mission_level_head ? sizes[i] : mission_level_head;
        names[i] = {field_name(fields, i), {heads + i * mission_level_head, head}, sizes[i]};
    }
    findings o;
    o.game = static_cast<mission_game>(game);
    const std::span<const unsigned char> bytes(text, size);
    const std::span<const mission_entry> entries(names, count);
    mission_check(bytes, o.game, entries, add_finding, &o);
    const std::size_t table = (2 + finding_words * o.count) * sizeof(std::uint32_t);
    auto* block = static_cast<std::uint32_t*>(std::malloc(table + o.size + 1));
    if (block != nullptr) {
        block[0] = static_cast<std::uint32_t>(o.count);
        block[1] = static_cast<std::uint32_t>(o.size);
        o.words = block;
        o.bytes = reinterpret_cast<unsigned char*>(block) + table;
        o.count = 0;
        o.size = 0;
        mission_check(bytes, o.game, entries, add_finding, &o);
    }
    std::free(names);
    return block;
}

// ---- Taking an archive apart -------------------------------------------------

// The files `txbhog unpack` writes for the `count` entries whose name
// fields lie one after another in `fields`, and what each holds in `forms`
// (a txb_form a byte, as txb_what_holds reads it, not told by its name). Returns a block from
// malloc, which the caller frees, or null without memory: the number of entries and the size of the
// list, then each entry's file name (UTF-8, NUL-padded to txb_page_unpacked_name_room() bytes),
// then the list's bytes.
EMSCRIPTEN_KEEPALIVE std::uint32_t* txb_page_unpacked(const unsigned char* fields,
                                                      const unsigned char* forms,
                                                      std::size_t count) noexcept
{
    using txbhog::entry_file_room;
    const std::size_t heading = std::strlen(txbhog::list_heading);
    const std::size_t room = 8 + count * entry_file_room + heading + count * txbhog::list_line_room;
    auto* block = static_cast<std::uint32_t*>(std::malloc(room));
    if (block == nullptr) {
        return nullptr;
    }
    auto* names = reinterpret_cast<char*>(block) + 8;
    char* list = names + count * entry_file_room;
    std::memcpy(list, txbhog::list_heading, heading);
    std::size_t size = heading;
    for (std::size_t i = 0; i < count; ++i) {
        bool twice = false;
        for (std::size_t k = 0; k < i && !twice; ++k) {
            twice = hog_same_name(field_name(fields, k), field_name(fields, i));
        }
        unsigned char field[hog_name_field_size];
        std::memcpy(field, fields + hog_name_field_size * i, sizeof field);
        txbhog::unpacked u = txbhog::unpacked_file(i + 1, field_name(fields, i), field, twice);
        u.plain_text =
            txbhog::plain_text_in_txb(field_name(fields, i), static_cast<txb_form>(forms[i]));
        std::memcpy(names + i * entry_file_room, u.file, entry_file_room);
        char line[txbhog::list_line_room];
        const std::size_t n = txbhog::list_line_of(u, field, line);
        std::memcpy(list + size, line, n);
        size += n;
    }
    block[0] = static_cast<std::uint32_t>(count);
    block[1] = static_cast<std::uint32_t>(size);
    return block;
}

EMSCRIPTEN_KEEPALIVE std::size_t txb_page_unpacked_name_room() noexcept
{
    return txbhog::entry_file_room;
}

// What txbhog says of a name that is not DOS 8.3, after the name.
EMSCRIPTEN_KEEPALIVE const char* txb_page_not_dos_words() noexcept
{
    return txbhog::not_dos_name_words;
}

// What the damage `status` (a hog_status) is, its header's size `size`
// where the damage is of it, as txbhog says it; "" for no damage. The
// words stay until the next call.
EMSCRIPTEN_KEEPALIVE const char* txb_page_damage_words(int status, std::uint32_t size) noexcept
{
    static char words[txbhog::damage_words_room];
    (void)txbhog::damage_words(static_cast<hog_status>(status), size, words);
    return words;
}

// How the names of the files written apart start (txbhog-entry-).
EMSCRIPTEN_KEEPALIVE const char* txb_page_apart_start() noexcept
{
    return txbhog::safe_name_start;
}

// The name of the list among the files.
EMSCRIPTEN_KEEPALIVE const char* txb_page_list_file_name() noexcept
{
    return txbhog::list_file_name;
}

// ---- Putting files in ------------------------------------------------------

namespace {
constexpr std::size_t plan_head_words = 4;
constexpr std::size_t plan_field_word = 5; // the row's word where its name field starts
constexpr std::size_t plan_row_words = plan_field_word + (hog_name_field_size + 3) / 4;

void lay_out_row(const txbhog::plan_row& r, std::uint32_t* w) noexcept
{
    w[0] = static_cast<std::uint32_t>(r.kind);
    w[1] = static_cast<std::uint32_t>(r.verdict.fault);
    w[2] = static_cast<unsigned char>(r.verdict.character);
    w[3] = static_cast<std::uint32_t>(r.entry);
    w[4] = r.not_dos ? 1 : 0;
    std::memcpy(w + plan_field_word, r.field, hog_name_field_size);
}
} // namespace

// How txb_page_plan_put lays out its answer: 0 the words before the rows,
// 1 the words of each row, 2 the word of a row where its name field starts.
EMSCRIPTEN_KEEPALIVE std::uint32_t txb_page_plan_layout(int which) noexcept
{
    return static_cast<std::uint32_t>(which == 0   ? plan_head_words
                                      : which == 1 ? plan_row_words
                                                   : plan_field_word);
}

// Plans putting `files` files into the archive of the `count` entries whose
// name fields lie one after another in `fields`: the files' typed names,
// UTF-8, each ended by a NUL, in `names`, and what each holds in `forms` (a
// txb_form a byte). Returns a block from malloc, which the caller frees, or
// null without memory: the entries after, past the limit (1 or 0), refused
// (1 or 0), the number of rows; then each row's kind, name fault, the
// character that breaks the rule, entry, not-8.3 (1 or 0), and the new name
// field (in the row's last words, NUL-padded).
EMSCRIPTEN_KEEPALIVE std::uint32_t* txb_page_plan_put(const unsigned char* fields,
                                                      std::size_t count, const char* names,
                                                      const unsigned char* forms,
                                                      std::size_t files) noexcept
{
    auto* entries = static_cast<hog_entry*>(std::calloc(count + 1, sizeof(hog_entry)));
    auto* wanted =
        static_cast<txbhog::plan_file*>(std::calloc(files + 1, sizeof(txbhog::plan_file)));
    auto* rows = static_cast<txbhog::plan_row*>(std::calloc(files + 1, sizeof(txbhog::plan_row)));
    auto* block = static_cast<std::uint32_t*>(
        std::calloc(plan_head_words + files * plan_row_words + 1, sizeof(std::uint32_t)));
    if (entries == nullptr || wanted == nullptr || rows == nullptr || block == nullptr) {
        std::free(entries);
        std::free(wanted);
        std::free(rows);
        std::free(block);
        return nullptr;
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(entries[i].name_field, fields + hog_name_field_size * i, hog_name_field_size);
    }
    const char* at = names;
    for (std::size_t i = 0; i < files; ++i) {
        const std::size_t n = std::strlen(at);
        wanted[i] = {{at, n}, static_cast<txb_form>(forms[i])};
        at += n + 1;
    }
    const txbhog::plan_summary plan = txbhog::plan_put({entries, count}, {wanted, files}, rows);
    block[0] = static_cast<std::uint32_t>(plan.entries_after);
    block[1] = plan.past_limit ? 1 : 0;
    block[2] = plan.refused ? 1 : 0;
    block[3] = static_cast<std::uint32_t>(files);
    for (std::size_t i = 0; i < files; ++i) {
        lay_out_row(rows[i], block + plan_head_words + i * plan_row_words);
    }
    std::free(entries);
    std::free(wanted);
    std::free(rows);
    return block;
}

// Plans renaming entry `at` of the `count` entries whose name fields lie
// in `fields` to `typed` (UTF-8, NUL-ended), as txbhog rename does: one row
// laid out as txb_page_plan_put lays out each, of kind refused_name,
// refused_twice (`entry` the other entry of that name) or replace. The row
// stays until the next call; null without memory.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* txb_page_plan_rename(const unsigned char* fields,
                                                               std::size_t count, std::size_t at,
                                                               const char* typed) noexcept
{
    static std::uint32_t row[plan_row_words];
    auto* entries = static_cast<hog_entry*>(std::calloc(count + 1, sizeof(hog_entry)));
    if (entries == nullptr) {
        return nullptr;
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(entries[i].name_field, fields + hog_name_field_size * i, hog_name_field_size);
    }
    const txbhog::rename_plan plan = txbhog::plan_rename({entries, count}, at, typed);
    std::free(entries);
    txbhog::plan_row r;
    r.verdict = plan.verdict;
    r.kind = plan.verdict.fault != txbhog::name_fault::none ? txbhog::plan_kind::refused_name
             : plan.clash != count                          ? txbhog::plan_kind::refused_twice
                                                            : txbhog::plan_kind::replace;
    r.entry = r.kind == txbhog::plan_kind::refused_twice ? plan.clash : at;
    r.not_dos = plan.not_dos;
    std::memcpy(r.field, plan.field, hog_name_field_size);
    lay_out_row(r, row);
    return row;
}

// Whether the entry of name field `field` refuses data that holds `form`
// (a txb_form) as it is: plain text for a .txb or .ctb entry, which the
// game would show scrambled. 1 or 0.
EMSCRIPTEN_KEEPALIVE int txb_page_refuses_text(const unsigned char* field, int form) noexcept
{
    hog_entry e;
    std::memcpy(e.name_field, field, hog_name_field_size);
    return txbhog::plain_text_in_txb(e.name(), static_cast<txb_form>(form)) ? 1 : 0;
}

// The rule the name fault `fault` (a name_fault) breaks, as txbhog says it
// after "it", of the character `character`. The words stay until the next
// call.
EMSCRIPTEN_KEEPALIVE const char* txb_page_name_fault_words(int fault, int character) noexcept
{
    static char words[txbhog::name_fault_words_room];
    (void)txbhog::name_fault_words(static_cast<txbhog::name_fault>(fault),
                                   static_cast<char>(character), words);
    return words;
}

} // extern "C"
