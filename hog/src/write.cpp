// Writing an archive: the signature, then each item's header and data,
// copied from its reader through one buffer.
#include <cstdlib>
#include <cstring>

#include <txb/hog.hpp>

#include "read.hpp"

namespace {

// 1 MiB, taken from the heap.
constexpr std::size_t copy_size = std::size_t{1} << 20;
// 4 KiB, small enough for the stack, for when the heap has none to give.
constexpr std::size_t small_copy_size = std::size_t{4} << 10;

// The writer's function is not called for zero bytes, so an item without data costs no call.
bool put(const hog_writer& out, const unsigned char* bytes, std::size_t count) noexcept
{
    return count == 0 || out.write(out.context, bytes, count);
}

// Stops at the first failure; what was written until then stays with the writer.
hog_status write_all(std::span<const hog_item> items, const hog_writer& out,
                     std::span<unsigned char> buffer) noexcept
{
    if (!put(out, hog_signature, hog_signature_size)) {
        return hog_status::write_failed;
    }
    for (const hog_item& item : items) {
        unsigned char header[hog_header_size];
        std::memcpy(header, item.name_field, hog_name_field_size);
        // Lowest byte first, as hog_next reads it: 10000 is written as 10 27 00 00.
        for (unsigned i = 0; i < 4; ++i) {
            header[hog_name_field_size + i] = static_cast<unsigned char>(item.size >> (8U * i));
        }
        if (!put(out, header, sizeof header)) {
            return hog_status::write_failed;
        }
        const hog_reader& from = *item.from;
        // Needed here because data in memory goes out below without hog_detail::read and its own
        // check. Subtracting instead of adding keeps a huge offset from wrapping round.
        if (item.offset > from.size || item.size > from.size - item.offset) {
            return hog_status::read_failed;
        }
        // Data already in memory goes out in one piece, without the buffer.
        if (from.read == nullptr) {
            if (!put(out, from.bytes + static_cast<std::size_t>(item.offset), item.size)) {
                return hog_status::write_failed;
            }
            continue;
        }
        // With the 1 MiB buffer, an item of 2.5 MiB takes three rounds, the last of half a MiB.
        for (std::uint64_t done = 0; done < item.size;) {
            const std::uint64_t left = item.size - done;
            const std::size_t n =
                left < buffer.size() ? static_cast<std::size_t>(left) : buffer.size();
            if (!hog_detail::read(from, item.offset + done, buffer.data(), n)) {
                return hog_status::read_failed;
            }
            if (!put(out, buffer.data(), n)) {
                return hog_status::write_failed;
            }
            done += n;
        }
    }
    return hog_status::ok;
}

} // namespace

// Keeps the address of `from`, not a copy, so the reader must stay alive and in place until
// hog_write is done with the item.
hog_item hog_keep(const hog_entry& e, const hog_reader& from) noexcept
{
    hog_item item;
    std::memcpy(item.name_field, e.name_field, hog_name_field_size);
    item.from = &from;
    item.offset = e.data_offset();
    item.size = e.size;
    return item;
}

// Adds up what write_all puts out when it succeeds.
std::uint64_t hog_archive_size(std::span<const hog_item> items) noexcept
{
    std::uint64_t size = hog_signature_size;
    for (const hog_item& item : items) {
        size += hog_header_size + item.size;
    }
    return size;
}

// Too little memory only makes the copying slower: the small buffer gives the same bytes in more
// calls.
hog_status hog_write(std::span<const hog_item> items, const hog_writer& out) noexcept
{
    void* const heap = std::malloc(copy_size);
    if (heap == nullptr) {
        unsigned char small[small_copy_size];
        return write_all(items, out, small);
    }
    const hog_status s = write_all(items, out, {static_cast<unsigned char*>(heap), copy_size});
    std::free(heap);
    return s;
}
