// The list of kernel implementations: the one taken is the first that this
// machine supports, unless one is chosen by name; a name that is unknown
// or not supported here is refused.
#include <gtest/gtest.h>

#include "list.h"

namespace {

const kernels::implementation* first_supported()
{
    for (const kernels::implementation& i : kernels::list)
        if (kernels::supported(i))
            return &i;
    return nullptr;
}

// The best implementation for this build on this machine, asked of the
// machine here, apart from the list's own statement of what each needs.
const char* best_for_this_machine()
{
#if defined(__x86_64__) && !defined(TALLY_PORTABLE)
    __builtin_cpu_init();
    const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                      __builtin_cpu_supports("popcnt");
    if (wide && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
        return "avx512";
    return wide ? "avx2" : "sse2";
#elif defined(__SSE2__) && !defined(TALLY_PORTABLE)
    return "sse2";
#else
    return "portable";
#endif
}

// Each case leaves no choice behind it.
class KernelList : public testing::Test {
protected:
    void TearDown() override { kernels::choose_best(); }
};

TEST_F(KernelList, TheFirstSupportedIsTakenAndThePortableOneAlwaysIs)
{
    ASSERT_TRUE(kernels::supported(kernels::list[kernels::count - 1]));
    EXPECT_STREQ(kernels::list[kernels::count - 1].name, "portable");
    EXPECT_TRUE(kernels::supported(kernels::baseline));
    EXPECT_EQ(&kernels::chosen(), first_supported());
    EXPECT_STREQ(kernels::chosen().name, best_for_this_machine());
}

TEST_F(KernelList, EverySupportedOneIsTakenByNameAndTheBestAfter)
{
    for (const kernels::implementation& i : kernels::list) {
        SCOPED_TRACE(i.name);
        ASSERT_EQ(kernels::find(i.name), &i);
        if (!kernels::supported(i))
            continue;
        ASSERT_TRUE(kernels::choose(i.name));
        EXPECT_EQ(&kernels::chosen(), &i);
        kernels::choose_best();
        EXPECT_EQ(&kernels::chosen(), first_supported());
    }
}

// A name refused leaves the choice made before it.
TEST_F(KernelList, UnknownAndUnsupportedNamesAreRefused)
{
    ASSERT_TRUE(kernels::choose("portable"));
    for (const char* name : {"", "avx", "AVX2", "portable ", "sse"}) {
        EXPECT_FALSE(kernels::choose(name)) << '"' << name << '"';
        EXPECT_EQ(kernels::find(name), nullptr) << '"' << name << '"';
    }
    for (const kernels::implementation& i : kernels::list) {
        if (!kernels::supported(i)) {
            EXPECT_FALSE(kernels::choose(i.name)) << i.name;
        }
    }
    EXPECT_STREQ(kernels::chosen().name, "portable");
}

}  // namespace
