#include "corvel_data/replica/shared_income_default_v1.h"
#include "corvel_data/replica/shared_income_defaults_writer_v1.h"

#include "corvel_data/tables/property_listing_platform_row.h"
#include "corvel_data/tables/typed_insert.h"
#include "corvel_data/tests/core_schema_fixture.h"
#include "corvel_data/tests/replica/replica_mutations.h"
#include "corvel_data/tests/repositories/scope_repository_fixture.h"
#include "corvel_domain/income/income_fee_schedule.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/ops/unit_key.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using domain::DomainId;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;

const char* const defaultsPortfolio = "01890a5d-ac96-774b-9cce-b302099a8300";
const char* const defaultsProperty = "01890a5d-ac96-774b-9cce-b302099a8301";
const char* const defaultsPlatform = "01890a5d-ac96-774b-9cce-b302099a8302";

CanonicalMap incomeDefaultPreferenceContent() {
    return CanonicalMap{{"version", "1"},
                        {"portfolio_id", defaultsPortfolio},
                        {"property_id", defaultsProperty},
                        {"platform_id", defaultsPlatform},
                        {"booked_from", "2025-03-01"},
                        {"rate_percent", "15.5"},
                        {"updated_at", "2025-03-01T10:00:00.000Z"}};
}

CanonicalMap incomeDefaultPreferenceKey() {
    return CanonicalMap{{"portfolio_id", defaultsPortfolio},
                        {"property_id", defaultsProperty},
                        {"platform_id", defaultsPlatform},
                        {"booked_from", "2025-03-01"}};
}

CanonicalMap incomeDefaultScheduleContent() {
    return CanonicalMap{
        {"version", "1"},
        {"portfolio_id", defaultsPortfolio},
        {"property_id", defaultsProperty},
        {"platform_id", defaultsPlatform},
        {"schedule_json",
         QStringLiteral("{\"approximate\":true,\"changed_on\":null,\"earlier_rate_percent\":\"3\","
                        "\"enabled\":true,\"later_rate_percent\":\"3\",\"platform_id\":\"%1\","
                        "\"property_id\":\"%2\"}")
             .arg(QLatin1String(defaultsPlatform), QLatin1String(defaultsProperty))},
        {"updated_at", "2025-03-01T10:00:00.000Z"}};
}

CanonicalMap incomeDefaultChange(const char* entity, CanonicalMap key, CanonicalMap value) {
    return CanonicalMap{{"entity", entity},          {"key", std::move(key)},
                        {"unit", "configuration"},   {"action", "set"},
                        {"value", std::move(value)}, {"blobs", CanonicalList{}}};
}

CanonicalMap incomeDefaultWith(CanonicalMap map, const char* field, CanonicalValue value) {
    map.insert(QString::fromLatin1(field), std::move(value));
    return map;
}

CanonicalMap incomeDefaultWithout(CanonicalMap map, const char* field) {
    map.remove(QString::fromLatin1(field));
    return map;
}

CanonicalMap incomeDefaultPreferenceWith(const char* field, CanonicalValue value) {
    return incomeDefaultChange(
        "income_fee_preferences", incomeDefaultPreferenceKey(),
        incomeDefaultWith(incomeDefaultPreferenceContent(), field, std::move(value)));
}

TEST(SharedIncomeDefaultV1Test, DecodesEachKindAndWritesTheSameChangeBack) {
    const CanonicalMap scheduleKey =
        incomeDefaultWithout(incomeDefaultPreferenceKey(), "booked_from");
    for (const CanonicalMap& change :
         {incomeDefaultChange("income_fee_preferences", incomeDefaultPreferenceKey(),
                              incomeDefaultPreferenceContent()),
          incomeDefaultChange("income_fee_schedules", scheduleKey,
                              incomeDefaultScheduleContent())}) {
        const auto decoded = SharedIncomeDefaultV1::decodeChange(change);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(sync::canonicalBytes(decoded->change()).value(),
                  sync::canonicalBytes(change).value());
        EXPECT_EQ(decoded->portfolioId().text(), QLatin1String(defaultsPortfolio));
    }
}

