// The processor's features that the kernels need, asked of the machine at
// run time.
#ifndef TALLY_KERNELS_CPU_H
#define TALLY_KERNELS_CPU_H

namespace kernels {

// The instruction sets that some kernel needs. BMI1 gives TZCNT (a count
// of trailing zeros that is 64 for 0, with no test) and BLSR.
enum class feature { sse2, popcnt, bmi1, avx2, avx512f, avx512bw };

// Whether the machine this runs on has `f`; never, off x86.
inline bool has(feature f)
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    switch (f) {
    case feature::sse2: return __builtin_cpu_supports("sse2");
    case feature::popcnt: return __builtin_cpu_supports("popcnt");
    case feature::bmi1: return __builtin_cpu_supports("bmi");
    case feature::avx2: return __builtin_cpu_supports("avx2");
    case feature::avx512f: return __builtin_cpu_supports("avx512f");
    case feature::avx512bw: return __builtin_cpu_supports("avx512bw");
    }
#endif
    (void)f;
    return false;
}

}  // namespace kernels

#endif
