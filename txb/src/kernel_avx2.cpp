// 32-lane kernels; built with AVX2 enabled and called only where the
// processor has it.
#define TXB_LANES 32
#define TXB_KERNEL(name) name##_avx2
#include "kernel_x86.inc"