TEST(SharedIncomeDefaultV1Test, RefusesEveryMalformedChangeWithItsOneCode) {
    const CanonicalMap good = incomeDefaultChange(
        "income_fee_preferences", incomeDefaultPreferenceKey(), incomeDefaultPreferenceContent());
    const CanonicalMap schedule = incomeDefaultScheduleContent();
    const QString scheduleText = *schedule.find(QStringLiteral("schedule_json"))->toString();
    const CanonicalMap scheduleKey =
        incomeDefaultWithout(incomeDefaultPreferenceKey(), "booked_from");
    const std::vector<std::pair<const char*, CanonicalMap>> refused{
        {"record unit", incomeDefaultWith(good, "unit", "record")},
        {"delete",
         incomeDefaultWith(incomeDefaultWith(good, "action", "delete"), "value", CanonicalValue())},
        {"blobs", incomeDefaultWith(good, "blobs", CanonicalList{QString(64, u'a')})},
        {"other entity", incomeDefaultWith(good, "entity", "income_fee_preference")},
        {"preference key without booked_from",
         incomeDefaultChange("income_fee_preferences", scheduleKey,
                             incomeDefaultPreferenceContent())},
        {"schedule key with booked_from",
         incomeDefaultChange("income_fee_schedules", incomeDefaultPreferenceKey(),
                             incomeDefaultScheduleContent())},
        {"key of another date", incomeDefaultChange("income_fee_preferences",
                                                    incomeDefaultWith(incomeDefaultPreferenceKey(),
                                                                      "booked_from", "2025-03-02"),
                                                    incomeDefaultPreferenceContent())},
        {"version 2", incomeDefaultPreferenceWith("version", "2")},
        {"codec_version in place of version",
         incomeDefaultChange(
             "income_fee_preferences", incomeDefaultPreferenceKey(),
             incomeDefaultWith(incomeDefaultWithout(incomeDefaultPreferenceContent(), "version"),
                               "codec_version", "1"))},
        {"missing key",
         incomeDefaultChange("income_fee_preferences", incomeDefaultPreferenceKey(),
                             incomeDefaultWithout(incomeDefaultPreferenceContent(), "updated_at"))},
        {"extra key", incomeDefaultPreferenceWith("notes", "x")},
        {"three integer digits", incomeDefaultPreferenceWith("rate_percent", "100")},
        {"seven fraction digits", incomeDefaultPreferenceWith("rate_percent", "1.1234567")},
        {"point without digit", incomeDefaultPreferenceWith("rate_percent", "5.")},
        {"rate as number",
         incomeDefaultPreferenceWith("rate_percent", CanonicalValue(std::int64_t{5}))},
        {"no calendar date", incomeDefaultPreferenceWith("booked_from", "2025-02-30")},
        {"instant without milliseconds",
         incomeDefaultPreferenceWith("updated_at", "2025-03-01T10:00:00Z")},
        {"instant with offset",
         incomeDefaultPreferenceWith("updated_at", "2025-03-01T10:00:00.000+00:00")},
        {"upper-case id", incomeDefaultPreferenceWith(
                              "portfolio_id", QString::fromLatin1(defaultsPortfolio).toUpper())},
        {"schedule of another listing",
         incomeDefaultChange(
             "income_fee_schedules", scheduleKey,
             incomeDefaultWith(incomeDefaultScheduleContent(), "property_id", defaultsPlatform))},
        {"schedule json with blanks",
         incomeDefaultChange("income_fee_schedules", scheduleKey,
                             incomeDefaultWith(incomeDefaultScheduleContent(), "schedule_json",
                                               QStringLiteral(" ") + scheduleText))},
    };
    for (const auto& [label, change] : refused) {
        const auto decoded = SharedIncomeDefaultV1::decodeChange(change);
        ASSERT_FALSE(decoded.has_value()) << label;
        EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_income_default_change")) << label;
    }
    for (const char* rate : {"0", "05", "99.999999", "7.25", "05.123456"}) {
        EXPECT_TRUE(
            SharedIncomeDefaultV1::decodeChange(incomeDefaultPreferenceWith("rate_percent", rate)))
            << rate;
    }
}

TEST(SharedIncomeDefaultV1Test, MutatedChangesNeverCrash) {
    testing::ReplicaMutator mutator({"income_fee_preferences", "income_fee_schedules",
                                     "configuration", "15.5", "2025-03-01", defaultsPortfolio});
    const CanonicalMap scheduleKey =
        incomeDefaultWithout(incomeDefaultPreferenceKey(), "booked_from");
    const CanonicalList seeds{
        incomeDefaultChange("income_fee_preferences", incomeDefaultPreferenceKey(),
                            incomeDefaultPreferenceContent()),
        incomeDefaultChange("income_fee_schedules", scheduleKey, incomeDefaultScheduleContent())};
    for (int round = 0; round < 400; ++round) {
        const CanonicalValue change = mutator.mutate(seeds.at(round % 2));
        const auto decoded = SharedIncomeDefaultV1::decodeChange(change);
        if (!decoded) {
            EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_income_default_change"));
        }
    }
}

class SharedIncomeDefaultsCaptureTest : public testing::ScopeRepositoryTest {
protected:
    void SetUp() override {
        ScopeRepositoryTest::SetUp();
        lake = listing(QStringLiteral("Lake")).id;
        marsh = listing(QStringLiteral("Marsh")).id;
        for (const auto& [id, property] : {std::pair{airbnb, lake}, std::pair{vrbo, marsh}}) {
            const auto inserted = insertCompanion(
                db(), PropertyListingPlatformRowsCompanion::insert(
                          id.text(), portfolio.text(), property.text(), QStringLiteral("airbnb"),
                          QStringLiteral("Airbnb"), false, 1, QString::fromLatin1(createdText),
                          QString::fromLatin1(createdText)));
            ASSERT_TRUE(inserted.has_value()) << testing::describe(inserted.error());
        }
    }

