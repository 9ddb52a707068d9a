// The library tests' entry: `--kernel=NAME` runs the whole battery with
// that kernel serving every conversion. A kernel that this build or this
// processor lacks ends the run with status 77, which CTest counts as
// skipped.
#include <cstdio>
#include <cstring>
#include <string_view>

#include <gtest/gtest.h>

#include "kernels.hpp"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    constexpr std::string_view flag = "--kernel=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.substr(0, flag.size()) != flag) {
            continue;
        }
        const std::string_view name = arg.substr(flag.size());
        if (!txb_detail::use_kernel(name)) {
            std::printf("kernel %s: not built or not supported here\n", argv[i] + flag.size());
            return 77;
        }
        std::printf("every conversion uses kernel %s\n", txb_detail::active_kernel().name);
    }
    return RUN_ALL_TESTS();
}
