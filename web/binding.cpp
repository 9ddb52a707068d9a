// The page's way into the libraries: the two block conversions and their
// capacity bounds, and the hog module's index, names and writer, as plain C
// functions on byte buffers in the module's memory. web/codec.js and
// web/archive.js wrap them for the page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <emscripten/emscripten.h>

#include <txb/hog.hpp>
#include <txb/txb.hpp>

extern "C" {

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

// Reads the index of the archive `bytes`, `size` long, into `out`: the walk's
// status (hog_status as a number), where it stopped, the size read in the
// header it stopped on, then each entry's header offset and size, for at most
// `capacity` entries. Returns how many entries the archive holds before it
// stops; call with a capacity of 0 to learn it.
EMSCRIPTEN_KEEPALIVE std::size_t hog_page_index(const unsigned char* bytes, std::size_t size,
                                                std::uint32_t* out, std::size_t capacity) noexcept
{
    hog_walk walk = hog_begin(hog_memory({bytes, size}));
    std::size_t count = 0;
    hog_entry e;
    while (hog_next(walk, e)) {
        if (count < capacity) {
            out[3 + 2 * count] = static_cast<std::uint32_t>(e.offset);
            out[4 + 2 * count] = e.size;
        }
        ++count;
    }
    out[0] = static_cast<std::uint32_t>(walk.status);
    out[1] = static_cast<std::uint32_t>(walk.next);
    out[2] = e.size;
    return count;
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

} // extern "C"