    void schedule(const DomainId& property, const DomainId& platform, const QString& json) {
        ok(
            db().run("INSERT INTO income_fee_schedules(portfolio_id,property_id,platform_id,"
                     "schedule_json,updated_at) VALUES(?,?,?,?,'2025-04-01T09:00:00.000Z')",
                     portfolio.text(), property.text(), platform.text(), json));
    }

    void preference(const DomainId& property, const char* bookedFrom, const char* rate) {
        ok(
            db().run("INSERT INTO income_fee_preferences(portfolio_id,property_id,platform_id,"
                     "booked_from,rate_percent,updated_at) VALUES(?,?,?,?,?,"
                     "'2025-04-01T09:00:00.123456Z')",
                     portfolio.text(), property.text(), airbnb.text(),
                     QString::fromLatin1(bookedFrom), QString::fromLatin1(rate)));
    }

    QList<SharedIncomeDefaultV1> captured() {
        auto values = SharedIncomeDefaultsWriterV1::capture(*gateway, portfolio);
        EXPECT_TRUE(values.has_value()) << values.error().code.toStdString();
        return values.value_or(QList<SharedIncomeDefaultV1>{});
    }

    DomainId lake = testing::scopeId("01890a5d-ac96-774b-9cce-b302099a8311");
    DomainId marsh = lake;
    DomainId airbnb = testing::scopeId("01890a5d-ac96-774b-9cce-b302099a8312");
    DomainId vrbo = testing::scopeId("01890a5d-ac96-774b-9cce-b302099a8313");
};

TEST_F(SharedIncomeDefaultsCaptureTest, CapturesSortedByUnitKeyAndEachValueRoundTrips) {
    // Keys out of order and blanks: the value carries the canonical text.
    schedule(lake, airbnb,
             QStringLiteral("{ \"property_id\": \"%1\", \"platform_id\": \"%2\", "
                            "\"later_rate_percent\": \"15\", \"earlier_rate_percent\": \"3\", "
                            "\"changed_on\": \"2025-06-01\", \"approximate\": false, "
                            "\"enabled\": true }")
                 .arg(lake.text(), airbnb.text()));
    schedule(
        marsh, vrbo,
        QString::fromUtf8(sync::canonicalBytes(domain::IncomeFeeSchedule(
                                                   marsh, vrbo, QStringLiteral("4"),
                                                   QStringLiteral("4"), std::nullopt, true, false)
                                                   .toJson())
                              .value()));
    preference(lake, "2025-05-01", "14");
    preference(lake, "2025-01-01", "3.5");
    preference(marsh, "2025-01-01", "0");

    const QList<SharedIncomeDefaultV1> values = captured();
    ASSERT_EQ(values.size(), 5);
    QStringList unitKeys;
    for (const SharedIncomeDefaultV1& value : values) {
        const CanonicalMap change = value.change();
        unitKeys << sync::changeUnitKey(change).value();
        const auto decoded = SharedIncomeDefaultV1::decodeChange(change);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(sync::canonicalBytes(decoded->change()).value(),
                  sync::canonicalBytes(change).value());
    }
    QStringList sortedKeys = unitKeys;
    sortedKeys.sort();
    EXPECT_EQ(unitKeys, sortedKeys);
    const sync::SharedFeeScheduleV1* lakeSchedule = nullptr;
    for (const SharedIncomeDefaultV1& value : values) {
        if (value.schedule() != nullptr && value.schedule()->schedule().propertyId() == lake) {
            lakeSchedule = value.schedule();
        }
    }
    ASSERT_NE(lakeSchedule, nullptr);
    EXPECT_EQ(lakeSchedule->schedule().laterRatePercent(), QStringLiteral("15"));
    const CanonicalMap first = values.front().content();
    EXPECT_EQ(*first.find(QStringLiteral("updated_at"))->toString(),
              values.front().schedule() != nullptr ? QStringLiteral("2025-04-01T09:00:00.000Z")
                                                   : QStringLiteral("2025-04-01T09:00:00.123456Z"));
}

TEST_F(SharedIncomeDefaultsCaptureTest, AStoredRowBreakingARuleFailsTheCapture) {
    preference(lake, "2025-05-01", "100");
    auto values = SharedIncomeDefaultsWriterV1::capture(*gateway, portfolio);
    ASSERT_FALSE(values.has_value());
    EXPECT_EQ(values.error().code, QStringLiteral("invalid_shared_fee_preference"));

    ok(db().run("DELETE FROM income_fee_preferences"));
    schedule(lake, airbnb,
             QStringLiteral("{\"property_id\":\"%1\",\"platform_id\":\"%2\","
                            "\"earlier_rate_percent\":\"3\",\"later_rate_percent\":\"3\","
                            "\"changed_on\":null,\"approximate\":false,\"enabled\":true}")
                 .arg(marsh.text(), airbnb.text()));
    values = SharedIncomeDefaultsWriterV1::capture(*gateway, portfolio);
    ASSERT_FALSE(values.has_value());
    EXPECT_EQ(values.error().code, QStringLiteral("invalid_shared_fee_schedule"));
}

}  // namespace
}  // namespace corvel::data
