#include "corvel_workflows/properties/property_cost_settings_store.h"

#include "corvel_data/database/portfolio_database_gateway.h"
#include "corvel_data/repositories/sql_audit_event_repository.h"
#include "corvel_data/repositories/sql_portfolio_repository.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tests/database/open_test_workspace.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace corvel::workflows {
namespace {

using domain::DomainId;
using domain::Instant;
using domain::LocalDate;
using domain::PropertyCostCategory;
using domain::PropertyCostCategoryOverride;
using domain::PropertyCostMethod;
using domain::PropertyCostSettings;

LocalDate costDate(const char* text) {
    return *LocalDate::parse(QString::fromLatin1(text));
}

Instant costInstant(std::int64_t seconds) {
    return Instant::fromMicrosecondsSinceEpoch(1'700'000'000'000'000 + seconds * 1'000'000);
}

const PropertyCostSettings settingsA(PropertyCostMethod::bookedNights, false, std::nullopt);
const PropertyCostSettings settingsB(PropertyCostMethod::rentalArea, true, std::nullopt);

class PropertyCostSettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        gateway_ = data::testing::openTestWorkspace(dir_.filePath("w.sqlite"));
        portfolio_ = gateway_->portfolios().activePortfolio().value().portfolioId();
        property_ = gateway_->idGenerator().next();
    }

    PropertyCostSettingsStore store() const {
        return PropertyCostSettingsStore(gateway_->auditEvents());
    }

    void save(const char* from, const PropertyCostSettings& settings, std::int64_t at) {
        const auto saved = store().save(costDate(from), gateway_->idGenerator().next(),
                                        costInstant(at), portfolio_, property_, settings);
        ASSERT_TRUE(saved.has_value()) << saved.error().message().toStdString();
    }
    std::int64_t auditRows() {
        const auto count = gateway_->database().connection().scalar<std::int64_t>(
            "SELECT count(*) FROM audit_events");
        return count.has_value() && count->has_value() ? **count : -1;
    }

    QTemporaryDir dir_;
    std::unique_ptr<data::PortfolioDatabaseGateway> gateway_;
    DomainId portfolio_ =
        *DomainId::tryParse(QStringLiteral("0190f0e2-7b3a-7c4d-8e5f-0123456789ab"));
    DomainId property_ = portfolio_;
};

TEST_F(PropertyCostSettingsStoreTest, PeriodsSplitWhereTheRentalShareChanges) {
    save("2024-01-01", settingsA, 1);
    save("2024-03-01", settingsB, 2);

    const auto year =
        store().forPeriod(portfolio_, property_, costDate("2024-01-01"), costDate("2024-12-31"));
    ASSERT_TRUE(year.has_value());
    EXPECT_TRUE(year->changesWithinPeriod);
    EXPECT_FALSE(year->settings.has_value());
    ASSERT_EQ(year->periods.size(), 2);
    EXPECT_EQ(year->periods[0].start.text(), "2024-01-01");
    EXPECT_EQ(year->periods[0].endInclusive.text(), "2024-02-29");
    EXPECT_TRUE(year->periods[0].settings.sameAs(settingsA));
    EXPECT_EQ(year->periods[1].start.text(), "2024-03-01");
    EXPECT_EQ(year->periods[1].endInclusive.text(), "2024-12-31");
    EXPECT_TRUE(year->periods[1].settings.sameAs(settingsB));

    // A change on the first day is the base; after the change there is one period.
    const auto spring =
        store().forPeriod(portfolio_, property_, costDate("2024-03-01"), costDate("2024-03-31"));
    ASSERT_TRUE(spring.has_value());
    EXPECT_FALSE(spring->changesWithinPeriod);
    ASSERT_TRUE(spring->settings.has_value());
    EXPECT_TRUE(spring->settings->sameAs(settingsB));
    ASSERT_EQ(spring->periods.size(), 1);

    EXPECT_TRUE(
        store().at(portfolio_, property_, costDate("2024-02-29"))->value().sameAs(settingsA));
    EXPECT_FALSE(store().at(portfolio_, property_, costDate("2023-12-31"))->has_value());
}

