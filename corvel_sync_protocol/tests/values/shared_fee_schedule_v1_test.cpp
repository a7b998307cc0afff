#include "corvel_sync_protocol/values/shared_fee_schedule_v1.h"

#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvel::sync {
namespace {

using base::JsonObject;
using base::JsonValue;

const QString kPortfolio = "0190f1a2-7b3c-7d4e-8f5a-6b7c8d9e0f1a";
const QString kProperty = "0190f1a2-7b3c-7d4e-9f5a-6b7c8d9e0f1b";
const QString kPlatform = "0190f1a2-7b3c-7d4e-af5a-6b7c8d9e0f1c";
const QString kOtherProperty = "0190f1a2-7b3c-7d4e-bf5a-6b7c8d9e0f1d";

domain::DomainId id(const QString& text) {
    return *domain::DomainId::tryParse(text);
}

SharedFeeScheduleV1 sample(const QString& updatedAt = "2024-05-01T10:00:00.000Z") {
    return SharedFeeScheduleV1(id(kPortfolio),
                               domain::IncomeFeeSchedule(id(kProperty), id(kPlatform), "3", "15.5",
                                                         QString("2024-06-01"), false, true),
                               *domain::Instant::parse(updatedAt));
}

QByteArray scheduleJson(const QString& property = kProperty, const QString& earlier = "3",
                        const JsonValue& changedOn = "2024-06-01") {
    return canonicalBytes(JsonObject{{"property_id", property},
                                     {"platform_id", kPlatform},
                                     {"earlier_rate_percent", earlier},
                                     {"later_rate_percent", "15.5"},
                                     {"changed_on", changedOn},
                                     {"approximate", false},
                                     {"enabled", true}})
        .value();
}

JsonObject content(const QByteArray& schedule = scheduleJson(),
                   const QString& updatedAt = "2024-05-01T10:00:00.000Z") {
    return JsonObject{{"version", "1"},
                      {"portfolio_id", kPortfolio},
                      {"property_id", kProperty},
                      {"platform_id", kPlatform},
                      {"schedule_json", QString::fromUtf8(schedule)},
                      {"updated_at", updatedAt}};
}

TEST(SharedFeeScheduleV1, WritesItsKeyAndContentAndReadsThemBack) {
    const SharedFeeScheduleV1 value = sample();
    EXPECT_EQ(canonicalBytes(value.key()).value(),
              QByteArray(R"({"platform_id":")") + kPlatform.toLatin1() + R"(","portfolio_id":")" +
                  kPortfolio.toLatin1() + R"(","property_id":")" + kProperty.toLatin1() + R"("})");
    const auto written = value.content();
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->value("schedule_json"),
              JsonValue(QStringLiteral(R"({"approximate":false,"changed_on":"2024-06-01",)"
                                       R"("earlier_rate_percent":"3","enabled":true,)"
                                       R"("later_rate_percent":"15.5","platform_id":")") +
                        kPlatform + R"(","property_id":")" + kProperty + R"("})"));
    EXPECT_EQ(canonicalBytes(*written).value(), canonicalBytes(content()).value());

    const auto decoded = SharedFeeScheduleV1::decode(*written);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, value);

    // Only the update time differs: same identity, different content.
    const SharedFeeScheduleV1 later = sample("2024-05-02T08:30:00.123456Z");
    EXPECT_EQ(later.key(), value.key());
    EXPECT_NE(canonicalBytes(*later.content()).value(), canonicalBytes(*value.content()).value());
    EXPECT_EQ(later.content()->value("updated_at"), JsonValue("2024-05-02T08:30:00.123456Z"));
    EXPECT_EQ(SharedFeeScheduleV1::decode(*later.content()).value(), later);
}

TEST(SharedFeeScheduleV1, AcceptsEdgeValuesOfItsFields) {
    const JsonObject accepted[] = {
        content(scheduleJson(kProperty, "99.999999")),
        content(scheduleJson(kProperty, "0.5", nullptr)),
        content(scheduleJson(), "0001-01-01T00:00:00.000Z"),
        content(scheduleJson(), "2024-02-29T23:59:59.999999Z"),
    };
    for (const auto& map : accepted) {
        EXPECT_TRUE(SharedFeeScheduleV1::decode(map).has_value())
            << base::writeCompactJson(map).toStdString();
    }
    EXPECT_FALSE(SharedFeeScheduleV1::decode(content(scheduleJson(kProperty, "0.5", nullptr)))
                     ->schedule()
                     .changedOn()
                     .has_value());
}

TEST(SharedFeeScheduleV1, RefusesEveryMalformedValueWithOneCode) {
    auto with = [](const char* key, JsonValue value) {
        JsonObject map = content();
        map.insert(QLatin1String(key), std::move(value));
        return map;
    };
    auto withoutKey = [](const char* key) {
        JsonObject map = content();
        map.remove(QLatin1String(key));
        return map;
    };
    QByteArray spaced = scheduleJson();
    spaced.replace("\"enabled\":", "\"enabled\": ");
    QByteArray extraKey = scheduleJson();
    extraKey.replace("{", R"({"currency":"EUR",)");

    const std::pair<const char*, JsonObject> refused[] = {
        {"space after a colon in schedule_json", content(spaced)},
        {"schedule for another property", content(scheduleJson(kOtherProperty))},
        {"rate 100", content(scheduleJson(kProperty, "100"))},
        {"rate 7.", content(scheduleJson(kProperty, "7."))},
        {"rate with seven decimals", content(scheduleJson(kProperty, "1.1234567"))},
        {"rate with a sign", content(scheduleJson(kProperty, "-1"))},
        {"change date not a date", content(scheduleJson(kProperty, "3", "2023-13-01"))},
        {"change date not text", content(scheduleJson(kProperty, "3", false))},
        {"extra key in the schedule", content(extraKey)},
        {"schedule not a map", content("[]")},
        {"schedule not JSON", content("{")},
        {"instant without milliseconds", content(scheduleJson(), "2024-05-01T10:00:00Z")},
        {"instant with an offset", content(scheduleJson(), "2024-05-01T10:00:00.000+00:00")},
        {"instant with six zero digits", content(scheduleJson(), "2024-05-01T10:00:00.000000Z")},
        {"instant that is no date", content(scheduleJson(), "2024-02-30T10:00:00.000Z")},
        {"version 2", with("version", "2")},
        {"version as boolean", with("version", true)},
        {"portfolio id in upper case", with("portfolio_id", kPortfolio.toUpper())},
        {"property id differs from the schedule", with("property_id", kOtherProperty)},
        {"schedule_json not text", with("schedule_json", JsonObject{})},
        {"updated_at not text", with("updated_at", nullptr)},
        {"extra key", with("note", "x")},
        {"missing key", withoutKey("updated_at")},
    };
    for (const auto& [name, map] : refused) {
        const auto result = SharedFeeScheduleV1::decode(map);
        ASSERT_FALSE(result.has_value()) << name;
        EXPECT_EQ(result.error().code, "invalid_shared_fee_schedule") << name;
    }
}

}  // namespace
}  // namespace corvel::sync
