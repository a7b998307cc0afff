#include "corvel_engine/mortgage_reconciliation/mortgage_building_allocation.h"

#include "corvel_engine/stage_a/building_cost_calculator.h"

#include "corvel_domain/buildings/building_cost_snapshot.h"
#include "corvel_domain/mortgage/mortgage_record_input.h"
#include "corvel_domain/tests/buildings/building_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace corvel;
using namespace corvel::engine;
using corvel::domain::fixtures::date;
using corvel::domain::fixtures::id;
namespace dom = corvel::domain;

namespace {

// The building (group 2, portfolio 3, listings 21 and 22) and the record under validation.
const dom::DomainId mbPortfolio = id(3);
const dom::DomainId mbRecord = id(40);

dom::SharedBuildingConfiguration mbConfiguration() {
    return dom::fixtures::configuration({dom::fixtures::layout(5, 1, "0001-01-01")});
}

// A review of the amount over the days, one slice per calendar month of them when `monthly`,
// else one slice for the whole range.
dom::BuildingCostReview mbReview(std::int64_t amount, const dom::LocalDate& start,
                                 const dom::LocalDate& end, int sourceRevision, bool monthly) {
    QList<dom::BuildingCostSlice> slices;
    if (monthly) {
        QDate from = QDate::fromString(start.text(), Qt::ISODate);
        const QDate last = QDate::fromString(end.text(), Qt::ISODate);
        QList<std::pair<QDate, QDate>> months;
        while (from <= last) {
            const QDate monthEnd =
                std::min(QDate(from.year(), from.month(), from.daysInMonth()), last);
            months.append({from, monthEnd});
            from = monthEnd.addDays(1);
        }
        std::int64_t left = amount;
        for (qsizetype i = 0; i < months.size(); ++i) {
            const std::int64_t part = i + 1 == months.size() ? left : amount / months.size();
            left -= part;
            slices.append(dom::BuildingCostSlice::create(
                              date(months[i].first.toString(Qt::ISODate).toLatin1().constData()),
                              date(months[i].second.toString(Qt::ISODate).toLatin1().constData()),
                              part, {id(21), id(22)}, true)
                              .value());
        }
    } else {
        slices.append(
            dom::BuildingCostSlice::create(start, end, amount, {id(21), id(22)}, true).value());
    }
    return dom::BuildingCostReview::create(id(7), mbRecord, id(2), sourceRevision, 1, 9, amount,
                                           QStringLiteral("USD"), start, end, slices)
        .value();
}

QMap<dom::DomainId, dom::MortgageMonthlyRentalShare> mbChoices(QList<dom::DomainId> listings) {
    QMap<dom::DomainId, dom::MortgageMonthlyRentalShare> choices;
    for (const dom::DomainId& listing : listings) {
        choices.insert(listing,
                       dom::MortgageMonthlyRentalShare(dom::MortgageRentalUseMethod::noReduction));
    }
    return choices;
}

// A component whose stored split is exactly what the calculator makes of the review.
dom::MortgageBuildingComponent mbComponent(const dom::BuildingCostReview& review) {
    const BuildingCostAllocationPlan plan =
        calculateBuildingCost(review, mbConfiguration()).value();
    return {dom::BuildingCostSnapshot(review, mbConfiguration(),
                                      plan.privateExcludedMinor().toLong(), plan.fingerprint()),
            mbChoices({id(21), id(22)})};
}

// Components reviewed at the revision for every cost of the fields, so the input is valid.
dom::MortgageRecordInputFields mbReviewed(dom::MortgageRecordInputFields fields,
                                          int sourceRevision = 3, bool monthly = true) {
    const auto amounts = mortgageBuildingAmounts(dom::MortgageRecordInput(fields)).value();
    for (const MortgageBuildingAmount& amount : amounts) {
        fields.buildingComponents.insert(
            amount.key, mbComponent(mbReview(amount.amountMinor, amount.start, amount.end,
                                             sourceRevision, monthly)));
    }
    return fields;
}

dom::MortgageRecordInputFields mbStatement(std::optional<std::int64_t> escrow = 30'000) {
    dom::MortgageRecordInputFields fields;
    fields.kind = dom::MortgageRecordKind::monthlyStatement;
    fields.buildingGroupId = id(2);
    fields.currencyCode = QStringLiteral("USD");
    fields.costMonth = date("2024-03-01");
    fields.principalMinor = 50'000;
    fields.interestMinor = 100'001;
    fields.escrowMinor = escrow;
    return fields;
}

dom::MortgageCategoryAmount mbTax(const char* start, const char* end,
                                  std::int64_t amount = 120'000) {
    return dom::MortgageCategoryAmount(amount, dom::MortgageCostCategory::propertyTax, date(end),
                                       date(start), dom::MortgageAmountEvidence::reportedCost,
                                       id(60), QStringLiteral("document"));
}

dom::MortgageRecordInputFields mbAnnual(const char* start, const char* end) {
    dom::MortgageRecordInputFields fields;
    fields.kind = dom::MortgageRecordKind::annualDocument;
    fields.buildingGroupId = id(2);
    fields.currencyCode = QStringLiteral("USD");
    fields.categories = {mbTax(start, end)};
    return fields;
}

std::expected<QMap<QString, BuildingCostAllocationPlan>, QString> mbRequire(
    const dom::MortgageRecordInputFields& fields, std::int64_t revision = 3) {
    return requireMortgageBuildingAllocations(dom::MortgageRecordInput(fields), mbPortfolio,
                                              mbRecord, revision);
}

void mbExpectFailure(const dom::MortgageRecordInputFields& fields, const char* code,
                     std::int64_t revision = 3) {
    const auto result = mbRequire(fields, revision);
    ASSERT_FALSE(result.has_value()) << code;
    EXPECT_EQ(result.error(), QString::fromLatin1(code));
}

TEST(MortgageBuildingAllocationTest, StatementAmountsComeInMonthlyThenCategoryOrder) {
    dom::MortgageRecordInputFields fields = mbStatement();
    fields.categories = {mbTax("2024-01-01", "2024-12-31", 7)};
    const auto amounts = mortgageBuildingAmounts(dom::MortgageRecordInput(fields)).value();
    ASSERT_EQ(amounts.size(), 4);
    EXPECT_EQ(amounts[0], (MortgageBuildingAmount{QStringLiteral("monthly.principal"), 50'000,
                                                  date("2024-03-01"), date("2024-03-31")}));
    EXPECT_EQ(amounts[1].key, QStringLiteral("monthly.interest"));
    EXPECT_EQ(amounts[2].key, QStringLiteral("monthly.escrow"));
    EXPECT_EQ(amounts[3], (MortgageBuildingAmount{fields.categories[0].key(), 7, date("2024-01-01"),
                                                  date("2024-12-31")}));

    fields.categories.append(mbTax("2024-01-01", "2024-12-31", 8));
    EXPECT_EQ(mortgageBuildingAmounts(dom::MortgageRecordInput(fields)).error(),
              QStringLiteral("mortgage_building_component_duplicate"));
    fields.costMonth.reset();
    EXPECT_EQ(mortgageBuildingAmounts(dom::MortgageRecordInput(fields)).error(),
              QStringLiteral("mortgage_building_month_required"));
}

TEST(MortgageBuildingAllocationTest, ListingInputHasNoPlansAndNoComponents) {
    dom::MortgageRecordInputFields fields = mbStatement();
    fields.buildingGroupId.reset();
    fields.propertyId = id(21);
    const auto plans = mbRequire(fields);
    ASSERT_TRUE(plans.has_value());
    EXPECT_TRUE(plans->isEmpty());

    fields.buildingComponents.insert(
        QStringLiteral("monthly.interest"),
        mbComponent(mbReview(100'001, date("2024-03-01"), date("2024-03-31"), 3, false)));
    mbExpectFailure(fields, "mortgage_building_target_required");
}

TEST(MortgageBuildingAllocationTest, EachMonthlyAmountNeedsItsOwnComponent) {
    const auto plans = mbRequire(mbReviewed(mbStatement()));
    ASSERT_TRUE(plans.has_value()) << plans.error().toStdString();
    EXPECT_EQ(plans->keys(),
              (QList<QString>{QStringLiteral("monthly.escrow"), QStringLiteral("monthly.interest"),
                              QStringLiteral("monthly.principal")}));
    const BuildingCostAllocationPlan& interest =
        plans->find(QStringLiteral("monthly.interest")).value();
    EXPECT_EQ(interest.originalAmount().minorUnits(), 100'001);
    EXPECT_EQ(interest.propertyTotalsMinor().size(), 2);

    // Without escrow the statement has two costs: a third component is surplus.
    dom::MortgageRecordInputFields surplus = mbReviewed(mbStatement());
    surplus.escrowMinor.reset();
    mbExpectFailure(surplus, "mortgage_building_review_required");
    EXPECT_TRUE(mbRequire(mbReviewed(mbStatement(std::nullopt))).has_value());

    dom::MortgageRecordInputFields missing = mbReviewed(mbStatement());
    missing.buildingComponents.remove(QStringLiteral("monthly.principal"));
    mbExpectFailure(missing, "mortgage_building_review_required");

    dom::MortgageRecordInputFields empty = mbStatement(std::nullopt);
    empty.principalMinor.reset();
    empty.interestMinor.reset();
    mbExpectFailure(empty, "mortgage_building_review_required");
}

TEST(MortgageBuildingAllocationTest, RecordLevelRefusalsComeFirst) {
    dom::MortgageRecordInputFields view = mbReviewed(mbStatement());
    view.allocationViewOf = id(41);
    mbExpectFailure(view, "mortgage_allocation_view_not_a_record");

    dom::MortgageRecordInputFields doubled = mbReviewed(mbStatement());
    doubled.monthlyRentalShare =
        dom::MortgageMonthlyRentalShare(dom::MortgageRentalUseMethod::noReduction);
    mbExpectFailure(doubled, "mortgage_building_double_rental_basis");

    dom::MortgageRecordInputFields undated = mbReviewed(mbStatement());
    undated.costMonth.reset();
    mbExpectFailure(undated, "mortgage_building_month_required");
}

TEST(MortgageBuildingAllocationTest, ReviewMustBeOfThisRecordRevisionBuildingAndAmounts) {
    // Reviewed at revision 3: good for the revision itself and later ones, not for earlier.
    EXPECT_TRUE(mbRequire(mbReviewed(mbStatement()), 3).has_value());
    EXPECT_TRUE(mbRequire(mbReviewed(mbStatement()), 4).has_value());
    mbExpectFailure(mbReviewed(mbStatement()), "mortgage_building_source_mismatch", 2);

    const std::function<void(dom::MortgageRecordInputFields&)> changes[]{
        [](auto& f) { f.interestMinor = 100'002; },
        [](auto& f) { f.costMonth = date("2024-04-01"); },
        [](auto& f) { f.currencyCode = QStringLiteral("EUR"); },
        [](auto& f) { f.buildingGroupId = id(9); },
    };
    for (const auto& change : changes) {
        dom::MortgageRecordInputFields fields = mbReviewed(mbStatement());
        change(fields);
        mbExpectFailure(fields, "mortgage_building_source_mismatch");
    }
    const auto otherRecord = requireMortgageBuildingAllocations(
        dom::MortgageRecordInput(mbReviewed(mbStatement())), mbPortfolio, id(41), 3);
    EXPECT_EQ(otherRecord.error(), QStringLiteral("mortgage_building_source_mismatch"));
    const auto otherPortfolio = requireMortgageBuildingAllocations(
        dom::MortgageRecordInput(mbReviewed(mbStatement())), id(42), mbRecord, 3);
    EXPECT_EQ(otherPortfolio.error(), QStringLiteral("mortgage_building_source_mismatch"));
}

TEST(MortgageBuildingAllocationTest, StoredSplitMustStillRecompute) {
    const QString key = QStringLiteral("monthly.interest");
    const auto restore = [&](const dom::MortgageRecordInputFields& fields, std::int64_t excluded,
                             QString fingerprint) {
        dom::MortgageRecordInputFields copy = fields;
        const dom::BuildingCostSnapshot& old = fields.buildingComponents.find(key)->allocation;
        copy.buildingComponents.find(key)->allocation = dom::BuildingCostSnapshot(
            old.review(), old.configuration(), excluded, std::move(fingerprint));
        return copy;
    };
    const dom::MortgageRecordInputFields fields = mbReviewed(mbStatement());
    const dom::BuildingCostSnapshot& stored = fields.buildingComponents.find(key)->allocation;
    mbExpectFailure(restore(fields, stored.excludedMinor(), QString(64, QChar(u'0'))),
                    "mortgage_building_calculation_invalid");
    mbExpectFailure(restore(fields, stored.excludedMinor() + 1, stored.calculationFingerprint()),
                    "mortgage_building_calculation_invalid");

    // A split stored from another layout no longer matches what this configuration yields.
    dom::MortgageRecordInputFields relaid = fields;
    const dom::BuildingLayout remeasured =
        dom::BuildingLayout::create(
            id(5), 1, dom::initialPropertyAreaDate(), true, 100'000, dom::AreaUnit::squareMeters,
            {dom::BuildingSpace(id(11), QStringLiteral("Upstairs"), 30'000),
             dom::BuildingSpace(id(12), QStringLiteral("Downstairs"), 60'000)},
            {dom::BuildingPropertyMapping(id(21), {id(11)}),
             dom::BuildingPropertyMapping(id(22), {id(12)})},
            true)
            .value();
    const auto other = dom::SharedBuildingConfiguration::create(
                           id(1), id(2), mbPortfolio, QStringLiteral("USD"), 1, id(4),
                           dom::fixtures::instant("2024-05-01T10:00:00.000Z"), {remeasured})
                           .value();
    const auto otherPlan = calculateBuildingCost(stored.review(), other).value();
    relaid.buildingComponents.find(key)->allocation = dom::BuildingCostSnapshot(
        stored.review(), mbConfiguration(), otherPlan.privateExcludedMinor().toLong(),
        otherPlan.fingerprint());
    mbExpectFailure(relaid, "mortgage_building_calculation_invalid");
}

TEST(MortgageBuildingAllocationTest, AnnualBuildingSplitMustBeMonthByMonth) {
    const auto monthly = mbRequire(mbReviewed(mbAnnual("2024-01-01", "2024-12-31")));
    ASSERT_TRUE(monthly.has_value()) << monthly.error().toStdString();
    EXPECT_EQ(monthly->first().periodPreviews().size(), 12);

    mbExpectFailure(mbReviewed(mbAnnual("2024-01-01", "2024-03-31"), 3, false),
                    "mortgage_building_monthly_schedule_required");
    EXPECT_TRUE(mbRequire(mbReviewed(mbAnnual("2024-01-01", "2024-01-31"), 3, false)).has_value());
}

TEST(MortgageBuildingAllocationTest, RentalChoicesNameExactlyTheSplitListingsPlainly) {
    const QString key = QStringLiteral("monthly.principal");
    const std::function<void(QMap<dom::DomainId, dom::MortgageMonthlyRentalShare>&)> changes[]{
        [](auto& c) { c.remove(id(22)); },
        [](auto& c) { c.insert(id(23), c.first()); },
        [](auto& c) {
            c.remove(id(22));
            c.insert(id(23), c.first());
        },
        [](auto& c) {
            c.insert(id(22), dom::MortgageMonthlyRentalShare(dom::MortgageRentalUseMethod::area,
                                                             std::nullopt, QStringLiteral("1"),
                                                             QStringLiteral("2")));
        },
        [](auto& c) {
            c.insert(id(22),
                     dom::MortgageMonthlyRentalShare(dom::MortgageRentalUseMethod::professional));
        },
    };
    for (const auto& change : changes) {
        dom::MortgageRecordInputFields fields = mbReviewed(mbStatement());
        change(fields.buildingComponents.find(key)->rentalChoices);
        mbExpectFailure(fields, "mortgage_building_rental_choices_invalid");
    }
}

}  // namespace
