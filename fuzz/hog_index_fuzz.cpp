// Reading any input as a HOG archive: no crash; every entry accepted lies
// wholly inside the input, each after the one before; and writing the
// entries accepted gives back the input up to where the walk stopped, the
// whole input when it stopped at the end.
#include <txb/hog.hpp>

#include "fuzz_support.hpp"
#include "fuzz_target.hpp"
#include "hog_test_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    txb_fuzz::current_input = {data, size};
    const hog_reader reader = hog_memory({data, size});
    const hog_test::index index = hog_test::index_of(reader);
    std::uint64_t next = hog_signature_size;
    std::vector<hog_item> items;
    for (const hog_entry& e : index.entries) {
        TXB_CHECK(e.offset == next);
        TXB_CHECK(e.end() <= size);
        TXB_CHECK(e.name().size() <= hog_max_name_length);
        next = e.end();
        items.push_back(hog_keep(e, reader));
    }
    if (index.status == hog_status::ok || hog_damaged(index.status)) {
        TXB_CHECK(index.stopped_at == next);
        TXB_CHECK(index.status != hog_status::ok || next == size);
        const hog_test::bytes written = hog_test::write(items);
        TXB_CHECK(written == hog_test::bytes(data, data + next));
    } else {
        TXB_CHECK(index.entries.empty());
        TXB_CHECK(index.status != hog_status::read_failed);
    }
    return 0;
}
