#include "corvel_sync_protocol/ops/origin_clock.h"

#include "corvel_sync_protocol/tests/ops/operation_fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvel::sync {
namespace {

using testing::codeOf;
using testing::hex;

OriginClock::Start start(bool anchored = true) {
    return OriginClock::Start{
        .baseMillis = 1'000'000,
        .wallBase = 5'000'000,
        .anchor = hex('9'),
        .anchored = anchored,
        .lastMillis = 1'000'000,
        .lastCounter = 0,
    };
}

QString field(const CanonicalMap& clock, const char* key) {
    return *clock.find(QString::fromLatin1(key))->toString();
}

TEST(OriginClockTest, MillisNeverGoBackAndCountWithinOneMillisecond) {
    OriginClock clock(start());
    auto stamp = clock.tick(0, 5'000'000);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(field(*stamp, "millis"), "1000000");
    EXPECT_EQ(field(*stamp, "counter"), "1");  // the same millisecond as the start
    EXPECT_EQ(field(*stamp, "observed_ms"), "5000000");
    EXPECT_EQ(field(*stamp, "anchor"), hex('9'));

    stamp = clock.tick(250, 5'000'250);
    EXPECT_EQ(field(*stamp, "millis"), "1000250");
    EXPECT_EQ(field(*stamp, "counter"), "0");  // a larger candidate resets the counter

    OriginClock ahead(OriginClock::Start{1'000'000, 5'000'000, hex('9'), true, 2'000'000, 7});
    stamp = ahead.tick(10, 5'000'010);
    EXPECT_EQ(field(*stamp, "millis"), "2000000");  // the candidate lies below the last millis
    EXPECT_EQ(field(*stamp, "counter"), "8");
}

TEST(OriginClockTest, QualityFollowsTheDriftFromTheAnchor) {
    OriginClock clock(start());
    // Wall clock moved 300,000 ms further than the monotonic clock.
    EXPECT_EQ(field(*clock.tick(100, 5'000'100 + 300'000), "quality"), "anchored");
    EXPECT_EQ(field(*clock.tick(200, 5'000'200 + 300'001), "quality"), "uncertain");
    EXPECT_EQ(field(*clock.tick(300, 5'000'300 - 300'001), "quality"), "uncertain");
    EXPECT_EQ(field(*clock.tick(400, std::numeric_limits<std::int64_t>::min()), "quality"),
              "uncertain");

    OriginClock uncertain(start(false));
    EXPECT_EQ(field(*uncertain.tick(100, 5'000'100), "quality"), "uncertain");
}

TEST(OriginClockTest, FailedTicksLeaveTheClockAsItWas) {
    OriginClock clock(start());
    ASSERT_TRUE(clock.tick(500, 5'000'500));
    EXPECT_EQ(codeOf(clock.tick(499, 5'000'499)), "invalid_monotonic_clock");
    EXPECT_EQ(clock.lastElapsed(), 500);
    EXPECT_EQ(clock.lastMillis(), 1'000'500);
    EXPECT_EQ(clock.lastCounter(), 0);

    EXPECT_EQ(codeOf(clock.tick(std::numeric_limits<std::int64_t>::max(), 0)), "clock_overflow");
    EXPECT_EQ(clock.lastElapsed(), 500);

    OriginClock exhausted(
        OriginClock::Start{0, 0, hex('9'), true, 10, std::numeric_limits<std::int64_t>::max()});
    EXPECT_EQ(codeOf(exhausted.tick(1, 1)), "clock_overflow");

    OriginClock unnamed(OriginClock::Start{0, 0, QStringLiteral("anchor"), true, 0, 0});
    EXPECT_EQ(codeOf(unnamed.tick(1, 1)), "invalid_digest");
    OriginClock negative(OriginClock::Start{-1, 0, hex('9'), true, 0, 0});
    EXPECT_EQ(codeOf(negative.tick(1, 1)), "invalid_monotonic_clock");
}

}  // namespace
}  // namespace corvel::sync
