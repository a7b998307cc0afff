#include "corvel_engine/mortgage_reconciliation/mortgage_planning_result.h"

#include "corvel_engine/tests/mortgage_reconciliation/mortgage_reporting_fixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvel::engine {

using namespace mortgage_fixtures;

namespace {

using PlanKind = MortgagePlanningPieceKind;
using PlanCode = MortgagePlanningIssueCode;
using PlanStatus = MortgagePlanningStatus;

constexpr std::int64_t planMax = std::numeric_limits<std::int64_t>::max();

const MortgageReportingPeriod planYear = mortgagePeriod("2024-01-01", "2024-12-31");

struct PlanPieceCase {
    PlanKind kind;
    std::optional<std::int64_t> amount;
    std::optional<std::int64_t> allocated = 0;
    bool included = true;
    QList<PlanCode> codes = {};
    const char* currency = "USD";
    int source = 10;
};

MortgagePlanningPiece planPiece(const PlanPieceCase& wanted) {
    QList<MortgagePlanningIssue> issues;
    for (PlanCode code : wanted.codes) {
        issues.append(MortgagePlanningIssue(code, {mortgageId(wanted.source)}));
    }
    return MortgagePlanningPiece({
        .propertyId = mortgageId(1),
        .currencyCode = QString::fromLatin1(wanted.currency),
        .kind = wanted.kind,
        .amountMinor = wanted.amount,
        .allocatedMinor = wanted.allocated,
        .sourceRevisions = {{mortgageId(wanted.source), 3}},
        .period = mortgagePeriod("2024-03-01", "2024-03-31"),
        .issues = issues,
        .includedInTotal = wanted.included,
    });
}

MortgagePlanningResult planResult(const QList<PlanPieceCase>& cases,
                                  QList<MortgageReportingGroup> groups = {}) {
    QList<MortgagePlanningPiece> pieces;
    for (const PlanPieceCase& wanted : cases) {
        pieces.append(planPiece(wanted));
    }
    return MortgagePlanningResult(planYear, pieces,
                                  MortgageReportingResult(planYear, std::move(groups), {}));
}

QList<PlanCode> planCodes(const MortgagePlanningAggregate& aggregate) {
    QList<PlanCode> codes;
    for (const MortgagePlanningIssue& issue : aggregate.issues) {
        codes.append(issue.code());
    }
    return codes;
}

using PlanAmount = std::optional<std::int64_t>;

struct PlanTotalCase {
    const char* name;
    QList<PlanPieceCase> pieces;
    PlanAmount costBasis;
    PlanAmount principal;
    PlanAmount cost;
    PlanAmount allocated;
    PlanAmount escrow;
    PlanStatus status;
    QList<PlanCode> codes;
};

TEST(MortgagePlanningResultTest, TotalsSumIncludedPiecesAndDeriveTheStatus) {
    const PlanTotalCase cases[] = {
        {"no pieces", {}, 0, 0, 0, 0, 0, PlanStatus::reconciled, {}},
        {"estimates and principal",
         {{PlanKind::reconciledCost, 100, 50},
          {PlanKind::yearlyCostProjection, 200, 100},
          {PlanKind::pooledEscrowEstimate, 300, 0},
          {PlanKind::remainingEscrowEstimate, -20, -10},
          {PlanKind::principalPlanning, 40, std::nullopt},
          {.kind = PlanKind::reconciledCost,
           .amount = 7,
           .codes = {PlanCode::legacyOverlap},
           .currency = "EUR"}},
         580,
         40,
         620,
         140,
         280,
         PlanStatus::estimated,
         {}},
        {"only reconciled costs and projections",
         {{PlanKind::reconciledCost, 100, 50}, {PlanKind::yearlyCostProjection, 200, 100}},
         300,
         0,
         300,
         150,
         0,
         PlanStatus::reconciled,
         {}},
        {"an interest estimate",
         {{PlanKind::reviewedCategoryEstimate, 100, 50}},
         100,
         0,
         100,
         50,
         0,
         PlanStatus::estimated,
         {}},
        {"an excluded piece adds nothing but its issue asks for review",
         {{PlanKind::reconciledCost, 100, 50},
          {.kind = PlanKind::pooledEscrowEstimate,
           .amount = 300,
           .included = false,
           .codes = {PlanCode::partialBreakdown}}},
         100,
         0,
         100,
         50,
         0,
         PlanStatus::needsReview,
         {PlanCode::partialBreakdown}},
        {"a blocking issue on an excluded piece voids the cost",
         {{PlanKind::pooledEscrowEstimate, 300, 0},
          {PlanKind::principalPlanning, 40},
          {.kind = PlanKind::reconciledCost,
           .amount = 100,
           .included = false,
           .codes = {PlanCode::legacyOverlap}}},
         std::nullopt,
         40,
         std::nullopt,
         std::nullopt,
         300,
         PlanStatus::needsReview,
         {PlanCode::legacyOverlap}},
        {"an unknown amount or allocation",
         {{PlanKind::reconciledCost, std::nullopt, 50},
          {PlanKind::yearlyCostProjection, 10, std::nullopt}},
         std::nullopt,
         0,
         std::nullopt,
         std::nullopt,
         0,
         PlanStatus::needsReview,
         {}},
        {"an unknown principal",
         {{PlanKind::reconciledCost, 100, 50},
          {.kind = PlanKind::principalPlanning,
           .amount = std::nullopt,
           .codes = {PlanCode::unknownPrincipal}}},
         100,
         std::nullopt,
         std::nullopt,
         50,
         0,
         PlanStatus::needsReview,
         {PlanCode::unknownPrincipal}},
        {"two maximal costs overflow the cost basis without an overflow issue",
         {{PlanKind::reconciledCost, planMax}, {PlanKind::reconciledCost, planMax}},
         std::nullopt,
         0,
         std::nullopt,
         0,
         0,
         PlanStatus::needsReview,
         {}},
        {"intermediate sums past 64 bits are exact",
         {{PlanKind::reconciledCost, planMax},
          {PlanKind::reconciledCost, planMax},
          {PlanKind::reconciledCost, -planMax}},
         planMax,
         0,
         planMax,
         0,
         0,
         PlanStatus::reconciled,
         {}},
    };
    for (const PlanTotalCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const MortgagePlanningAggregate aggregate =
            planResult(testCase.pieces).total(QStringLiteral("USD"));
        EXPECT_EQ(aggregate.costBasisMinor, testCase.costBasis);
        EXPECT_EQ(aggregate.principalMinor, testCase.principal);
        EXPECT_EQ(aggregate.costMinor, testCase.cost);
        EXPECT_EQ(aggregate.allocatedMinor, testCase.allocated);
        EXPECT_EQ(aggregate.escrowEstimateMinor, testCase.escrow);
        EXPECT_EQ(aggregate.status, testCase.status);
        EXPECT_EQ(planCodes(aggregate), testCase.codes);
    }
}

TEST(MortgagePlanningResultTest, CostPastSixtyFourBitsIsAbsentWithAnOverflowIssue) {
    const MortgagePlanningResult result = planResult({
        {.kind = PlanKind::reconciledCost, .amount = planMax, .source = 12},
        {.kind = PlanKind::principalPlanning, .amount = 1, .source = 11},
        {.kind = PlanKind::principalPlanning, .amount = 0, .source = 12},
        {.kind = PlanKind::reconciledCost, .amount = 0, .included = false, .source = 13},
    });
    const MortgagePlanningAggregate aggregate = result.total(QStringLiteral("USD"));
    EXPECT_EQ(aggregate.costBasisMinor, planMax);
    EXPECT_EQ(aggregate.principalMinor, 1);
    EXPECT_EQ(aggregate.costMinor, std::nullopt);
    EXPECT_EQ(aggregate.status, PlanStatus::needsReview);
    // The sources of the included pieces only, once each, ascending.
    ASSERT_EQ(aggregate.issues.size(), 1);
    EXPECT_EQ(aggregate.issues[0],
              MortgagePlanningIssue(PlanCode::amountOverflow, {mortgageId(11), mortgageId(12)}));
}

TEST(MortgagePlanningResultTest, CategoryAmountComesFromTheReportingOfTheSameCurrency) {
    const auto group = [](const char* currency, std::int64_t reporting) {
        return MortgageReportingGroup{
            .key = mortgageKey(domain::MortgageCostCategory::interest, currency),
            .status = MortgageReportingStatus::finalized,
            .paidMinor = reporting,
            .reportingMinor = reporting,
            .differenceMinor = 0,
            .allocatedMinor = 0,
            .hasPayments = true,
            .pieces = {},
            .uncoveredPeriods = {},
            .issues = {},
            .estimates = {},
        };
    };
    const MortgagePlanningResult result =
        planResult({{PlanKind::reconciledCost, 100}}, {group("EUR", 900), group("USD", 1200)});
    EXPECT_EQ(result.total(QStringLiteral("USD")).categoryMinor, 1200);
    EXPECT_EQ(result.total(QStringLiteral("EUR")).categoryMinor, 900);
    EXPECT_EQ(result.total(QStringLiteral("EUR")).costMinor, 0);
    // A malformed currency code has no amounts of either kind and does not throw.
    const MortgagePlanningAggregate malformed = result.total(QStringLiteral("us dollars"));
    EXPECT_EQ(malformed.categoryMinor, std::nullopt);
    EXPECT_EQ(malformed.costMinor, 0);
}

TEST(MortgagePlanningResultTest, CopiesKeepEveryFieldButInclusionAndIssues) {
    const MortgagePlanningPiece original({
        .propertyId = mortgageId(1),
        .currencyCode = QStringLiteral("USD"),
        .kind = PlanKind::yearlyCostProjection,
        .amountMinor = 100,
        .allocatedMinor = 40,
        .sourceRevisions = {{mortgageId(10), 2}},
        .period = mortgagePeriod("2024-02-01", "2024-02-29"),
        .issues = {MortgagePlanningIssue(PlanCode::missingRentalShare)},
        .confirmationIds = {mortgageId(20)},
        .loanIds = {mortgageId(30), mortgageId(31)},
        .category = domain::MortgageCostCategory::propertyTax,
        .obligationId = mortgageId(40),
    });
    const MortgagePlanningPiece excluded = original.withInclusion(false);
    const MortgagePlanningPiece flagged =
        original.withInclusion(true, {MortgagePlanningIssue(PlanCode::conflictingCoverage)});
    for (const MortgagePlanningPiece* copy : {&excluded, &flagged}) {
        EXPECT_EQ(copy->propertyId(), original.propertyId());
        EXPECT_EQ(copy->currencyCode(), original.currencyCode());
        EXPECT_EQ(copy->kind(), original.kind());
        EXPECT_EQ(copy->amountMinor(), original.amountMinor());
        EXPECT_EQ(copy->allocatedMinor(), original.allocatedMinor());
        EXPECT_EQ(copy->sourceRevisions(), original.sourceRevisions());
        EXPECT_EQ(copy->period(), original.period());
        EXPECT_EQ(copy->confirmationIds(), original.confirmationIds());
        EXPECT_EQ(copy->loanIds(), original.loanIds());
        EXPECT_EQ(copy->category(), original.category());
        EXPECT_EQ(copy->obligationId(), original.obligationId());
    }
    EXPECT_FALSE(excluded.includedInTotal());
    EXPECT_EQ(excluded.issues(), original.issues());
    EXPECT_TRUE(flagged.includedInTotal());
    EXPECT_EQ(flagged.issues(),
              QList<MortgagePlanningIssue>{MortgagePlanningIssue(PlanCode::conflictingCoverage)});
}

TEST(MortgagePlanningResultTest, IssueKeepsDistinctSourceIdsInAscendingOrder) {
    const MortgagePlanningIssue issue(PlanCode::legacyOverlap,
                                      {mortgageId(3), mortgageId(1), mortgageId(3), mortgageId(2)});
    EXPECT_EQ(issue.sourceIds(), (QList{mortgageId(1), mortgageId(2), mortgageId(3)}));
}

}  // namespace

}  // namespace corvel::engine
