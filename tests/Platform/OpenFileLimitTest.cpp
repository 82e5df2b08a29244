#include "Platform/OpenFileLimit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {
using namespace Lexiwand::Platform;

// A lowered soft limit comes back up to the hard one; a second call changes nothing.
TEST(OpenFileLimitTest, RaisesTheSoftLimitToTheHardOne) {
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    if (original.rlim_max == RLIM_INFINITY || original.rlim_max < 64) GTEST_SKIP() << "no finite hard limit to raise to";
    rlimit lowered = original;
    lowered.rlim_cur = 32;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    EXPECT_EQ(OpenFileLimit::RaiseToHardLimit(), static_cast<int64_t>(original.rlim_max));
    EXPECT_EQ(OpenFileLimit::RaiseToHardLimit(), static_cast<int64_t>(original.rlim_max));
    rlimit now{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
    EXPECT_EQ(now.rlim_cur, original.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &original);
}
}  // namespace
