// The processor's features: whether this build has the wide kernels, and
// whether the machine it runs on has the instructions they need.
#ifndef TALLY_IO_CPU_H
#define TALLY_IO_CPU_H

// On x86-64 the reader also has kernels for AVX2, BMI1 and POPCNT, which it
// takes when the machine has them; the baseline stays for every other one.
#if defined(__x86_64__) && !defined(TALLY_PORTABLE)
#define TALLY_IO_WIDE 1
#endif

namespace io::detail {

#if TALLY_IO_WIDE
// Whether this machine runs the wide kernels.
inline bool has_wide_kernels()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("popcnt");
}

// Whether it runs the widest, AVX-512's byte masks and compress as well.
inline bool has_widest_kernels()
{
    __builtin_cpu_init();
    return has_wide_kernels() && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw");
}
#endif

}  // namespace io::detail

#endif
