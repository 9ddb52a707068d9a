// Linked into test builds of the programs: makes every conversion use the
// kernel named by TXB_TEST_KERNEL, before main starts. A kernel that this
// build or this processor lacks ends the program with status 77.
#include <cstdio>
#include <cstdlib>

#include "kernels.hpp"

namespace {

[[maybe_unused]] const bool forced = [] {
    if (!txb_detail::use_kernel(TXB_TEST_KERNEL)) {
        std::_Exit(77);
    }
    return true;
}();

} // namespace