TEST_F(PropertyCostSettingsStoreTest, ReadsWithoutABaseOrWithFlagOnlyChanges) {
    const auto empty =
        store().forPeriod(portfolio_, property_, costDate("2024-01-01"), costDate("2024-12-31"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->settings || empty->changesWithinPeriod || !empty->periods.isEmpty());

    save("2024-06-01", settingsA, 1);
    const auto noBase =
        store().forPeriod(portfolio_, property_, costDate("2024-01-01"), costDate("2024-12-31"));
    EXPECT_TRUE(noBase->changesWithinPeriod);
    EXPECT_FALSE(noBase->settings.has_value());
    EXPECT_TRUE(noBase->periods.isEmpty());

    // Only the reimbursement flag changes on the last day: a change, but no new period, and
    // none at all when only the rental share is asked about.
    const PropertyCostSettings reimbursed(PropertyCostMethod::bookedNights, false, std::nullopt,
                                          true);
    save("2024-12-31", reimbursed, 2);
    const auto flags =
        store().forPeriod(portfolio_, property_, costDate("2024-06-01"), costDate("2024-12-31"));
    EXPECT_TRUE(flags->changesWithinPeriod);
    EXPECT_EQ(flags->periods.size(), 1);
    const auto share =
        store().forPeriod(portfolio_, property_, costDate("2024-06-01"), costDate("2024-12-31"),
                          {.category = std::nullopt, .rentalShareOnly = true});
    EXPECT_FALSE(share->changesWithinPeriod);
    ASSERT_TRUE(share->settings.has_value());

    const auto inverted =
        store().forPeriod(portfolio_, property_, costDate("2024-02-01"), costDate("2024-01-31"));
    ASSERT_FALSE(inverted.has_value());
    EXPECT_EQ(inverted.error().kind(), PropertyCostSettingsFailure::Kind::argument);
    EXPECT_EQ(inverted.error().message(), "Invalid cost period");
}

TEST_F(PropertyCostSettingsStoreTest,
       TheLaterRecordingWinsForOneDateAndSavingWhatIsInForceWritesNothing) {
    save("2024-01-01", settingsB, 5);
    save("2024-01-01", settingsA, 9);
    EXPECT_TRUE(
        store().at(portfolio_, property_, costDate("2024-01-01"))->value().sameAs(settingsA));

    const std::int64_t rows = auditRows();
    const auto again = store().save(costDate("2024-02-01"), gateway_->idGenerator().next(),
                                    costInstant(20), portfolio_, property_, settingsA);
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(*again);
    EXPECT_EQ(auditRows(), rows);

    const PropertyCostSettings invalid(PropertyCostMethod::custom, false, std::nullopt);
    const auto refused = store().save(costDate("2024-02-01"), gateway_->idGenerator().next(),
                                      costInstant(21), portfolio_, property_, invalid);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "Invalid property cost settings");
    EXPECT_EQ(auditRows(), rows);
}

TEST_F(PropertyCostSettingsStoreTest, AnEventOfAnotherPortfolioFailsEveryRead) {
    save("2024-01-01", settingsA, 1);
    // The same listing's event recorded under another portfolio id.
    const auto metadata =
        domain::SafeAuditMetadata::tryCreate(settingsB.metadata(costDate("2024-02-01")));
    ASSERT_TRUE(metadata.has_value());
    const domain::AuditEvent foreign(gateway_->idGenerator().next(), gateway_->idGenerator().next(),
                                     costInstant(3), domain::AuditActorKind::user,
                                     domain::AuditActionKind::settingsUpdated,
                                     "property_cost_settings", property_, property_, *metadata);
    // The portfolio does not exist here, so the row goes in with foreign keys off.
    ASSERT_TRUE(gateway_->database().connection().exec("PRAGMA foreign_keys = OFF").has_value());
    ASSERT_TRUE(data::insertAuditEventRow(gateway_->database().connection(), foreign).has_value());

    const auto read = store().at(portfolio_, property_, costDate("2024-03-01"));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind(), PropertyCostSettingsFailure::Kind::state);
    EXPECT_EQ(read.error().message(), "property_cost_settings_scope");
    EXPECT_FALSE(
        store()
            .forPeriod(portfolio_, property_, costDate("2024-01-01"), costDate("2024-12-31"))
            .has_value());
}

TEST_F(PropertyCostSettingsStoreTest, CategoryChoicesFoldPairByPairAndApplyOnlyTheirFlags) {
    const auto remember = [&](PropertyCostCategoryOverride choice, std::int64_t at) {
        const auto saved = store().rememberCategory(choice, gateway_->idGenerator().next(),
                                                    costInstant(at), portfolio_, property_);
        ASSERT_TRUE(saved.has_value()) << saved.error().message().toStdString();
    };
    EXPECT_FALSE(store()
                     .categoryOverride(portfolio_, property_, PropertyCostCategory::utilities)
                     ->has_value());
    remember({.method = PropertyCostMethod::rentalArea}, 1);
    remember({.reimbursement = true, .includePrincipal = false}, 2);

    const auto folded =
        store().categoryOverride(portfolio_, property_, PropertyCostCategory::utilities);
    ASSERT_TRUE(folded.has_value() && folded->has_value());
    EXPECT_EQ((*folded)->method, PropertyCostMethod::rentalArea);
    EXPECT_EQ((*folded)->reimbursement, true);
    EXPECT_FALSE(store()
                     .categoryOverride(portfolio_, property_, PropertyCostCategory::expenses)
                     ->has_value());

    save("2024-01-01", settingsA, 3);
    const auto defaults =
        store().forPeriod(portfolio_, property_, costDate("2024-01-01"), costDate("2024-01-31"),
                          {.category = PropertyCostCategory::utilities, .rentalShareOnly = false});
    ASSERT_TRUE(defaults.has_value() && defaults->settings.has_value());
    // The category's flags apply; its method is left to the caller through the choices.
    EXPECT_TRUE(defaults->settings->needsReimbursement());
    EXPECT_EQ(defaults->settings->method(), PropertyCostMethod::bookedNights);
    EXPECT_EQ(defaults->categoryChoices, **folded);
}

}  // namespace
}  // namespace corvel::workflows
