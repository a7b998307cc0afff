#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_group_planning.h"

#include "corvel_engine/tests/mortgage_reconciliation/mortgage_reporting_fixtures.h"

#include <gtest/gtest.h>

namespace corvel::engine {

using namespace mortgage_fixtures;

namespace {

using domain::MortgageCostCategory;
using domain::MortgagePaymentFunding;
using GroupPlanCode = MortgagePlanningIssueCode;
using GroupPlanKind = MortgagePlanningPieceKind;

// Listing 1; loan 2; tax account 3; yearly document 10 at revision 2 with confirmation 20;
// statement 30.
const domain::DomainId groupPlanLoan = mortgageId(2);
const domain::DomainId groupPlanDocument = mortgageId(10);
const domain::DomainId groupPlanConfirmation = mortgageId(20);
const domain::DomainId groupPlanStatement = mortgageId(30);

struct GroupPlanScenario {
    MortgageCostCategory category = MortgageCostCategory::propertyTax;
    MortgagePaymentFunding funding = MortgagePaymentFunding::escrow;
    std::int64_t cost = 1200;
    // Pooled escrow of loan 2 on 2024-03-15; none when absent.
    std::optional<std::int64_t> escrow = 1000;
    bool used = false;
    bool withPiece = true;
    QList<MortgageReportingIssue> issues = {};
    QList<MortgageReportingEstimate> estimates = {};
    QList<MortgagePlanningPiece> output = {};
};

MortgageReportingKey groupPlanKey(MortgageCostCategory category) {
    return mortgageKey(category, "USD", 1, category == MortgageCostCategory::interest ? 2 : 3);
}

QList<MortgagePlanningPiece> groupPlanApply(const GroupPlanScenario& scenario) {
    const MortgageReportingKey key = groupPlanKey(scenario.category);
    const domain::MortgageCategoryAmount amount(
        scenario.cost, scenario.category, mortgageDay("2024-12-31"), mortgageDay("2024-01-01"),
        domain::MortgageAmountEvidence::reportedCost, key.obligationId(),
        QStringLiteral("document"),
        {.paymentFunding = scenario.funding, .escrowLoanIds = {groupPlanLoan}});
    const domain::MortgageRecord document{
        .id = groupPlanDocument,
        .portfolioId = mortgageId(99),
        .revision = 2,
        .state = domain::MortgageRecordState::active,
        .input = domain::MortgageRecordInput({
            .kind = domain::MortgageRecordKind::annualDocument,
            .propertyId = key.propertyId(),
            .currencyCode = QStringLiteral("USD"),
            .categories = {amount},
        }),
        .createdAt = domain::Instant::fromMicrosecondsSinceEpoch(0),
        .updatedAt = domain::Instant::fromMicrosecondsSinceEpoch(0),
    };
    const domain::MortgageConfirmationRecord confirmation{
        .id = groupPlanConfirmation,
        .recordId = groupPlanDocument,
        .sourceRevision = 2,
        .amount = amount,
        .confirmedAt = domain::Instant::fromMicrosecondsSinceEpoch(0),
        .isCurrent = true,
        .supersedes = {},
    };
    QList<MortgageReportingPiece> pieces;
    if (scenario.withPiece) {
        pieces.append(MortgageReportingPiece{
            .kind = MortgageReportingPieceKind::annualConfirmation,
            .sourceId = groupPlanDocument,
            .sourceRevision = 2,
            .amountMinor = scenario.cost,
            .allocatedMinor = std::nullopt,
            .allocationVersion = std::nullopt,
            .period = mortgagePeriod("2024-01-01", "2024-12-31"),
            .confirmationId = groupPlanConfirmation,
        });
    }
    const MortgageReportingResult reporting(
        mortgagePeriod("2024-01-01", "2024-12-31"),
        {MortgageReportingGroup{
            .key = key,
            .status = MortgageReportingStatus::provisional,
            .paidMinor = std::nullopt,
            .reportingMinor = scenario.withPiece ? std::optional(scenario.cost) : std::nullopt,
            .differenceMinor = std::nullopt,
            .allocatedMinor = std::nullopt,
            .hasPayments = false,
            .pieces = pieces,
            .uncoveredPeriods = {},
            .issues = scenario.issues,
            .estimates = scenario.estimates,
        }},
        {});
    QList<MortgagePlanningPiece> pooled;
    if (scenario.escrow) {
        pooled.append(MortgagePlanningPiece({
            .propertyId = key.propertyId(),
            .currencyCode = QStringLiteral("USD"),
            .kind = GroupPlanKind::pooledEscrowEstimate,
            .amountMinor = scenario.escrow,
            .allocatedMinor = std::nullopt,
            .sourceRevisions = {{groupPlanStatement, 1}},
            .period = mortgagePeriod("2024-03-15", "2024-03-15"),
            .loanIds = {groupPlanLoan},
        }));
    }
    QSet<domain::DomainId> used;
    if (scenario.used) {
        used.insert(groupPlanConfirmation);
    }
    const auto planned = MortgageReportingGroupPlanning::apply(
        reporting, {document}, {confirmation}, pooled, used, {}, scenario.output);
    EXPECT_TRUE(planned.has_value());
    return planned.value_or(QList<MortgagePlanningPiece>{});
}

QList<GroupPlanCode> groupPlanCodes(const MortgagePlanningPiece& piece) {
    QList<GroupPlanCode> codes;
    for (const MortgagePlanningIssue& issue : piece.issues()) {
        codes.append(issue.code());
    }
    return codes;
}

MortgageReportingEstimate groupPlanEstimate(const char* start, const char* end, bool current) {
    return MortgageReportingEstimate(groupPlanStatement, 1,
                                     groupPlanKey(MortgageCostCategory::interest),
                                     mortgagePeriod(start, end), 300, groupPlanStatement, 1,
                                     current, std::nullopt, std::nullopt);
}

TEST(MortgageReportingGroupPlanningTest, EscrowPaidCostsCountOnlyWhereNoPooledEscrowStands) {
    struct Case {
        const char* name;
        GroupPlanScenario scenario;
        bool included;
        QList<GroupPlanCode> codes;
    };
    const Case cases[]{
        {"covered by pooled escrow", {}, false, {GroupPlanCode::partialBreakdown}},
        {"pooled escrow reaches the cost", {.escrow = 1200}, false, {}},
        {"confirmation replaced the escrow", {.used = true}, true, {}},
        {"paid directly", {.funding = MortgagePaymentFunding::direct}, true, {}},
        {"no pooled escrow", {.escrow = std::nullopt}, true, {}},
        {"mortgage insurance", {.category = MortgageCostCategory::mortgageInsurance}, true, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QList<MortgagePlanningPiece> pieces = groupPlanApply(test.scenario);
        ASSERT_EQ(pieces.size(), 1);
        EXPECT_EQ(pieces[0].kind(), GroupPlanKind::reconciledCost);
        EXPECT_EQ(pieces[0].includedInTotal(), test.included);
        EXPECT_EQ(groupPlanCodes(pieces[0]), test.codes);
        EXPECT_EQ(pieces[0].amountMinor(), test.scenario.cost);
        EXPECT_EQ(pieces[0].confirmationIds(), QList{groupPlanConfirmation});
        EXPECT_EQ(pieces[0].loanIds(), QList{groupPlanLoan});
    }
}

TEST(MortgageReportingGroupPlanningTest, GroupIssuesRideOnAnExcludedCarrier) {
    const QList<MortgageReportingIssue> issues{
        MortgageReportingIssue(MortgageReportingIssueCode::sourceInvalidated, {groupPlanDocument}),
        MortgageReportingIssue(MortgageReportingIssueCode::overlappingFinalSources,
                               {groupPlanDocument, mortgageId(77)}),
    };
    const std::pair<std::optional<std::int64_t>, QList<GroupPlanCode>> cases[]{
        {1000,
         {GroupPlanCode::incompleteObligationCoverage,
          GroupPlanCode::incompleteObligationCoverage}},
        {std::nullopt,
         {GroupPlanCode::incompleteObligationCoverage, GroupPlanCode::conflictingCoverage}},
    };
    for (const auto& [escrow, codes] : cases) {
        const QList<MortgagePlanningPiece> pieces =
            groupPlanApply({.escrow = escrow, .issues = issues});
        ASSERT_EQ(pieces.size(), 2);
        EXPECT_FALSE(pieces[0].includedInTotal());
        EXPECT_FALSE(pieces[0].amountMinor().has_value());
        EXPECT_EQ(groupPlanCodes(pieces[0]), codes);
        // Only known records are listed as sources.
        EXPECT_EQ(pieces[0].sourceRevisions(),
                  (QMap<domain::DomainId, std::int64_t>{{groupPlanDocument, 2}}));
    }
}

TEST(MortgageReportingGroupPlanningTest, EstimatesAndMissingSources) {
    // An interest group without costs: the estimates do not cover the year, so a placeholder
    // keeps the total unknown; one reaching past the year is partial, a stale one has no amount.
    const QList<MortgageReportingEstimate> estimates{
        groupPlanEstimate("2024-12-01", "2025-01-31", true),
        groupPlanEstimate("2024-06-01", "2024-06-30", false),
    };
    const QList<MortgagePlanningPiece> pieces = groupPlanApply(
        {.category = MortgageCostCategory::interest, .withPiece = false, .estimates = estimates});
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_TRUE(pieces[0].includedInTotal());
    EXPECT_FALSE(pieces[0].amountMinor().has_value());
    EXPECT_EQ(groupPlanCodes(pieces[0]), QList{GroupPlanCode::partialAttribution});
    EXPECT_EQ(pieces[1].kind(), GroupPlanKind::reviewedCategoryEstimate);
    EXPECT_EQ(pieces[1].amountMinor(), 300);
    EXPECT_TRUE(pieces[1].includedInTotal());
    EXPECT_EQ(groupPlanCodes(pieces[1]), QList{GroupPlanCode::partialAttribution});
    EXPECT_FALSE(pieces[2].amountMinor().has_value());
    EXPECT_TRUE(pieces[2].issues().isEmpty());

    // The statement step already planned this loan's interest: no placeholder.
    const MortgagePlanningPiece planned({
        .propertyId = mortgageId(1),
        .currencyCode = QStringLiteral("USD"),
        .kind = GroupPlanKind::reviewedCategoryEstimate,
        .amountMinor = 300,
        .allocatedMinor = std::nullopt,
        .sourceRevisions = {{groupPlanStatement, 1}},
        .period = mortgagePeriod("2024-06-01", "2024-06-30"),
        .loanIds = {groupPlanLoan},
    });
    EXPECT_TRUE(
        groupPlanApply(
            {.category = MortgageCostCategory::interest, .withPiece = false, .output = {planned}})
            .isEmpty());
}

}  // namespace

}  // namespace corvel::engine
