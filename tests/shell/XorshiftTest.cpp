// Xorshift: the battle's shared generator must give the same numbers on both clients, so its sequences
// are pinned here, together with the sign and zero rules of RandomRange.
#include "shell/core/Xorshift.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>
#include <vector>

using Tallowmere::Xorshift;

TEST(XorshiftTest, Seed123GivesThePublishedSequences) {
    Xorshift a(123);
    EXPECT_EQ(a.Next(), 2438161418u);
    EXPECT_EQ(a.Next(), 2438166048u);
    EXPECT_EQ(a.Next(), 2437988265u);

    Xorshift b(123);
    std::vector<int> got;
    for (int i = 0; i < 5; ++i)
        got.push_back(b.RandomRange(0, 100));
    EXPECT_EQ(got, (std::vector<int>{78, 48, 31, 2, 66}));
}

TEST(XorshiftTest, SeedingSplitsTheSeedIntoTheMiddleWords) {
    Xorshift g(uint64_t{0x0000000500000007ULL});
    EXPECT_EQ(g.x, 521288629u);
    EXPECT_EQ(g.y, 5u);
    EXPECT_EQ(g.z, 7u);
    EXPECT_EQ(g.w, 7u ^ 521288629u);

    // A negative 32-bit seed is widened with its sign: the upper half is all ones.
    Xorshift n(int32_t{-2});
    EXPECT_EQ(n.y, 0xFFFFFFFFu);
    EXPECT_EQ(n.z, 0xFFFFFFFEu);

    // SetSeed replaces the state entirely.
    Xorshift s(999);
    s.Next();
    s.SetSeed(int32_t{123});
    EXPECT_EQ(s.Next(), 2438161418u);
}

TEST(XorshiftTest, RandomRangeFollowsTheSignAndZeroRules) {
    // The first draw of seed 123 is 2438161418, read as signed -1856805878.
    struct Case {
        int min, max, expected;
        const char* why;
    };
    const Case cases[] = {
        {0, 100, 78, "remainder -78, its magnitude added to min"},
        {-50, 50, 28, "a range across zero"},
        {10, 3, 14, "min above max: -1856805878 % -7 is -4, so 10 + 4"},
        {7, 7, 1856805885, "an empty range adds |r| itself"},
        {5, 0, 5, "max 0 returns min"},
        {INT32_MIN, INT32_MAX, INT32_MIN, "the span wraps to -1: no trap, remainder 0"},
    };
    for (const Case& c : cases) {
        Xorshift g(123);
        EXPECT_EQ(g.RandomRange(c.min, c.max), c.expected) << c.why;
    }
}

TEST(XorshiftTest, RandomRangeStaysInsideAnOrdinaryRange) {
    Xorshift g(2024);
    for (int i = 0; i < 10000; ++i) {
        int v = g.RandomRange(3, 9);
        ASSERT_GE(v, 3);
        ASSERT_LT(v, 9);
    }
}

TEST(XorshiftTest, RandomRangeWithMaxZeroStillAdvances) {
    Xorshift g(123), reference(123);
    EXPECT_EQ(g.RandomRange(5, 0), 5);
    reference.Next();
    EXPECT_EQ(g.Next(), reference.Next());
}

TEST(XorshiftTest, GeneratorsSeededAlikeStayAlike) {
    Xorshift a(777), b(777);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(a.RandomRange(0, 6), b.RandomRange(0, 6)) << i;
}

TEST(XorshiftTest, TheDefaultSeedComesFromTheLocalClockTicks) {
    using namespace Tallowmere::Platform;
    Clock::SetFixedUnixMillis(0);
    Clock::SetLocalOffsetSeconds(0);
    Xorshift g;
    // 1970-01-01 in 100-nanosecond ticks since 0001-01-01.
    uint64_t ticks = 621355968000000000ULL;
    EXPECT_EQ(g.y, static_cast<uint32_t>(ticks >> 32));
    EXPECT_EQ(g.z, static_cast<uint32_t>(ticks));
    Clock::SetLocalOffsetSeconds(3600);
    Xorshift later;
    EXPECT_NE(later.z, g.z);
    Clock::UseSystem();
    Clock::SetLocalOffsetSeconds(std::nullopt);
}
