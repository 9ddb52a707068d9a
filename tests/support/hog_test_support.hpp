// What the hog module's tests and its fuzz target share: archives made byte
// by byte from the format's description, apart from the module, and short
// ways to run its walk and its writer.
#ifndef HOG_TEST_SUPPORT_HPP
#define HOG_TEST_SUPPORT_HPP

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <txb/hog.hpp>

namespace hog_test {

using bytes = std::vector<unsigned char>;
using name_field = std::array<unsigned char, 13>;

// A name field: the name, then NUL bytes.
inline name_field field(std::string_view name)
{
    name_field f{};
    for (std::size_t i = 0; i < name.size() && i < f.size(); ++i) {
        f[i] = static_cast<unsigned char>(name[i]);
    }
    return f;
}

// An entry header: the name field, then the size, least significant byte
// first.
inline bytes header(const name_field& f, std::uint32_t size)
{
    bytes h(f.begin(), f.end());
    for (int i = 0; i < 4; ++i) {
        h.push_back(static_cast<unsigned char>(size >> (8 * i)));
    }
    return h;
}

inline bytes archive_of_fields(const std::vector<std::pair<name_field, std::string>>& entries)
{
    bytes a = {'D', 'H', 'F'};
    for (const auto& [f, data] : entries) {
        const bytes h = header(f, static_cast<std::uint32_t>(data.size()));
        a.insert(a.end(), h.begin(), h.end());
        a.insert(a.end(), data.begin(), data.end());
    }
    return a;
}

inline bytes archive_of(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::vector<std::pair<name_field, std::string>> fields;
    fields.reserve(entries.size());
    for (const auto& [name, data] : entries) {
        fields.emplace_back(field(name), data);
    }
    return archive_of_fields(fields);
}

// The whole walk through an archive.
struct index {
    std::vector<hog_entry> entries;
    hog_status status = hog_status::ok;
    std::uint64_t stopped_at = 0; // where the walk stopped
    hog_entry damaged;            // what it read of the header it stopped on
};

inline index index_of(const hog_reader& reader)
{
    index r;
    hog_walk walk = hog_begin(reader);
    hog_entry e;
    while (hog_next(walk, e)) {
        r.entries.push_back(e);
    }
    r.damaged = e;
    r.status = walk.status;
    r.stopped_at = walk.next;
    return r;
}

inline index index_of(const bytes& archive)
{
    return index_of(hog_memory({archive.data(), archive.size()}));
}

// A writer into memory that fails at its write number `fail_at` (never
// when negative).
struct memory_writer {
    bytes out;
    int fail_at = -1;
    static bool write(void* self, const unsigned char* b, std::size_t n) noexcept
    {
        auto& w = *static_cast<memory_writer*>(self);
        if (w.fail_at-- == 0) {
            return false;
        }
        w.out.insert(w.out.end(), b, b + n);
        return true;
    }
};

inline hog_status write_status(const std::vector<hog_item>& items, int fail_at = -1,
                               bytes* out = nullptr)
{
    memory_writer w;
    w.fail_at = fail_at;
    const hog_status s = hog_write(items, {memory_writer::write, &w});
    if (out != nullptr) {
        *out = std::move(w.out);
    }
    return s;
}

inline bytes write(const std::vector<hog_item>& items)
{
    bytes out;
    return write_status(items, -1, &out) == hog_status::ok ? out : bytes{'?'};
}

// The archive written again from its own index.
inline bytes rewrite(const bytes& archive)
{
    const hog_reader reader = hog_memory({archive.data(), archive.size()});
    std::vector<hog_item> items;
    for (const hog_entry& e : index_of(reader).entries) {
        items.push_back(hog_keep(e, reader));
    }
    return write(items);
}

} // namespace hog_test

#endif // HOG_TEST_SUPPORT_HPP
