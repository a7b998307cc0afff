#include "corvel_engine/mortgage_reconciliation/mortgage_escrow_replacement.h"

#include "corvel_engine/tests/mortgage_reconciliation/mortgage_reporting_fixtures.h"

#include <gtest/gtest.h>

namespace corvel::engine {

using namespace mortgage_fixtures;

namespace {

using domain::MortgageCostCategory;
using domain::MortgageObligationKind;
using ReplacementCode = MortgagePlanningIssueCode;

// Listing 1; loans 2 and 5; tax account 3 (and an extra tax account 6); insurance 4; yearly
// document 10 at revision 2; statements 30 and 31.
const domain::DomainId replacementProperty = mortgageId(1);
const domain::DomainId replacementLoan = mortgageId(2);
const domain::DomainId replacementTax = mortgageId(3);
const domain::DomainId replacementInsurance = mortgageId(4);
const domain::DomainId replacementOtherLoan = mortgageId(5);
const domain::DomainId replacementExtraTax = mortgageId(6);
const domain::DomainId replacementDocument = mortgageId(10);
const domain::DomainId replacementStatement = mortgageId(30);
const domain::DomainId replacementOtherStatement = mortgageId(31);

struct ReplacementCost {
    MortgageCostCategory category;
    const char* start = "2024-01-01";
    const char* end = "2024-12-31";
    QList<domain::DomainId> loans = {replacementLoan};
    bool reviewed = true;
    std::optional<domain::DomainId> obligation = std::nullopt;
};

struct ReplacementPooled {
    const char* day;
    domain::DomainId record = replacementStatement;
    QList<domain::DomainId> loans = {replacementLoan};
};

struct ReplacementScenario {
    QList<ReplacementCost> costs = {{MortgageCostCategory::propertyTax},
                                    {MortgageCostCategory::propertyInsurance}};
    QList<ReplacementPooled> pooled = {{"2024-03-15"}};
    MortgageReportingPeriod period = mortgagePeriod("2024-01-01", "2024-12-31");
    QSet<domain::DomainId> ambiguous = {};
    bool extraArchivedTax = false;
    std::optional<domain::DomainId> documentProperty = replacementProperty;
};

domain::MortgageObligationRecord replacementObligation(const domain::DomainId& id,
                                                       MortgageObligationKind kind) {
    return mortgageObligation(id, kind, replacementProperty);
}

std::expected<MortgageEscrowReplacementOutcome, QString> replacementApply(
    const ReplacementScenario& scenario) {
    QList<domain::MortgageCategoryAmount> amounts;
    for (const ReplacementCost& cost : scenario.costs) {
        const domain::DomainId obligation = cost.obligation.value_or(
            cost.category == MortgageCostCategory::propertyTax ? replacementTax
                                                               : replacementInsurance);
        amounts.append(domain::MortgageCategoryAmount(
            100, cost.category, mortgageDay(cost.end), mortgageDay(cost.start),
            domain::MortgageAmountEvidence::reportedCost, obligation, QStringLiteral("document"),
            {.paymentFunding = domain::MortgagePaymentFunding::escrow,
             .escrowLoanIds = cost.loans,
             .escrowCoverageCompleteReviewed = cost.reviewed}));
    }
    const domain::MortgageRecord document{
        .id = replacementDocument,
        .portfolioId = mortgageId(99),
        .revision = 2,
        .state = domain::MortgageRecordState::active,
        .input = domain::MortgageRecordInput({
            .kind = domain::MortgageRecordKind::annualDocument,
            .propertyId = scenario.documentProperty,
            .buildingGroupId =
                scenario.documentProperty ? std::nullopt : std::optional(mortgageId(98)),
            .currencyCode = QStringLiteral("USD"),
            .categories = amounts,
        }),
        .createdAt = domain::Instant::fromMicrosecondsSinceEpoch(0),
        .updatedAt = domain::Instant::fromMicrosecondsSinceEpoch(0),
    };
    QList<domain::MortgageConfirmationRecord> confirmations;
    for (qsizetype index = 0; index < amounts.size(); ++index) {
        confirmations.append(domain::MortgageConfirmationRecord{
            .id = mortgageId(20 + int(index)),
            .recordId = replacementDocument,
            .sourceRevision = 2,
            .amount = amounts[index],
            .confirmedAt = domain::Instant::fromMicrosecondsSinceEpoch(0),
            .isCurrent = true,
            .supersedes = {},
        });
    }
    QList<MortgagePlanningPiece> pooled;
    for (const ReplacementPooled& piece : scenario.pooled) {
        pooled.append(MortgagePlanningPiece({
            .propertyId = replacementProperty,
            .currencyCode = QStringLiteral("USD"),
            .kind = MortgagePlanningPieceKind::pooledEscrowEstimate,
            .amountMinor = 50,
            .allocatedMinor = 25,
            .sourceRevisions = {{piece.record, 1}},
            .period = mortgagePeriod(piece.day, piece.day),
            .loanIds = piece.loans,
        }));
    }
    QList<domain::MortgageObligationRecord> obligations{
        replacementObligation(replacementLoan, MortgageObligationKind::loan),
        replacementObligation(replacementOtherLoan, MortgageObligationKind::loan),
        replacementObligation(replacementTax, MortgageObligationKind::propertyTax),
        replacementObligation(replacementInsurance, MortgageObligationKind::propertyInsurance),
    };
    if (scenario.extraArchivedTax) {
        obligations.append(
            replacementObligation(replacementExtraTax, MortgageObligationKind::propertyTax));
        obligations.last().archivedAt = domain::Instant::fromMicrosecondsSinceEpoch(1);
    }
    return MortgageEscrowReplacement::apply(scenario.period, {document}, obligations, confirmations,
                                            pooled, scenario.ambiguous);
}

QList<ReplacementCode> replacementCodes(const MortgagePlanningPiece& piece) {
    QList<ReplacementCode> codes;
    for (const MortgagePlanningIssue& issue : piece.issues()) {
        codes.append(issue.code());
    }
    return codes;
}

TEST(MortgageEscrowReplacementTest, ConfirmedTaxAndInsuranceTakeOverThePooledEscrow) {
    const auto outcome = replacementApply({});
    ASSERT_TRUE(outcome.has_value()) << outcome.error().toStdString();
    EXPECT_EQ(outcome->eligibleConfirmations.size(), 2);
    EXPECT_EQ(outcome->usedConfirmationIds, (QSet{mortgageId(20), mortgageId(21)}));
    EXPECT_EQ(outcome->replacedRecordIds, QSet{replacementStatement});
    ASSERT_EQ(outcome->pooledEstimates.size(), 1);
    const MortgagePlanningPiece& piece = outcome->pooledEstimates.first();
    EXPECT_FALSE(piece.includedInTotal());
    EXPECT_EQ(piece.confirmationIds(), (QList{mortgageId(20), mortgageId(21)}));
    EXPECT_TRUE(piece.issues().isEmpty());
    EXPECT_EQ(piece.amountMinor(), 50);
}

TEST(MortgageEscrowReplacementTest, OnlyThePiecesInsideTheWindowStopCounting) {
    // One statement pays escrow in March and in September; the confirmations cover the first
    // half year only, so the September payment still stands for its own costs.
    ReplacementScenario scenario;
    scenario.costs = {{MortgageCostCategory::propertyTax, "2024-01-01", "2024-06-30"},
                      {MortgageCostCategory::propertyInsurance, "2024-01-01", "2024-06-30"}};
    scenario.pooled = {{"2024-03-15"}, {"2024-09-15"}};
    const auto outcome = replacementApply(scenario);
    ASSERT_TRUE(outcome.has_value());
    ASSERT_EQ(outcome->pooledEstimates.size(), 2);
    EXPECT_FALSE(outcome->pooledEstimates[0].includedInTotal());
    EXPECT_TRUE(outcome->pooledEstimates[1].includedInTotal());
    EXPECT_TRUE(outcome->pooledEstimates[1].confirmationIds().isEmpty());
}

TEST(MortgageEscrowReplacementTest, IncompleteOrForeignCoverageReplacesNothing) {
    struct Case {
        const char* name;
        ReplacementScenario scenario;
        qsizetype eligible;
    };
    ReplacementScenario taxOnly;
    taxOnly.costs = {{MortgageCostCategory::propertyTax}};
    ReplacementScenario outside;
    outside.period = mortgagePeriod("2024-01-02", "2024-12-31");
    ReplacementScenario foreignLoan;
    foreignLoan.pooled = {{"2024-03-15"},
                          {"2024-04-15", replacementOtherStatement, {replacementOtherLoan}}};
    ReplacementScenario overlappingTiles;
    overlappingTiles.costs = {{MortgageCostCategory::propertyTax, "2024-01-01", "2024-07-01"},
                              {MortgageCostCategory::propertyTax, "2024-07-01", "2024-12-31"},
                              {MortgageCostCategory::propertyInsurance}};
    ReplacementScenario notReviewed;
    notReviewed.costs = {{MortgageCostCategory::propertyTax},
                         {MortgageCostCategory::propertyInsurance,
                          "2024-01-01",
                          "2024-12-31",
                          {replacementLoan},
                          false}};
    ReplacementScenario loanIsTax;
    loanIsTax.costs = {
        {MortgageCostCategory::propertyTax},
        {MortgageCostCategory::propertyInsurance, "2024-01-01", "2024-12-31", {replacementTax}}};
    ReplacementScenario namedArchived;
    namedArchived.extraArchivedTax = true;
    namedArchived.costs = {{MortgageCostCategory::propertyTax},
                           {MortgageCostCategory::propertyTax,
                            "2024-01-01",
                            "2024-06-30",
                            {replacementLoan},
                            true,
                            replacementExtraTax},
                           {MortgageCostCategory::propertyInsurance}};
    const Case cases[]{
        {"tax only", taxOnly, 1},
        {"window outside period", outside, 2},
        {"pooled escrow of another loan", foreignLoan, 2},
        {"halves overlapping by a day", overlappingTiles, 3},
        {"coverage not reviewed", notReviewed, 2},
        {"loan id names a tax account", loanIsTax, 2},
        {"named archived account half covered", namedArchived, 3},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto outcome = replacementApply(test.scenario);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->eligibleConfirmations.size(), test.eligible);
        EXPECT_TRUE(outcome->usedConfirmationIds.isEmpty());
        EXPECT_TRUE(outcome->replacedRecordIds.isEmpty());
        for (const MortgagePlanningPiece& piece : outcome->pooledEstimates) {
            EXPECT_TRUE(piece.includedInTotal());
            EXPECT_TRUE(piece.confirmationIds().isEmpty());
        }
    }
}

TEST(MortgageEscrowReplacementTest, TilingHalvesAndUnnamedArchivedAccountsStillReplace) {
    ReplacementScenario halves;
    halves.costs = {{MortgageCostCategory::propertyTax, "2024-01-01", "2024-06-30"},
                    {MortgageCostCategory::propertyTax, "2024-07-01", "2024-12-31"},
                    {MortgageCostCategory::propertyInsurance}};
    ReplacementScenario archived;
    archived.extraArchivedTax = true;
    for (const ReplacementScenario& scenario : {halves, archived}) {
        const auto outcome = replacementApply(scenario);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->usedConfirmationIds.size(), scenario.costs.size());
        EXPECT_FALSE(outcome->pooledEstimates.first().includedInTotal());
    }
}

