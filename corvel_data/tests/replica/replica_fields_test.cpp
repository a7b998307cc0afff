#include "corvel_data/replica/replica_fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace corvel::data {
namespace {

using sync::CanonicalMap;
using sync::CanonicalValue;

TEST(ReplicaFieldsTest, ScopeInstantTakesOnlyTheCanonicalRendering) {
    struct Case {
        CanonicalValue value;
        std::optional<std::int64_t> micros;  // since the epoch when accepted
    };
    const std::int64_t base = 1704164645000000;  // 2024-01-02T03:04:05Z
    const Case cases[] = {
        {"2024-01-02T03:04:05.000Z", base},
        {"2024-01-02T03:04:05.123456Z", base + 123456},
        {"2024-01-02T03:04:05.123Z", base + 123000},
        {"2024-01-02T03:04:05Z", std::nullopt},
        {"2024-01-02T03:04:05.000+00:00", std::nullopt},
        {"2024-01-02T03:04:05.123000Z", std::nullopt},
        {"2024-01-02T03:04:05.1Z", std::nullopt},
        {"2024-01-02 03:04:05.000Z", std::nullopt},
        {"2024-01-02T03:04:05.000z", std::nullopt},
        {"2024-01-02T03:04:05.000", std::nullopt},
        {" 2024-01-02T03:04:05.000Z", std::nullopt},
        {"", std::nullopt},
        {CanonicalValue(), std::nullopt},
        {CanonicalValue(true), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = data::scopeInstant(c.value);
        SCOPED_TRACE(c.value.toString() != nullptr ? c.value.toString()->toStdString() : "other");
        ASSERT_EQ(read.has_value(), c.micros.has_value());
        if (read) {
            EXPECT_EQ(read->microsecondsSinceEpoch(), *c.micros);
        } else {
            EXPECT_EQ(read.error().code, QString());
        }
    }
}

TEST(ReplicaFieldsTest, ScopeCounterTakesPlainDecimalsWithinRangeAndMinimum) {
    struct Case {
        CanonicalValue value;
        std::int64_t minimum;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"0", 0, 0},
        {"1", 1, 1},
        {"42", 0, 42},
        {"9223372036854775807", 0, INT64_MAX},
        {"9223372036854775808", 0, std::nullopt},  // 2^63
        {"18446744073709551616", 0, std::nullopt},
        {"00", 0, std::nullopt},
        {"01", 0, std::nullopt},
        {"+1", 0, std::nullopt},
        {"-1", -5, std::nullopt},
        {"-0", 0, std::nullopt},
        {"1.0", 0, std::nullopt},
        {" 1", 0, std::nullopt},
        {"", 0, std::nullopt},
        {"0", 1, std::nullopt},
        {"4", 5, std::nullopt},
        {CanonicalValue(std::int64_t{3}), 0, std::nullopt},
        {CanonicalValue(), 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = scopeCounter(c.value, c.minimum);
        SCOPED_TRACE(c.value.toString() != nullptr ? c.value.toString()->toStdString() : "other");
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (read) {
            EXPECT_EQ(*read, *c.expected);
        } else {
            EXPECT_EQ(read.error().code, QString());
        }
    }
}

TEST(ReplicaFieldsTest, ValueKeysNeedTheExactFieldsAndCodecVersionOne) {
    struct Case {
        CanonicalMap map;
        std::optional<QString> failure;
    };
    const Case cases[] = {
        {CanonicalMap{{"codec_version", "1"}, {"id", "a"}, {"name", CanonicalValue()}},
         std::nullopt},
        {CanonicalMap{{"name", "n"}, {"id", "a"}, {"codec_version", "1"}}, std::nullopt},
        {CanonicalMap{{"codec_version", "2"}, {"id", "a"}, {"name", "n"}}, QString()},
        {CanonicalMap{{"codec_version", CanonicalValue()}, {"id", "a"}, {"name", "n"}}, QString()},
        {CanonicalMap{{"codec_version", "1"}, {"id", "a"}},
         QStringLiteral("unknown_or_missing_field")},
        {CanonicalMap{{"codec_version", "1"}, {"id", "a"}, {"name", "n"}, {"more", "m"}},
         QStringLiteral("unknown_or_missing_field")},
        {CanonicalMap{{"id", "a"}, {"name", "n"}}, QStringLiteral("unknown_or_missing_field")},
    };
    for (const Case& c : cases) {
        const auto checked = valueKeys(c.map, u"id name");
        ASSERT_EQ(checked.has_value(), !c.failure.has_value());
        if (!checked) {
            EXPECT_EQ(checked.error().code, *c.failure);
        }
    }
}

}  // namespace
}  // namespace corvel::data
