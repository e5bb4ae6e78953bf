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
