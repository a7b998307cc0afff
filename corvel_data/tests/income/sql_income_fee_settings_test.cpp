#include "corvel_data/income/sql_income_repository.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/tables/property_listing_platform_row.h"
#include "corvel_data/tables/property_scope_row.h"
#include "corvel_data/tables/typed_insert.h"
#include "corvel_data/tests/core_schema_fixture.h"
#include "corvel_data/tests/repositories/scope_repository_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data::income_fee_settings_cases {
namespace {

using domain::DomainId;
using domain::IncomeFeeSchedule;
using testing::scopeId;

constexpr char feePlatformCreated[] = "2025-04-01T09:00:00.000Z";
constexpr char otherPortfolioText[] = "01890a5d-ac96-7000-8000-0000000000f1";

DomainId feeId(int number) {
    return *DomainId::tryParse(
        QStringLiteral("01890a5d-ac96-7000-8000-%1").arg(number, 12, 10, QLatin1Char('0')));
}

IncomeFeeSchedule feeSchedule(const DomainId& property, const DomainId& platform,
                              const char* earlier, const char* later,
                              std::optional<QString> changedOn = QStringLiteral("2025-06-01")) {
    return IncomeFeeSchedule(property, platform, QString::fromLatin1(earlier),
                             QString::fromLatin1(later), std::move(changedOn), true, true);
}

// Listing L with its Airbnb platform A and Vrbo platform V, and listing M with Airbnb platform B.
class IncomeFeeSettingsTest : public testing::ScopeRepositoryTest {
protected:
    void SetUp() override {
        ScopeRepositoryTest::SetUp();
        listingL = listing(QStringLiteral("Lake")).id;
        listingM = listing(QStringLiteral("Marsh")).id;
        platform(airbnbA, listingL, "airbnb", "Airbnb");
        platform(vrboV, listingL, "vrbo", "Vrbo");
        platform(airbnbB, listingM, "airbnb", "Airbnb");
    }

    void platform(const DomainId& id, const DomainId& property, const char* key, const char* label,
                  const DomainId* portfolioId = nullptr) {
        const auto inserted = insertCompanion(
            db(),
            PropertyListingPlatformRowsCompanion::insert(
                id.text(), (portfolioId != nullptr ? *portfolioId : portfolio).text(),
                property.text(), QString::fromLatin1(key), QString::fromLatin1(label), false, 1,
                QString::fromLatin1(feePlatformCreated), QString::fromLatin1(feePlatformCreated)));
        ASSERT_TRUE(inserted.has_value()) << testing::describe(inserted.error());
    }

    // An archived platform entry takes the next version.
    void archivePlatform(const DomainId& id) {
        ok(
            db().run("UPDATE property_listing_platforms SET version = version + 1, archived_at = "
                     "'2025-04-02T00:00:00.000Z' WHERE id = ?",
                     id.text()));
    }

    IncomeResult<std::monostate> save(const IncomeFeeSchedule& schedule) {
        return gateway->income().saveFeeSchedule(portfolio, schedule);
    }

    QList<IncomeFeeSchedule> schedules() {
        const auto read = gateway->income().feeSchedules(portfolio);
        EXPECT_TRUE(read.isSuccess()) << read.failure().code().toStdString();
        return read.isSuccess() ? read.value() : QList<IncomeFeeSchedule>{};
    }

    // Schedules and fee audit events, as one text: what a refused save must leave unchanged.
    QStringList written() {
        return query(
            "SELECT 'schedule ' || property_id || ' ' || platform_id || ' ' || schedule_json "
            "FROM income_fee_schedules UNION ALL SELECT 'audit ' || entity_id || ' ' || "
            "metadata_json FROM audit_events WHERE action_kind = 'settingsUpdated'");
    }

    static void refusedWith(const IncomeResult<std::monostate>& result, IncomeFailureKind kind,
                            const char* code) {
        ASSERT_TRUE(result.isRejected());
        EXPECT_EQ(result.failure().kind(), kind);
        EXPECT_EQ(result.failure().code(), QString::fromLatin1(code));
        EXPECT_FALSE(result.failure().retryable());
    }

