// Compiled by a test that expects it to build with a deprecation warning for
// each capacity name kept from before 1.1: the old names still work, and
// give what the new ones give.
#include <txb/txb.hpp>

static_assert(txb_text_capacity(10) == txb_to_text_capacity(10));
static_assert(txb_txb_capacity(10) == text_to_txb_capacity(10));