TEST(MortgageEscrowReplacementTest, OverlappingReplacementsOfASharedLoanConflict) {
    ReplacementScenario scenario;
    const QList<domain::DomainId> both{replacementLoan, replacementOtherLoan};
    scenario.costs = {{MortgageCostCategory::propertyTax},
                      {MortgageCostCategory::propertyInsurance},
                      {MortgageCostCategory::propertyTax, "2024-01-01", "2024-12-31", both},
                      {MortgageCostCategory::propertyInsurance, "2024-01-01", "2024-12-31", both}};
    scenario.pooled = {{"2024-03-15"}, {"2024-04-15", replacementOtherStatement}};
    const auto outcome = replacementApply(scenario);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->usedConfirmationIds.isEmpty());
    for (const MortgagePlanningPiece& piece : outcome->pooledEstimates) {
        EXPECT_TRUE(piece.includedInTotal());
        EXPECT_TRUE(piece.confirmationIds().isEmpty());
        EXPECT_EQ(replacementCodes(piece), QList{ReplacementCode::conflictingCoverage});
    }
}

TEST(MortgageEscrowReplacementTest, AmbiguousStatementsBlockTheReplacement) {
    ReplacementScenario scenario;
    scenario.ambiguous = {replacementStatement};
    const auto outcome = replacementApply(scenario);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->usedConfirmationIds.isEmpty());
    const MortgagePlanningPiece& piece = outcome->pooledEstimates.first();
    EXPECT_TRUE(piece.includedInTotal());
    EXPECT_EQ(piece.confirmationIds(), (QList{mortgageId(20), mortgageId(21)}));
    ASSERT_EQ(piece.issues().size(), 1);
    EXPECT_EQ(piece.issues().first().code(), ReplacementCode::ambiguousContribution);
    EXPECT_EQ(piece.issues().first().sourceIds(), QList{replacementStatement});
}

TEST(MortgageEscrowReplacementTest, BuildingDocumentIsRefusedWithACode) {
    ReplacementScenario scenario;
    scenario.documentProperty = std::nullopt;
    const auto outcome = replacementApply(scenario);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), QStringLiteral("mortgage_property_projection_required"));
}

}  // namespace

}  // namespace corvel::engine
