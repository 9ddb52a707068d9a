// 16-lane kernels; SSE2 is part of every x86-64 processor.
#define TXB_LANES 16
#define TXB_KERNEL(name) name##_sse2
#include "kernel_x86.inc"
