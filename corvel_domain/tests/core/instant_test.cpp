#include "corvel_domain/core/instant.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

TEST(InstantTest, WritesCanonicalTextThatReadsBack) {
    struct Case {
        std::int64_t microseconds;
        const char* text;
    };
    const Case cases[] = {
        {1645557742000000, "2022-02-22T19:22:22.000Z"},
        {1645557742123000, "2022-02-22T19:22:22.123Z"},
        {1645557742123456, "2022-02-22T19:22:22.123456Z"},
        {1, "1970-01-01T00:00:00.000001Z"},
        {-1000, "1969-12-31T23:59:59.999Z"},
        {-1, "1969-12-31T23:59:59.999999Z"},
        {Instant::minimumMicroseconds, "0000-01-01T00:00:00.000Z"},
        {Instant::maximumMicroseconds, "9999-12-31T23:59:59.999999Z"},
        {951782400000000, "2000-02-29T00:00:00.000Z"},
    };
    for (const Case& c : cases) {
        const Instant instant = Instant::fromMicrosecondsSinceEpoch(c.microseconds);
        EXPECT_EQ(instant.toCanonicalText(), QString::fromLatin1(c.text));
        const auto parsed = Instant::parse(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, instant) << c.text;
    }
}

TEST(InstantTest, ReadsOtherIsoFormsAsUtc) {
    struct Case {
        const char* text;
        const char* canonical;
    };
    const Case cases[] = {
        {"2024-03-05T10:00:00Z", "2024-03-05T10:00:00.000Z"},
        {"2024-03-05T10:00:00.5Z", "2024-03-05T10:00:00.500Z"},
        {"2024-03-05T10:00:00.1234Z", "2024-03-05T10:00:00.123400Z"},
        {"2024-03-05T10:00:00+02:00", "2024-03-05T08:00:00.000Z"},
        {"2024-03-05T00:30:00-01:00", "2024-03-05T01:30:00.000Z"},
        {"2024-03-01T00:30:00+01:00", "2024-02-29T23:30:00.000Z"},
    };
    for (const Case& c : cases) {
        const auto parsed = Instant::parse(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->toCanonicalText(), QString::fromLatin1(c.canonical)) << c.text;
    }
}

TEST(InstantTest, RefusesTextsThatAreNotStrictUtcInstants) {
    const char* refused[] = {
        "2024-03-05T10:00:00",           // no zone
        "2024-03-05T10:00:00.000z",      // lower-case zone
        "2024-03-05t10:00:00.000Z",      // lower-case separator
        "2024-03-05 10:00:00.000Z",      // blank separator
        "2024-03-05T10:00:00.1234567Z",  // finer than a microsecond
        "2024-03-05T10:00:00.Z",         // empty fraction
        "2024-02-30T10:00:00.000Z",      // no such day
        "2024-03-05T24:00:00.000Z",      // hour 24
        "2024-03-05T10:60:00.000Z",      // minute 60
        "2024-03-05T10:00:60.000Z",      // leap second
        "2024-03-05T10:00:00.000Z ",     // trailing blank
        "2024-3-05T10:00:00.000Z",       // short month
        "2024-03-05T10:00:00+0200",      // offset without colon
        "9999-12-31T23:30:00-01:00",     // after the year 9999 in UTC
        "0000-01-01T00:30:00+01:00",     // before the year 0000 in UTC
        "",
    };
    for (const char* text : refused) {
        const auto parsed = Instant::parse(QString::fromLatin1(text));
        ASSERT_FALSE(parsed.has_value()) << text;
        EXPECT_EQ(parsed.error().message(), QStringLiteral("Invalid UTC instant.")) << text;
    }
}

TEST(InstantTest, RefusesMicrosecondsOutsideTheSupportedYears) {
    EXPECT_THROW(Instant::fromMicrosecondsSinceEpoch(Instant::maximumMicroseconds + 1),
                 ArgumentError);
    EXPECT_THROW(Instant::fromMicrosecondsSinceEpoch(Instant::minimumMicroseconds - 1),
                 ArgumentError);
}

TEST(InstantTest, NowIsCurrentAndCanonical) {
    const Instant now = Instant::now();
    EXPECT_GT(now, Instant::parse(u"2024-01-01T00:00:00Z").value());
    EXPECT_EQ(Instant::parse(now.toCanonicalText()).value(), now);
}

}  // namespace
}  // namespace corvel::domain
