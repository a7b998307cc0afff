#include "corvel_data/replica/shared_income_defaults_writer_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tables/property_listing_platform_row.h"
#include "corvel_data/tables/typed_insert.h"
#include "corvel_data/tests/core_schema_fixture.h"
#include "corvel_data/tests/repositories/scope_repository_fixture.h"
#include "corvel_domain/income/income_fee_schedule.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace corvel::data {
namespace {

using domain::DomainId;
using sync::CanonicalMap;

// One listing with an "airbnb" and a "vrbo" listing platform, and a second listing without any.
class SharedIncomeDefaultsWriterTest : public testing::ScopeRepositoryTest {
protected:
    void SetUp() override {
        ScopeRepositoryTest::SetUp();
        lake = listing(QStringLiteral("Lake")).id;
        marsh = listing(QStringLiteral("Marsh")).id;
        for (const auto& [id, key] : {std::pair{airbnb, QStringLiteral("airbnb")},
                                      std::pair{vrbo, QStringLiteral("vrbo")}}) {
            const auto inserted = insertCompanion(
                db(), PropertyListingPlatformRowsCompanion::insert(
                          id.text(), portfolio.text(), lake.text(), key, key, false, 1,
                          QString::fromLatin1(createdText), QString::fromLatin1(createdText)));
            ASSERT_TRUE(inserted.has_value()) << testing::describe(inserted.error());
        }
    }

    SharedIncomeDefaultV1 preference(const char* bookedFrom, const char* rate,
                                     const char* updatedAt = "2025-04-01T09:00:00.000Z",
                                     std::optional<DomainId> platform = std::nullopt,
                                     std::optional<DomainId> property = std::nullopt) {
        return SharedIncomeDefaultV1(
            SharedFeePreferenceV1::decode(
                CanonicalMap{{"version", "1"},
                             {"portfolio_id", portfolio.text()},
                             {"property_id", property.value_or(lake).text()},
                             {"platform_id", platform.value_or(airbnb).text()},
                             {"booked_from", bookedFrom},
                             {"rate_percent", rate},
                             {"updated_at", updatedAt}})
                .value());
    }

    SharedIncomeDefaultV1 schedule(const char* laterRate, const DomainId& platform,
                                   const char* updatedAt = "2025-04-01T09:00:00.000Z") {
        return SharedIncomeDefaultV1(sync::SharedFeeScheduleV1(
            portfolio,
            domain::IncomeFeeSchedule(lake, platform, QStringLiteral("3"),
                                      QString::fromLatin1(laterRate), QStringLiteral("2025-06-01"),
                                      false, true),
            testing::scopeInstant(updatedAt)));
    }

    // Writes in one transaction: committed, or rolled back with the refusal's code.
    std::optional<QString> write(const QList<SharedIncomeDefaultV1>& defaults,
                                 const QList<IncomeDefaultRemovalV1>& removals = {}) {
        ok(db().run("BEGIN IMMEDIATE"));
        SyncTransaction transaction(gateway->database());
        try {
            SharedIncomeDefaultsWriterV1::materializeFamily(*gateway, transaction, portfolio,
                                                            defaults, removals);
        } catch (const sync::SyncFailure& failure) {
            transaction.close();
            ok(db().run("ROLLBACK"));
            return failure.code;
        }
        transaction.close();
        ok(db().run("COMMIT"));
        return std::nullopt;
    }

    DomainId lake = testing::scopeId("01890a5d-ac96-774b-9cce-b302099a8311");
    DomainId marsh = lake;
    DomainId airbnb = testing::scopeId("01890a5d-ac96-774b-9cce-b302099a8312");
    DomainId vrbo = testing::scopeId("01890a5d-ac96-774b-9cce-b302099a8313");
};

TEST_F(SharedIncomeDefaultsWriterTest, WritesReplacesAndRemovesOnlyThroughTombstones) {
    const SharedIncomeDefaultV1 early = preference("2025-01-01", "3.5");
    const SharedIncomeDefaultV1 late = preference("2025-05-01", "14");
    const SharedIncomeDefaultV1 onVrbo =
        preference("2025-01-01", "8", "2025-04-01T09:00:00.000Z", vrbo);
    const SharedIncomeDefaultV1 fees = schedule("15", airbnb);
    ASSERT_EQ(write({early, late, onVrbo, fees}), std::nullopt);
    EXPECT_EQ(SharedIncomeDefaultsWriterV1::capture(*gateway, portfolio)->size(), 4);
    EXPECT_EQ(query("SELECT schedule_json FROM income_fee_schedules"),
              QStringList{QStringLiteral("{\"property_id\":\"%1\",\"platform_id\":\"%2\","
                                         "\"earlier_rate_percent\":\"3\",\"later_rate_percent\":"
                                         "\"15\",\"changed_on\":\"2025-06-01\",\"approximate\":"
                                         "false,\"enabled\":true}")
                              .arg(lake.text(), airbnb.text())});

    const QString before = dump();
    ASSERT_EQ(write({early, late, onVrbo, fees}), std::nullopt);
    EXPECT_EQ(dump(), before);

    // A second write of the same defaults replaces the rate, the schedule and the instants in
    // place; a removal deletes; a removal of a value no longer held passes.
    const SharedIncomeDefaultV1 raised = preference("2025-05-01", "16", "2025-04-02T09:00:00.000Z");
    const SharedIncomeDefaultV1 refees = schedule("17", airbnb, "2025-04-02T09:00:00.000Z");
    ASSERT_EQ(write({early, raised, refees}, {{onVrbo}, {preference("2024-01-01", "1")}}),
              std::nullopt);
    EXPECT_EQ(query("SELECT booked_from || '=' || rate_percent || '@' || updated_at FROM "
                    "income_fee_preferences ORDER BY booked_from"),
              (QStringList{"2025-01-01=3.5@2025-04-01T09:00:00.000Z",
                           "2025-05-01=16@2025-04-02T09:00:00.000Z"}));
    EXPECT_EQ(query("SELECT count(*) FROM income_fee_schedules"), QStringList{"1"});

    struct Case {
        const char* name;
        QList<SharedIncomeDefaultV1> defaults;
        QList<IncomeDefaultRemovalV1> removals;
        const char* code;
    };
    const std::vector<Case> cases{
        {"default neither listed nor removed",
         {early, refees},
         {},
         "income_default_removal_requires_tombstone"},
        {"removal of a value changed meanwhile",
         {early, refees},
         {{late}},
         "income_default_removal_requires_rebase"},
        {"removal of a listed value",
         {early, raised, refees},
         {{early}},
         "income_default_removal_requires_rebase"},
        {"one default twice",
         {early, early, raised, refees},
         {},
         "duplicate_income_default_identity"},
        {"schedule on a platform other than airbnb",
         {early, raised, refees, schedule("15", vrbo)},
         {},
         "invalid_income_default_scope"},
        {"platform of another listing",
         {early, raised, refees,
          preference("2025-01-01", "5", "2025-04-01T09:00:00.000Z", airbnb, marsh)},
         {},
         "invalid_income_default_scope"},
    };
    const QString written = dump();
    for (const Case& c : cases) {
        EXPECT_EQ(write(c.defaults, c.removals), QString::fromLatin1(c.code)) << c.name;
        EXPECT_EQ(dump(), written) << c.name;
    }

    // A fee preference on the vrbo platform is written.
    EXPECT_EQ(write({early, raised, refees, onVrbo}), std::nullopt);
}

}  // namespace
}  // namespace corvel::data
