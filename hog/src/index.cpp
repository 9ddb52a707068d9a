// Reading an archive's index: the signature, then one entry header after
// another, each checked before the walk moves past it.
#include <cstring>

#include <txb/hog.hpp>

#include "read.hpp"

namespace {

// The signatures of the archives of other kinds that a user may offer.
constexpr unsigned char movie_library_signature[] = {'D', 'M', 'V', 'L'};
constexpr unsigned char hog2_signature[] = {'H', 'O', 'G', '2'};

// The length is compared first, so memcmp never reads beyond the bytes that were filled in; a
// 2-byte file matches no signature.
template <std::size_t N>
bool starts_with(const unsigned char* bytes, std::size_t have, const unsigned char (&sig)[N])
{
    return have >= N && std::memcmp(bytes, sig, N) == 0;
}

} // namespace

hog_walk hog_begin(const hog_reader& reader) noexcept
{
    // An archive of just "DHF" has `next` equal to its size, 3, so the first hog_next ends the
    // walk with status ok.
    hog_walk walk{reader, hog_signature_size, hog_status::ok};
    unsigned char head[4] = {};
    // hog_detail::read refuses a range past the end, so a file under 4 bytes is asked for no more
    // than it has. An empty file thus ends as not_hog, not read_failed.
    const std::size_t have =
        reader.size < sizeof head ? static_cast<std::size_t>(reader.size) : sizeof head;
    if (!hog_detail::read(reader, 0, head, have)) {
        walk.status = hog_status::read_failed;
        walk.next = 0;
    } else if (!starts_with(head, have, hog_signature)) {
        walk.status = starts_with(head, have, movie_library_signature) ? hog_status::movie_library
                      : starts_with(head, have, hog2_signature)        ? hog_status::hog2
                                                                       : hog_status::not_hog;
        walk.next = 0;
    }
    return walk;
}

bool hog_next(hog_walk& walk, hog_entry& e) noexcept
{
    e = {};
    e.offset = walk.next;
    // A stopped walk stays stopped: later calls return here with `status` and `next` unchanged.
    if (walk.status != hog_status::ok || walk.next == walk.reader.size) {
        return false;
    }
    const std::uint64_t left = walk.reader.size - walk.next;
    unsigned char header[hog_header_size] = {};
    const std::size_t have =
        left < hog_header_size ? static_cast<std::size_t>(left) : hog_header_size;
    if (!hog_detail::read(walk.reader, walk.next, header, have)) {
        walk.status = hog_status::read_failed;
        return false;
    }
    std::memcpy(e.name_field, header, have < hog_name_field_size ? have : hog_name_field_size);
    if (have < hog_header_size) {
        walk.status = hog_status::header_cut_short;
        return false;
    }
    // Widened before shifting, as a top byte of 0x80 or more would not fit a signed int. Bytes 10
    // 02 00 00 give 0x210, or 528.
    e.size = static_cast<std::uint32_t>(header[13]) | static_cast<std::uint32_t>(header[14]) << 8U |
             static_cast<std::uint32_t>(header[15]) << 16U |
             static_cast<std::uint32_t>(header[16]) << 24U;
    const void* nul = std::memchr(e.name_field, 0, hog_name_field_size);
    if (nul == nullptr) {
        walk.status = hog_status::name_without_nul;
        return false;
    }
    if (hog_stored_name_fault(e.name()) != e.name().size()) {
        walk.status = hog_status::bad_name;
        return false;
    }
    // Subtracting cannot wrap, since a whole header was read. With 30 bytes left, a size of 13
    // fits and 14 does not.
    if (e.size > left - hog_header_size) {
        walk.status = hog_status::size_past_end;
        return false;
    }
    // Moved once every check has passed, so after damage `next` still points at the faulty header.
    walk.next = e.end();
    return true;
}
