#include "corvel_engine/mortgage_reconciliation/mortgage_yearly_planning.h"

#include "corvel_engine/tests/mortgage_reconciliation/mortgage_reporting_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvel::engine {

using namespace mortgage_fixtures;

namespace {

using domain::MortgageCostCategory;
using YearlyCode = MortgagePlanningIssueCode;
using YearlyKind = MortgagePlanningPieceKind;
using domain::MortgagePaymentFunding;

// Listing 1; loans 2 and 5; tax account 3; property insurance 4; yearly document 10 at
// revision 2; statement 30.
const domain::DomainId yearlyProperty = mortgageId(1);
const domain::DomainId yearlyLoan = mortgageId(2);
const domain::DomainId yearlyTax = mortgageId(3);
const domain::DomainId yearlyInsurance = mortgageId(4);
const domain::DomainId yearlyOtherLoan = mortgageId(5);
const domain::DomainId yearlyDocument = mortgageId(10);
const domain::DomainId yearlyStatement = mortgageId(30);

struct YearlyCost {
    MortgageCostCategory category;
    std::int64_t amount;
    MortgagePaymentFunding funding = MortgagePaymentFunding::escrow;
    QList<domain::DomainId> loans = {yearlyLoan};
    bool confirmed = true;
};

domain::MortgageCategoryAmount yearlyAmount(const YearlyCost& cost) {
    return domain::MortgageCategoryAmount(
        cost.amount, cost.category, mortgageDay("2024-12-31"), mortgageDay("2024-01-01"),
        domain::MortgageAmountEvidence::reportedCost,
        cost.category == MortgageCostCategory::propertyTax ? yearlyTax : yearlyInsurance,
        QStringLiteral("document"),
        {.paymentFunding = cost.funding,
         .escrowLoanIds = cost.loans,
         .escrowCoverageCompleteReviewed = true});
}

domain::MortgageObligationRecord yearlyObligation(const domain::DomainId& id,
                                                  domain::MortgageObligationKind kind) {
    return mortgageObligation(id, kind, yearlyProperty);
}

domain::MortgageRentalUseBasis yearlyBasis(const QString& key, const char* numerator,
                                           const char* denominator) {
    return domain::MortgageRentalUseBasis{
        .componentKey = key,
        .serviceStart = mortgageDay("2024-01-01"),
        .serviceEnd = mortgageDay("2024-12-31"),
        .method = domain::MortgageRentalUseMethod::area,
        .ratioNumerator = QString::fromLatin1(numerator),
        .ratioDenominator = QString::fromLatin1(denominator),
        .sourceAmountMinor = 0,
        .allocatedMinor = 0,
        .currencyCode = QStringLiteral("USD"),
        .dependencyFingerprint = {},
        .provenance = QStringLiteral("reviewed"),
        .reviewedAt = domain::Instant::fromMicrosecondsSinceEpoch(0),
        .profileId = std::nullopt,
    };
}

struct YearlyScenario {
    QList<YearlyCost> costs;
    // Escrow of the statement paid on 2024-03-15; none when absent.
    std::optional<std::int64_t> escrow = 500;
    QList<domain::DomainId> escrowLoans = {yearlyLoan};
    domain::MortgageAnnualEntryOrigin origin = domain::MortgageAnnualEntryOrigin::manualPremium;
    std::optional<domain::DomainId> documentProperty = yearlyProperty;
    MortgageReportingPeriod period = mortgagePeriod("2024-01-01", "2024-12-31");
    QList<MortgagePlanningPiece> earlier = {};
    QSet<domain::DomainId> ambiguous = {};
};

struct YearlyOutcome {
    std::expected<QList<MortgagePlanningPiece>, QString> pieces;
    QList<domain::DomainId> confirmationIds;
};

YearlyOutcome yearlyApply(const YearlyScenario& scenario) {
    QList<domain::MortgageCategoryAmount> amounts;
    for (const YearlyCost& cost : scenario.costs) {
        amounts.append(yearlyAmount(cost));
    }
    domain::MortgageRecord document{
        .id = yearlyDocument,
        .portfolioId = mortgageId(99),
        .revision = 2,
        .state = domain::MortgageRecordState::active,
        .input = domain::MortgageRecordInput({
            .kind = domain::MortgageRecordKind::annualDocument,
            .propertyId = scenario.documentProperty,
            .buildingGroupId =
                scenario.documentProperty ? std::nullopt : std::optional(mortgageId(98)),
            .currencyCode = QStringLiteral("USD"),
            .annualEntryOrigin = scenario.origin,
            .amountEvidence = domain::MortgageAmountEvidence::estimate,
            .categories = amounts,
        }),
        .createdAt = domain::Instant::fromMicrosecondsSinceEpoch(0),
        .updatedAt = domain::Instant::fromMicrosecondsSinceEpoch(0),
    };
    YearlyOutcome outcome;
    QList<domain::MortgageConfirmationRecord> confirmations;
    MortgagePlanningRentalUseBases bases;
    for (qsizetype index = 0; index < amounts.size(); ++index) {
        bases[yearlyDocument].insert(amounts[index].key(),
                                     yearlyBasis(amounts[index].key(), "1", "2"));
        if (!scenario.costs[index].confirmed) {
            continue;
        }
        const domain::DomainId id = mortgageId(20 + int(index));
        outcome.confirmationIds.append(id);
        confirmations.append(domain::MortgageConfirmationRecord{
            .id = id,
            .recordId = yearlyDocument,
            .sourceRevision = 2,
            .amount = amounts[index],
            .confirmedAt = domain::Instant::fromMicrosecondsSinceEpoch(0),
            .isCurrent = true,
            .supersedes = {},
        });
    }
    bases[yearlyStatement].insert(QStringLiteral("monthly.escrow"),
                                  yearlyBasis(QStringLiteral("monthly.escrow"), "1", "2"));
    QList<MortgagePlanningPiece> pooled;
    if (scenario.escrow) {
        pooled.append(MortgagePlanningPiece({
            .propertyId = yearlyProperty,
            .currencyCode = QStringLiteral("USD"),
            .kind = YearlyKind::pooledEscrowEstimate,
            .amountMinor = scenario.escrow,
            .allocatedMinor = *scenario.escrow / 2,
            .sourceRevisions = {{yearlyStatement, 1}},
            .period = mortgagePeriod("2024-03-15", "2024-03-15"),
            .loanIds = scenario.escrowLoans,
        }));
    }
    const QList<domain::MortgageObligationRecord> obligations{
        yearlyObligation(yearlyLoan, domain::MortgageObligationKind::loan),
        yearlyObligation(yearlyOtherLoan, domain::MortgageObligationKind::loan),
        yearlyObligation(yearlyTax, domain::MortgageObligationKind::propertyTax),
        yearlyObligation(yearlyInsurance, domain::MortgageObligationKind::propertyInsurance),
    };
    outcome.pieces = MortgageYearlyPlanning::apply(
        confirmations, scenario.ambiguous, {}, obligations, scenario.period,
        pooled + scenario.earlier, pooled, {document}, bases);
    return outcome;
}

QList<const MortgagePlanningPiece*> yearlyOfKind(const QList<MortgagePlanningPiece>& pieces,
                                                 YearlyKind kind) {
    QList<const MortgagePlanningPiece*> found;
    for (const MortgagePlanningPiece& piece : pieces) {
        if (piece.kind() == kind) {
            found.append(&piece);
        }
    }
    return found;
}

// The projection of a category for March.
const MortgagePlanningPiece* yearlyMarch(const QList<MortgagePlanningPiece>& pieces,
                                         MortgageCostCategory category) {
    for (const MortgagePlanningPiece& piece : pieces) {
        if (piece.kind() == YearlyKind::yearlyCostProjection && piece.category() == category &&
            piece.period() == mortgagePeriod("2024-03-01", "2024-03-31")) {
            return &piece;
        }
    }
    return nullptr;
}

QList<YearlyCode> yearlyCodes(const MortgagePlanningPiece& piece) {
    QList<YearlyCode> codes;
    for (const MortgagePlanningIssue& issue : piece.issues()) {
        codes.append(issue.code());
    }
    return codes;
}

const YearlyCost yearlyTaxCost{MortgageCostCategory::propertyTax, 2400};
const YearlyCost yearlyInsuranceCost{MortgageCostCategory::propertyInsurance, 1200};

TEST(MortgageYearlyPlanningTest, CompleteEscrowIsReplacedByTheYearlyProjections) {
    const YearlyOutcome outcome = yearlyApply({.costs = {yearlyTaxCost, yearlyInsuranceCost}});
    ASSERT_TRUE(outcome.pieces.has_value());
    const QList<MortgagePlanningPiece>& pieces = *outcome.pieces;
    ASSERT_EQ(pieces.size(), 25);
    EXPECT_EQ(pieces[0].kind(), YearlyKind::pooledEscrowEstimate);
    EXPECT_FALSE(pieces[0].includedInTotal());
    EXPECT_TRUE(yearlyOfKind(pieces, YearlyKind::remainingEscrowEstimate).isEmpty());
    for (const MortgagePlanningPiece* projection :
         yearlyOfKind(pieces, YearlyKind::yearlyCostProjection)) {
        EXPECT_TRUE(projection->includedInTotal());
        EXPECT_TRUE(projection->issues().isEmpty());
    }
    const MortgagePlanningPiece* tax = yearlyMarch(pieces, MortgageCostCategory::propertyTax);
    ASSERT_NE(tax, nullptr);
    EXPECT_EQ(tax->amountMinor(), 200);
    EXPECT_EQ(tax->allocatedMinor(), 100);
    EXPECT_EQ(tax->obligationId(), yearlyTax);
    EXPECT_EQ(tax->confirmationIds(), QList{outcome.confirmationIds[0]});
    EXPECT_EQ(tax->sourceRevisions(), (QMap<domain::DomainId, std::int64_t>{{yearlyDocument, 2}}));
    EXPECT_EQ(tax->loanIds(), QList{yearlyLoan});
}

TEST(MortgageYearlyPlanningTest, EscrowLeftOverBecomesARemainingEstimate) {
    struct Case {
        const char* name;
        std::int64_t escrow;
        std::optional<std::int64_t> remainder;
        std::optional<std::int64_t> allocated;
        QList<YearlyCode> codes;
    };
    const Case cases[] = {
        {"escrow above the tax", 500, 300, 150, {}},
        {"escrow below the tax", 150, -50, -25, {YearlyCode::negativeEscrowRemainder}},
        {"escrow equal to the tax", 200, 0, 0, {}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Without a property insurance confirmation the month's escrow is not fully explained.
        YearlyCost insurance = yearlyInsuranceCost;
        insurance.confirmed = false;
        const YearlyOutcome outcome =
            yearlyApply({.costs = {yearlyTaxCost, insurance}, .escrow = testCase.escrow});
        ASSERT_TRUE(outcome.pieces.has_value());
        EXPECT_FALSE(outcome.pieces->first().includedInTotal());
        const auto remaining = yearlyOfKind(*outcome.pieces, YearlyKind::remainingEscrowEstimate);
        ASSERT_EQ(remaining.size(), 1);
        EXPECT_EQ(remaining[0]->amountMinor(), testCase.remainder);
        EXPECT_EQ(remaining[0]->allocatedMinor(), testCase.allocated);
        EXPECT_EQ(yearlyCodes(*remaining[0]), testCase.codes);
        EXPECT_EQ(remaining[0]->period(), mortgagePeriod("2024-03-01", "2024-03-31"));
        EXPECT_EQ(remaining[0]->sourceRevisions(), (QMap<domain::DomainId, std::int64_t>{
                                                       {yearlyDocument, 2}, {yearlyStatement, 1}}));
        EXPECT_TRUE(remaining[0]->includedInTotal());
        EXPECT_EQ(yearlyOfKind(*outcome.pieces, YearlyKind::yearlyCostProjection).size(), 12);
    }
}

TEST(MortgageYearlyPlanningTest, ProjectionsThatCannotUseTheEscrowAreFlagged) {
    struct Case {
        const char* name;
        YearlyScenario scenario;
        std::optional<std::int64_t> marchAmount;
        bool marchIncluded;
        QList<YearlyCode> marchCodes;
        bool pooledIncluded;
    };
    YearlyCost otherLoans = yearlyInsuranceCost;
    otherLoans.loans = {yearlyLoan, yearlyOtherLoan};
    YearlyCost direct = yearlyTaxCost;
    direct.funding = MortgagePaymentFunding::direct;
    const Case cases[] = {
        {"paid directly", {.costs = {direct}}, 200, true, {}, true},
        {"escrow of another loan",
         {.costs = {yearlyTaxCost}, .escrowLoans = {yearlyOtherLoan}},
         200,
         false,
         {YearlyCode::unassignedBreakdown},
         true},
        {"no escrow at all",
         {.costs = {yearlyTaxCost}, .escrow = std::nullopt},
         200,
         true,
         {},
         true},
        {"loan groups sharing a loan",
         {.costs = {yearlyTaxCost, otherLoans}},
         std::nullopt,
         true,
         {YearlyCode::conflictingCoverage},
         true},
        {"an ambiguous statement",
         {.costs = {yearlyTaxCost}, .ambiguous = {yearlyStatement}},
         std::nullopt,
         true,
         {YearlyCode::ambiguousContribution},
         true},
        {"a month reaching past the reporting period",
         {.costs = {yearlyTaxCost}, .period = mortgagePeriod("2024-01-01", "2024-03-20")},
         std::nullopt,
         true,
         {YearlyCode::partialAttribution},
         true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const YearlyOutcome outcome = yearlyApply(testCase.scenario);
        ASSERT_TRUE(outcome.pieces.has_value());
        const MortgagePlanningPiece* march =
            yearlyMarch(*outcome.pieces, MortgageCostCategory::propertyTax);
        ASSERT_NE(march, nullptr);
        EXPECT_EQ(march->amountMinor(), testCase.marchAmount);
        EXPECT_EQ(march->includedInTotal(), testCase.marchIncluded);
        EXPECT_EQ(yearlyCodes(*march), testCase.marchCodes);
        EXPECT_TRUE(yearlyOfKind(*outcome.pieces, YearlyKind::remainingEscrowEstimate).isEmpty());
        const auto pooled = yearlyOfKind(*outcome.pieces, YearlyKind::pooledEscrowEstimate);
        for (const MortgagePlanningPiece* piece : pooled) {
            EXPECT_EQ(piece->includedInTotal(), testCase.pooledIncluded);
        }
    }
}

TEST(MortgageYearlyPlanningTest, EarlierCostsOfAHandledYearlyCostStopCounting) {
    const auto earlier = [](QList<domain::DomainId> confirmations, const char* start,
                            const char* end) {
        return MortgagePlanningPiece({
            .propertyId = yearlyProperty,
            .currencyCode = QStringLiteral("USD"),
            .kind = YearlyKind::reconciledCost,
            .amountMinor = 2400,
            .allocatedMinor = 1200,
            .sourceRevisions = {{yearlyDocument, 2}},
            .period = mortgagePeriod(start, end),
            .issues = {MortgagePlanningIssue(YearlyCode::incompleteObligationCoverage),
                       MortgagePlanningIssue(YearlyCode::legacyOverlap)},
            .confirmationIds = std::move(confirmations),
            .category = MortgageCostCategory::propertyTax,
            .obligationId = yearlyTax,
        });
    };
    const YearlyOutcome outcome = yearlyApply({
        .costs = {yearlyTaxCost},
        .escrow = std::nullopt,
        .earlier = {earlier({mortgageId(20)}, "2024-01-01", "2025-06-30"),
                    earlier({}, "2024-02-01", "2024-02-29"),
                    earlier({}, "2023-07-01", "2024-06-30")},
    });
    ASSERT_TRUE(outcome.pieces.has_value());
    ASSERT_EQ(outcome.pieces->size(), 15);
    const QList<bool> included{false, false, true};
    for (qsizetype index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const MortgagePlanningPiece& piece = (*outcome.pieces)[index];
        EXPECT_EQ(piece.includedInTotal(), included[index]);
        EXPECT_EQ(yearlyCodes(piece),
                  included[index]
                      ? (QList{YearlyCode::incompleteObligationCoverage, YearlyCode::legacyOverlap})
                      : QList{YearlyCode::legacyOverlap});
    }
}

TEST(MortgageYearlyPlanningTest, WithoutYearlyDocumentsThePiecesComeBackUnchanged) {
    const YearlyOutcome outcome = yearlyApply(
        {.costs = {yearlyTaxCost}, .origin = domain::MortgageAnnualEntryOrigin::document});
    // Reported costs make it a yearly document: twelve projections and the escrow left over.
    ASSERT_TRUE(outcome.pieces.has_value());
    EXPECT_EQ(outcome.pieces->size(), 14);

    YearlyScenario noScope{.costs = {}, .origin = domain::MortgageAnnualEntryOrigin::document};
    const YearlyOutcome unchanged = yearlyApply(noScope);
    ASSERT_TRUE(unchanged.pieces.has_value());
    ASSERT_EQ(unchanged.pieces->size(), 1);
    EXPECT_TRUE(unchanged.pieces->first().includedInTotal());
}

TEST(MortgageYearlyPlanningTest, ADocumentOfABuildingIsRefusedWithoutThrowing) {
    const YearlyOutcome outcome =
        yearlyApply({.costs = {yearlyTaxCost}, .documentProperty = std::nullopt});
    ASSERT_FALSE(outcome.pieces.has_value());
    EXPECT_EQ(outcome.pieces.error(), QStringLiteral("mortgage_property_projection_required"));
}

}  // namespace

}  // namespace corvel::engine