    DomainId listingL = feeId(1);
    DomainId listingM = feeId(2);
    const DomainId airbnbA = feeId(10);
    const DomainId vrboV = feeId(11);
    const DomainId airbnbB = feeId(12);
};

TEST_F(IncomeFeeSettingsTest, OnlyRatesOfTwoDigitsWithUpToSixDecimalsAreSaved) {
    struct Case {
        const char* earlier;
        const char* later;
        std::optional<QString> changedOn;
        bool valid;
    };
    const Case cases[] = {
        {"3", "15.5", QStringLiteral("2025-06-01"), true},
        {"0", "99.999999", std::nullopt, true},
        {"100", "15", std::nullopt, false},
        {"3", "1.1234567", std::nullopt, false},
        {"-1", "15", std::nullopt, false},
        {"3", "", std::nullopt, false},
        {"3", "15,5", std::nullopt, false},
        {"3", "15", QStringLiteral("2025-02-30"), false},
        {"3", "15", QStringLiteral("June 1"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.earlier) + " / " + c.later);
        const QStringList before = written();
        const auto saved = save(feeSchedule(listingL, airbnbA, c.earlier, c.later, c.changedOn));
        if (c.valid) {
            EXPECT_TRUE(saved.isSuccess()) << saved.failure().code().toStdString();
        } else {
            refusedWith(saved, IncomeFailureKind::invalidInput, "income_fee_schedule_invalid");
            EXPECT_EQ(written(), before);
        }
    }
}

TEST_F(IncomeFeeSettingsTest, SavingAgainReplacesTheScheduleAndAuditsEachSave) {
    ASSERT_TRUE(save(feeSchedule(listingL, airbnbA, "3", "15.5")).isSuccess());
    const IncomeFeeSchedule second = feeSchedule(listingL, airbnbA, "4", "14", std::nullopt);
    ASSERT_TRUE(save(second).isSuccess());

    EXPECT_EQ(
        query("SELECT schedule_json FROM income_fee_schedules"),
        QStringList{
            QStringLiteral(
                "{\"property_id\":\"%1\",\"platform_id\":\"%2\",\"earlier_rate_percent\":\"4\","
                "\"later_rate_percent\":\"14\",\"changed_on\":null,\"approximate\":true,"
                "\"enabled\":true}")
                .arg(listingL.text(), airbnbA.text())});
    const QStringList updatedAt = query("SELECT updated_at FROM income_fee_schedules");
    ASSERT_EQ(updatedAt.size(), 1);
    EXPECT_TRUE(readStoredInstant(updatedAt[0]).has_value()) << updatedAt[0].toStdString();
    EXPECT_EQ(schedules(), QList<IncomeFeeSchedule>{second});

    const QString event = QStringLiteral(
                              "application|settingsUpdated|property|%1|"
                              "{\"operation\":\"income_fee_schedule_saved\","
                              "\"record_count\":\"1\"}")
                              .arg(listingL.text());
    EXPECT_EQ(query("SELECT actor_kind || '|' || action_kind || '|' || entity_type || '|' || "
                    "entity_id || '|' || metadata_json FROM audit_events WHERE metadata_json "
                    "LIKE '%income_fee_schedule_saved%'"),
              (QStringList{event, event}));
    // Each save has its own correlation.
    EXPECT_EQ(query("SELECT count(DISTINCT correlation_id) FROM audit_events WHERE action_kind "
                    "= 'settingsUpdated'"),
              QStringList{"2"});
}

TEST_F(IncomeFeeSettingsTest, APlatformOutsideTheScheduleScopeIsRefusedWritingNothing) {
    const DomainId otherPortfolio = scopeId(otherPortfolioText);
    const DomainId foreignListing = feeId(3);
    const DomainId foreignPlatform = feeId(13);
    ok(
        db().run("INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at) "
                 "VALUES (?, 'Other', 0, ?2, ?2)",
                 otherPortfolio.text(), QString::fromLatin1(feePlatformCreated)));
    PropertyScopeRowsCompanion::Slots foreign;
    foreign.id = foreignListing.text();
    foreign.portfolioId = otherPortfolio.text();
    foreign.displayName = QStringLiteral("Far");
    foreign.currencyCode = QStringLiteral("EUR");
    foreign.timeZoneId = QStringLiteral("Europe/Lisbon");
    foreign.createdAt = QString::fromLatin1(feePlatformCreated);
    foreign.updatedAt = QString::fromLatin1(feePlatformCreated);
    ASSERT_TRUE(insertCompanion(db(), PropertyScopeRowsCompanion(foreign)).has_value());
    platform(foreignPlatform, foreignListing, "airbnb", "Airbnb", &otherPortfolio);

    struct Case {
        const char* name;
        IncomeFeeSchedule schedule;
    };
    const Case cases[] = {
        {"MissingPlatform", feeSchedule(listingL, feeId(99), "3", "15")},
        {"NotAirbnb", feeSchedule(listingL, vrboV, "3", "15")},
        {"PlatformOfAnotherListing", feeSchedule(listingL, airbnbB, "3", "15")},
        {"ListingOfAnotherPortfolio", feeSchedule(foreignListing, foreignPlatform, "3", "15")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refusedWith(save(c.schedule), IncomeFailureKind::notFound, "income_fee_schedule_scope");
    }

    archivePlatform(airbnbB);
    refusedWith(save(feeSchedule(listingM, airbnbB, "3", "15")), IncomeFailureKind::notFound,
                "income_fee_schedule_scope");
    archive("properties", listingL);
    refusedWith(save(feeSchedule(listingL, airbnbA, "3", "15")), IncomeFailureKind::notFound,
                "income_fee_schedule_scope");
    EXPECT_EQ(written(), QStringList{});
}

TEST_F(IncomeFeeSettingsTest, ReadsSkipInvalidAndArchivedSchedulesButFailOnUndecodableOnes) {
    const IncomeFeeSchedule ofL = feeSchedule(listingL, airbnbA, "3", "15.5");
    const IncomeFeeSchedule ofM = feeSchedule(listingM, airbnbB, "5", "5", std::nullopt);
    ASSERT_TRUE(save(ofM).isSuccess());
    ASSERT_TRUE(save(ofL).isSuccess());
    // By property id, whatever the order of saving.
    const QList<IncomeFeeSchedule> byProperty =
        listingL.text() < listingM.text() ? QList{ofL, ofM} : QList{ofM, ofL};
    EXPECT_EQ(schedules(), byProperty);

    ok(
        db().run("UPDATE income_fee_schedules SET schedule_json = replace(schedule_json, "
                 "'\"later_rate_percent\":\"15.5\"', '\"later_rate_percent\":\"120\"') WHERE "
                 "platform_id = ?",
                 airbnbA.text()));
    EXPECT_EQ(schedules(), QList<IncomeFeeSchedule>{ofM});

    archivePlatform(airbnbB);
    EXPECT_EQ(schedules(), QList<IncomeFeeSchedule>{});

    ok(db().run("UPDATE income_fee_schedules SET schedule_json = '[1]' WHERE platform_id = ?",
                airbnbA.text()));
    const auto undecodable = gateway->income().feeSchedules(portfolio);
    ASSERT_TRUE(undecodable.isRejected());
    EXPECT_EQ(undecodable.failure().kind(), IncomeFailureKind::persistence);
    EXPECT_EQ(undecodable.failure().code(), QStringLiteral("db_internal_failure"));
}

TEST_F(IncomeFeeSettingsTest, PreferencesComeByBookedFromDate) {
    for (const auto& [platformId, bookedFrom, rate] :
         {std::tuple{airbnbA, "2025-05-01", "14"}, std::tuple{airbnbB, "2024-12-31", "3"},
          std::tuple{airbnbA, "2025-01-15", "15.5"}}) {
        ok(
            db().run("INSERT INTO income_fee_preferences (portfolio_id, property_id, platform_id, "
                     "booked_from, rate_percent, updated_at) VALUES (?, ?, ?, ?, ?, ?)",
                     portfolio.text(), listingL.text(), platformId.text(), bookedFrom, rate,
                     feePlatformCreated));
    }
    const auto read = gateway->income().feePreferences(portfolio);
    ASSERT_TRUE(read.isSuccess()) << read.failure().code().toStdString();
    EXPECT_EQ(read.value(),
              (QList<domain::IncomeFeePreference>{
                  {listingL, airbnbB, QStringLiteral("2024-12-31"), QStringLiteral("3")},
                  {listingL, airbnbA, QStringLiteral("2025-01-15"), QStringLiteral("15.5")},
                  {listingL, airbnbA, QStringLiteral("2025-05-01"), QStringLiteral("14")}}));
    const auto otherPortfolio = gateway->income().feePreferences(scopeId(otherPortfolioText));
    ASSERT_TRUE(otherPortfolio.isSuccess());
    EXPECT_TRUE(otherPortfolio.value().isEmpty());

    ok(
        db().run("UPDATE income_fee_preferences SET platform_id = 'airbnb' WHERE booked_from = "
                 "'2025-05-01'"));
    const auto damaged = gateway->income().feePreferences(portfolio);
    ASSERT_TRUE(damaged.isRejected());
    EXPECT_EQ(damaged.failure().code(), QStringLiteral("db_internal_failure"));
}

}  // namespace
}  // namespace corvel::data::income_fee_settings_cases
