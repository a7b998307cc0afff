#include "corvel_engine/mortgage_reconciliation/mortgage_planning_resolver.h"

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_resolver.h"

#include "corvel_engine/tests/mortgage_reconciliation/mortgage_reporting_fixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvel::engine {

namespace {

namespace fx = mortgage_fixtures;
using domain::MortgageAmountEvidence;
using domain::MortgageCostCategory;
using domain::MortgageObligationKind;
using PlanResCode = MortgagePlanningIssueCode;
using PlanResKind = MortgagePlanningPieceKind;
using PlanResRevisions = QMap<domain::DomainId, std::int64_t>;

// Listing 1 with loan 2, tax account 3 and property insurance 4; yearly document 10 at
// revision 2 with confirmations 20 (tax) and 21 (insurance); statements 30 and 31;
// expense 80.
const domain::DomainId planResProperty = fx::mortgageId(1);
const domain::DomainId planResLoan = fx::mortgageId(2);
const domain::DomainId planResTax = fx::mortgageId(3);
const domain::DomainId planResInsurance = fx::mortgageId(4);
const domain::DomainId planResDocument = fx::mortgageId(10);
const domain::DomainId planResTaxConfirmation = fx::mortgageId(20);
const domain::DomainId planResInsuranceConfirmation = fx::mortgageId(21);
const domain::DomainId planResStatementId = fx::mortgageId(30);
const domain::DomainId planResOtherStatementId = fx::mortgageId(31);
const domain::DomainId planResExpense = fx::mortgageId(80);
const MortgageReportingPeriod planResYear = fx::mortgagePeriod("2024-01-01", "2024-12-31");

domain::Instant planResEpoch() {
    return domain::Instant::fromMicrosecondsSinceEpoch(0);
}

struct PlanResStatement {
    domain::DomainId id = planResStatementId;
    MortgageAmountEvidence evidence = MortgageAmountEvidence::appliedPayment;
    const char* statementDate = "2024-03-20";
    std::optional<const char*> paymentDate = "2024-03-15";
    std::optional<const char*> dueDate = std::nullopt;
    std::optional<const char*> costMonth = std::nullopt;
    std::optional<std::int64_t> escrow = 500;
    std::optional<std::int64_t> interest = 700;
    std::optional<std::int64_t> principal = 900;
    bool includePrincipal = false;
    bool available = true;
    bool building = false;
    // (day, escrow) of each applied payment.
    QList<std::pair<const char*, std::int64_t>> details = {};
};

std::optional<domain::LocalDate> planResDay(std::optional<const char*> text) {
    return text ? std::optional(fx::mortgageDay(*text)) : std::nullopt;
}

domain::MortgageRecord planResStatement(const PlanResStatement& s) {
    QList<domain::MortgagePaymentDetail> details;
    for (const auto& [day, escrow] : s.details) {
        details.append({
            .id = fx::mortgageId(400 + int(details.size())),
            .sourceRowKey = QStringLiteral("row-%1").arg(details.size()),
            .paymentDate = fx::mortgageDay(day),
            .principalMinor = 10,
            .interestMinor = 20,
            .escrowMinor = escrow,
            .totalPaidMinor = std::nullopt,
            .additionalPrincipal = false,
        });
    }
    return domain::MortgageRecord{
        .id = s.id,
        .portfolioId = fx::mortgageId(99),
        .revision = 1,
        .state = domain::MortgageRecordState::active,
        .input = domain::MortgageRecordInput({
            .kind = domain::MortgageRecordKind::monthlyStatement,
            .propertyId = s.building ? std::nullopt : std::optional(planResProperty),
            .buildingGroupId = s.building ? std::optional(fx::mortgageId(98)) : std::nullopt,
            .currencyCode = QStringLiteral("USD"),
            .statementDate = fx::mortgageDay(s.statementDate),
            .paymentDate = planResDay(s.paymentDate),
            .dueDate = planResDay(s.dueDate),
            .costMonth = planResDay(s.costMonth),
            .obligationId = planResLoan,
            .principalMinor = s.principal,
            .interestMinor = s.interest,
            .escrowMinor = s.escrow,
            .includePrincipalInEstimates = s.includePrincipal,
            .amountEvidence = s.evidence,
            .paymentDetails = details,
        }),
        .createdAt = planResEpoch(),
        .updatedAt = planResEpoch(),
        .sourceAvailable = s.available,
    };
}

domain::MortgageRentalUseBasis planResBasis(const QString& key, std::int64_t allocated = 0) {
    return domain::MortgageRentalUseBasis{
        .componentKey = key,
        .serviceStart = fx::mortgageDay("2024-01-01"),
        .serviceEnd = fx::mortgageDay("2024-12-31"),
        .method = domain::MortgageRentalUseMethod::area,
        .ratioNumerator = QStringLiteral("1"),
        .ratioDenominator = QStringLiteral("2"),
        .sourceAmountMinor = 0,
        .allocatedMinor = allocated,
        .currencyCode = QStringLiteral("USD"),
        .dependencyFingerprint = {},
        .provenance = QStringLiteral("reviewed"),
        .reviewedAt = planResEpoch(),
        .profileId = std::nullopt,
    };
}

// A yearly escrow-paid cost of 2024 on the document, confirmed unless told otherwise.
struct PlanResCost {
    MortgageCostCategory category;
    std::int64_t amount;
    bool confirmed = true;
    const char* start = "2024-01-01";
};

struct PlanResScenario {
    QList<PlanResStatement> statements = {{}};
    QList<PlanResCost> costs = {};
    domain::MortgageAnnualEntryOrigin origin = domain::MortgageAnnualEntryOrigin::manualPremium;
    MortgageAmountEvidence costEvidence = MortgageAmountEvidence::reportedCost;
    // Yearly costs carrying a rental-share choice of their own.
    bool annualShares = false;
    // Allocated part the reporting gives the confirmed costs.
    std::optional<std::int64_t> reportedAllocation = std::nullopt;
    // A current confirmation of the loan's interest over the whole year.
    bool confirmedInterest = false;
    QList<MortgageLegacyExpenseCandidate> legacy = {};
    MortgagePlanningRentalUseBases bases = {};
    MortgageAnnualShareAllocations shares = {};
};

MortgageReportingKey planResKey(MortgageCostCategory category) {
    const domain::DomainId& obligation = category == MortgageCostCategory::propertyTax ? planResTax
                                         : category == MortgageCostCategory::interest
                                             ? planResLoan
                                             : planResInsurance;
    return MortgageReportingKey(planResProperty, category, QStringLiteral("USD"), obligation);
}

std::expected<MortgagePlanningResult, QString> planResRun(const PlanResScenario& scenario) {
    QList<domain::MortgageRecord> records;
    QList<MortgageReportingPayment> payments;
    MortgagePlanningRentalUseBases bases = scenario.bases;
    for (const PlanResStatement& statement : scenario.statements) {
        records.append(planResStatement(statement));
        bases[statement.id].insert(QStringLiteral("monthly.escrow"),
                                   planResBasis(QStringLiteral("monthly.escrow"), 250));
        if (statement.paymentDate && statement.interest &&
            statement.evidence == MortgageAmountEvidence::appliedPayment) {
            payments.append(MortgageReportingPayment(
                statement.id, 1, planResKey(MortgageCostCategory::interest),
                fx::mortgageDay(*statement.paymentDate), statement.interest,
                *statement.interest / 2, std::nullopt));
        }
    }

    QList<domain::MortgageCategoryAmount> amounts;
    QMap<QString, domain::MortgageAnnualRentalShare> annualShares;
    for (const PlanResCost& cost : scenario.costs) {
        const domain::MortgageCategoryAmount amount(
            cost.amount, cost.category, fx::mortgageDay("2024-12-31"), fx::mortgageDay(cost.start),
            scenario.costEvidence, planResKey(cost.category).obligationId(),
            QStringLiteral("document"),
            {.paymentFunding = domain::MortgagePaymentFunding::escrow,
             .escrowLoanIds = {planResLoan},
             .escrowCoverageCompleteReviewed = true});
        amounts.append(amount);
        if (!bases[planResDocument].contains(amount.key())) {
            bases[planResDocument].insert(amount.key(), planResBasis(amount.key()));
        }
        if (scenario.annualShares) {
            annualShares.insert(
                amount.key(), domain::MortgageAnnualRentalShare(domain::MortgageMonthlyRentalShare(
                                  domain::MortgageRentalUseMethod::noReduction)));
        }
    }
    QList<domain::MortgageConfirmationRecord> confirmations;
    QList<MortgageReportingAnnualConfirmation> reported;
    if (!amounts.isEmpty()) {
        records.append(domain::MortgageRecord{
            .id = planResDocument,
            .portfolioId = fx::mortgageId(99),
            .revision = 2,
            .state = domain::MortgageRecordState::active,
            .input = domain::MortgageRecordInput({
                .kind = domain::MortgageRecordKind::annualDocument,
                .propertyId = planResProperty,
                .currencyCode = QStringLiteral("USD"),
                .annualEntryOrigin = scenario.origin,
                .annualRentalShares = annualShares,
                .amountEvidence = MortgageAmountEvidence::estimate,
                .categories = amounts,
            }),
            .createdAt = planResEpoch(),
            .updatedAt = planResEpoch(),
        });
    }
    for (qsizetype index = 0; index < amounts.size(); ++index) {
        if (!scenario.costs[index].confirmed) {
            continue;
        }
        const domain::DomainId id =
            index == 0 ? planResTaxConfirmation : planResInsuranceConfirmation;
        confirmations.append({
            .id = id,
            .recordId = planResDocument,
            .sourceRevision = 2,
            .amount = amounts[index],
            .confirmedAt = planResEpoch(),
            .isCurrent = true,
            .supersedes = {},
        });
        if (amounts[index].coverageEnd() >= amounts[index].coverageStart()) {
            reported.append(MortgageReportingAnnualConfirmation(
                planResDocument, 2, 2, planResKey(amounts[index].category()),
                MortgageReportingPeriod(amounts[index].coverageStart(),
                                        amounts[index].coverageEnd()),
                amounts[index].amountMinor(), scenario.reportedAllocation, true, id, {}));
        }
    }
    if (scenario.confirmedInterest) {
        reported.append(MortgageReportingAnnualConfirmation(
            fx::mortgageId(11), 1, 1, planResKey(MortgageCostCategory::interest), planResYear, 8400,
            std::nullopt, true, fx::mortgageId(22), {}));
    }
    // The owner expects interest for the whole year wherever payments show it.
    QList<MortgageReportingExpectation> expectations;
    if (!payments.isEmpty()) {
        expectations.append(
            MortgageReportingExpectation(planResKey(MortgageCostCategory::interest), planResYear));
    }
    const auto reporting =
        MortgageReportingResolver().resolve(reported, {}, expectations, {}, payments, planResYear);
    EXPECT_TRUE(reporting.has_value());

    const QList<domain::MortgageObligationRecord> obligations{
        fx::mortgageObligation(planResLoan, MortgageObligationKind::loan, planResProperty),
        fx::mortgageObligation(planResTax, MortgageObligationKind::propertyTax, planResProperty),
        fx::mortgageObligation(planResInsurance, MortgageObligationKind::propertyInsurance,
                               planResProperty),
    };
    return MortgagePlanningResolver().resolve(confirmations, scenario.legacy, obligations, records,
                                              *reporting, bases, scenario.shares);
}

struct PlanResExpense {
    const char* builtInKey = "property_tax";
    const char* date = "2024-03-15";
    const char* currency = "USD";
    domain::ExpenseReviewState review = domain::ExpenseReviewState::confirmed;
};

MortgageLegacyExpenseCandidate planResLegacy(const PlanResExpense& e) {
    const domain::ExpenseRecord expense{
        .id = planResExpense,
        .portfolioId = fx::mortgageId(99),
        .categoryId = fx::mortgageId(70),
        .utilityServiceIds = {},
        .utilityBillNumber = {},
        .receiptSelectionJson = {},
        .expenseDate = fx::mortgageDay(e.date),
        .paidInFullDate = {},
        .servicePeriod = {},
        .originalAmountMinor = 12'000,
        .originalCurrencyCode = QString::fromLatin1(e.currency),
        .sourceKind = domain::ExpenseSourceKind::manual,
        .sourceKey = {},
        .sourceFingerprint = {},
        .importLinkKey = {},
        .vendorLabel = {},
        .currentContactName = {},
        .notes = {},
        .receiptExpectation = domain::ReceiptExpectation::optional,
        .reviewState = e.review,
        .treatmentKind = domain::ExpenseTreatmentKind::operating,
        .target = domain::ExpenseTargetSnapshot::property(planResProperty),
        .allocationState = domain::ExpenseAllocationState::notRequired,
        .authorityRevision = 1,
        .createdAt = planResEpoch(),
        .updatedAt = planResEpoch(),
        .archivedAt = std::nullopt,
    };
    return mortgageLegacyCandidate({}, QString::fromLatin1(e.builtInKey), expense,
                                   {planResProperty});
}

QList<const MortgagePlanningPiece*> planResOfKind(const MortgagePlanningResult& result,
                                                  PlanResKind kind) {
    QList<const MortgagePlanningPiece*> found;
    for (const MortgagePlanningPiece& piece : result.pieces()) {
        if (piece.kind() == kind) {
            found.append(&piece);
        }
    }
    return found;
}

QList<PlanResCode> planResCodes(const MortgagePlanningPiece& piece) {
    QList<PlanResCode> codes;
    for (const MortgagePlanningIssue& issue : piece.issues()) {
        codes.append(issue.code());
    }
    return codes;
}

// The pieces flagged as counted by an ordinary expense too.
QList<const MortgagePlanningPiece*> planResFlagged(const MortgagePlanningResult& result) {
    QList<const MortgagePlanningPiece*> flagged;
    for (const MortgagePlanningPiece& piece : result.pieces()) {
        if (planResCodes(piece).contains(PlanResCode::legacyOverlap)) {
            flagged.append(&piece);
        }
    }
    return flagged;
}

const PlanResCost planResTaxCost{MortgageCostCategory::propertyTax, 2400};
const PlanResCost planResInsuranceCost{MortgageCostCategory::propertyInsurance, 1200};

TEST(MortgagePlanningResolverTest, ConfirmedYearlyCostsThatExplainTheEscrowReplaceIt) {
    // Escrow 500 in March against tax 200 and insurance 100 a month, every obligation covered.
    const auto result = planResRun({.costs = {planResTaxCost, planResInsuranceCost}});
    ASSERT_TRUE(result.has_value()) << result.error().toStdString();
    const auto pooled = planResOfKind(*result, PlanResKind::pooledEscrowEstimate);
    ASSERT_EQ(pooled.size(), 1);
    EXPECT_FALSE(pooled[0]->includedInTotal());
    EXPECT_EQ(pooled[0]->amountMinor(), 500);
    EXPECT_EQ(pooled[0]->confirmationIds(),
              (QList{planResTaxConfirmation, planResInsuranceConfirmation}));
    EXPECT_TRUE(planResOfKind(*result, PlanResKind::remainingEscrowEstimate).isEmpty());
    EXPECT_EQ(planResOfKind(*result, PlanResKind::yearlyCostProjection).size(), 24);
    // The confirmed costs' own pieces give way to their monthly projections.
    for (const MortgagePlanningPiece* cost : planResOfKind(*result, PlanResKind::reconciledCost)) {
        EXPECT_EQ(cost->includedInTotal(), cost->category() == MortgageCostCategory::interest);
    }

    const MortgagePlanningAggregate total = result->total(QStringLiteral("USD"));
    EXPECT_EQ(total.costBasisMinor, 700 + 2400 + 1200);
    EXPECT_EQ(total.escrowEstimateMinor, 0);
    EXPECT_EQ(total.allocatedMinor, 350 + 1200 + 600);
    EXPECT_TRUE(total.issues.isEmpty());
    EXPECT_EQ(result->period(), planResYear);
    EXPECT_EQ(result->reporting().groups().size(), 3);
}

TEST(MortgagePlanningResolverTest, EscrowTheYearlyCostsDoNotExplainRemainsAnEstimate) {
    PlanResCost insurance = planResInsuranceCost;
    insurance.confirmed = false;
    const auto result = planResRun({.costs = {planResTaxCost, insurance}});
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(planResOfKind(*result, PlanResKind::pooledEscrowEstimate)[0]->includedInTotal());
    const auto remaining = planResOfKind(*result, PlanResKind::remainingEscrowEstimate);
    ASSERT_EQ(remaining.size(), 1);
    EXPECT_EQ(remaining[0]->amountMinor(), 300);
    EXPECT_EQ(remaining[0]->allocatedMinor(), 150);
    EXPECT_EQ(remaining[0]->period(), fx::mortgagePeriod("2024-03-01", "2024-03-31"));
    EXPECT_EQ(remaining[0]->sourceRevisions(),
              (PlanResRevisions{{planResDocument, 2}, {planResStatementId, 1}}));
    EXPECT_TRUE(remaining[0]->issues().isEmpty());
    EXPECT_EQ(planResOfKind(*result, PlanResKind::yearlyCostProjection).size(), 12);

    const MortgagePlanningAggregate total = result->total(QStringLiteral("USD"));
    EXPECT_EQ(total.costBasisMinor, 700 + 2400 + 300);
    EXPECT_EQ(total.escrowEstimateMinor, 300);
    EXPECT_EQ(total.status, MortgagePlanningStatus::estimated);
}

TEST(MortgagePlanningResolverTest, ALegacyExpenseOverTheSameDaysVoidsTheCostTotal) {
    PlanResCost insurance = planResInsuranceCost;
    insurance.confirmed = false;
    struct Case {
        const char* name;
        QList<PlanResCost> costs;
        QList<PlanResKind> flaggedKinds;
    };
    const Case cases[]{
        {"escrow explained",
         {planResTaxCost, planResInsuranceCost},
         {PlanResKind::yearlyCostProjection}},
        {"escrow left over",
         {planResTaxCost, insurance},
         {PlanResKind::yearlyCostProjection, PlanResKind::remainingEscrowEstimate}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto result = planResRun({.costs = test.costs, .legacy = {planResLegacy({})}});
        ASSERT_TRUE(result.has_value());
        const auto flagged = planResFlagged(*result);
        ASSERT_EQ(flagged.size(), test.flaggedKinds.size());
        for (qsizetype index = 0; index < flagged.size(); ++index) {
            EXPECT_EQ(flagged[index]->kind(), test.flaggedKinds[index]);
            EXPECT_TRUE(flagged[index]->includedInTotal());
            EXPECT_TRUE(flagged[index]->period().contains(fx::mortgageDay("2024-03-15")));
            EXPECT_TRUE(flagged[index]->issues().last().sourceIds().contains(planResExpense));
        }
        EXPECT_EQ(flagged[0]->category(), MortgageCostCategory::propertyTax);
        EXPECT_EQ(flagged[0]->issues().last().sourceIds(),
                  (QList{planResDocument, planResExpense}));

        const MortgagePlanningAggregate total = result->total(QStringLiteral("USD"));
        EXPECT_FALSE(total.costBasisMinor.has_value());
        EXPECT_FALSE(total.costMinor.has_value());
        EXPECT_FALSE(total.allocatedMinor.has_value());
        EXPECT_EQ(total.principalMinor, 0);
        EXPECT_EQ(total.status, MortgagePlanningStatus::needsReview);
    }
}

TEST(MortgagePlanningResolverTest, LegacyExpensesFlagOnlyLiveMatchingCountedPieces) {
    struct Case {
        const char* name;
        PlanResExpense expense;
        // Kinds of the flagged pieces; a statement's principal is never among them.
        QList<PlanResKind> flagged;
    };
    const Case cases[]{
        {"tax expense on the escrow day",
         {.date = "2024-03-01"},
         {PlanResKind::pooledEscrowEstimate}},
        {"interest expense on the interest day",
         {.builtInKey = "mortgage_interest", .date = "2024-03-01"},
         {PlanResKind::reviewedCategoryEstimate}},
        {"another day", {.date = "2024-03-02"}, {}},
        {"another currency", {.date = "2024-03-01", .currency = "EUR"}, {}},
        {"a rejected expense",
         {.date = "2024-03-01", .review = domain::ExpenseReviewState::rejected},
         {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A statement of March: escrow, interest and principal all planned on its first day.
        const auto result = planResRun({
            .statements = {{.costMonth = "2024-03-01", .includePrincipal = true}},
            .legacy = {planResLegacy(test.expense)},
        });
        ASSERT_TRUE(result.has_value());
        ASSERT_EQ(result->pieces().size(), 3);
        QList<PlanResKind> flagged;
        for (const MortgagePlanningPiece* piece : planResFlagged(*result)) {
            flagged.append(piece->kind());
            EXPECT_EQ(piece->issues().last().sourceIds(),
                      (QList{planResStatementId, planResExpense}));
        }
        EXPECT_EQ(flagged, test.flagged);
    }
}

TEST(MortgagePlanningResolverTest, StatementsPlanEscrowInterestAndPrincipalByDay) {
    struct Expected {
        const char* day;
        std::optional<std::int64_t> escrow;
        std::optional<std::int64_t> escrowAllocated;
    };
    struct Case {
        const char* name;
        PlanResStatement statement;
        QList<Expected> pooled;
        // Interest estimates planned from the statement itself.
        qsizetype interest;
        QList<PlanResCode> codes;
    };
    const Case cases[]{
        {"applied payments on two days",
         {.paymentDate = std::nullopt,
          .escrow = 350,
          .details = {{"2024-03-03", 100}, {"2024-03-03", 50}, {"2024-03-28", 200}}},
         {{"2024-03-03", 150, std::nullopt}, {"2024-03-28", 200, std::nullopt}},
         0,
         {}},
        {"escrow past 64 bits on one day",
         {.paymentDate = std::nullopt,
          .escrow = 7,
          .details = {{"2024-03-03", std::numeric_limits<std::int64_t>::max()}, {"2024-03-03", 1}}},
         {{"2024-03-03", std::nullopt, std::nullopt}},
         0,
         {}},
        {"one applied payment", {}, {{"2024-03-15", 500, 250}}, 0, {}},
        {"zero escrow", {.escrow = 0}, {{"2024-03-15", 0, 0}}, 0, {}},
        {"amount due",
         {.evidence = MortgageAmountEvidence::amountDue, .dueDate = "2024-03-01"},
         {{"2024-03-01", 500, 250}},
         1,
         {PlanResCode::amountDueNotApplied}},
        {"amount due without a due date",
         {.evidence = MortgageAmountEvidence::amountDue},
         {{"2024-03-20", 500, 250}},
         1,
         {PlanResCode::amountDueNotApplied}},
        {"a cost month", {.costMonth = "2024-02-01"}, {{"2024-02-01", 500, 250}}, 1, {}},
        {"a cost month with year-to-date amounts",
         {.evidence = MortgageAmountEvidence::yearToDate, .costMonth = "2024-02-01"},
         {},
         0,
         {}},
        {"paid the day after the period", {.paymentDate = "2025-01-01"}, {}, 0, {}},
        {"an unavailable source",
         {.costMonth = "2024-02-01", .available = false},
         {{"2024-02-01", std::nullopt, 250}},
         1,
         {PlanResCode::invalidatedSource}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto result = planResRun({.statements = {test.statement}});
        ASSERT_TRUE(result.has_value());
        const auto pooled = planResOfKind(*result, PlanResKind::pooledEscrowEstimate);
        ASSERT_EQ(pooled.size(), test.pooled.size());
        for (qsizetype index = 0; index < pooled.size(); ++index) {
            const Expected& expected = test.pooled[index];
            EXPECT_EQ(pooled[index]->period(), fx::mortgagePeriod(expected.day, expected.day));
            EXPECT_EQ(pooled[index]->amountMinor(), expected.escrow);
            EXPECT_EQ(pooled[index]->allocatedMinor(), expected.escrowAllocated);
            EXPECT_TRUE(pooled[index]->includedInTotal());
            EXPECT_EQ(pooled[index]->loanIds(), QList{planResLoan});
            EXPECT_EQ(planResCodes(*pooled[index]), test.codes);
        }
        QList<const MortgagePlanningPiece*> interest;
        for (const MortgagePlanningPiece* piece :
             planResOfKind(*result, PlanResKind::reviewedCategoryEstimate)) {
            if (!piece->category()) {
                interest.append(piece);
            }
        }
        ASSERT_EQ(interest.size(), test.interest);
        if (!interest.isEmpty()) {
            EXPECT_EQ(interest[0]->amountMinor(), 700);
            EXPECT_TRUE(interest[0]->includedInTotal());
            EXPECT_EQ(interest[0]->period(), pooled[0]->period());
            // The unavailable source marks the interest too.
            EXPECT_EQ(planResCodes(*interest[0]), test.codes);
        }
    }
}

TEST(MortgagePlanningResolverTest, PrincipalIsPlannedOnRequestPerPaymentDay) {
    struct Case {
        const char* name;
        PlanResStatement statement;
        QList<std::optional<std::int64_t>> principal;
        std::optional<std::int64_t> total;
    };
    const Case cases[]{
        {"not requested", {}, {}, 0},
        {"one payment", {.includePrincipal = true}, {900}, 900},
        {"payments on two days",
         {.paymentDate = std::nullopt,
          .includePrincipal = true,
          .details = {{"2024-03-03", 1}, {"2024-03-03", 1}, {"2024-03-28", 1}}},
         {20, 10},
         30},
        {"an unknown principal",
         {.principal = std::nullopt, .includePrincipal = true},
         {std::nullopt},
         std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto result = planResRun({.statements = {test.statement}});
        ASSERT_TRUE(result.has_value());
        QList<std::optional<std::int64_t>> principal;
        for (const MortgagePlanningPiece* piece :
             planResOfKind(*result, PlanResKind::principalPlanning)) {
            principal.append(piece->amountMinor());
            EXPECT_EQ(planResCodes(*piece), piece->amountMinor()
                                                ? QList<PlanResCode>{}
                                                : QList{PlanResCode::unknownPrincipal});
        }
        EXPECT_EQ(principal, test.principal);
        const MortgagePlanningAggregate total = result->total(QStringLiteral("USD"));
        EXPECT_EQ(total.principalMinor, test.total);
        EXPECT_EQ(total.costMinor.has_value(), test.total.has_value());
    }
}

TEST(MortgagePlanningResolverTest, StatementInterestIsCountedOnce) {
    struct Case {
        const char* name;
        PlanResScenario scenario;
        // Included interest pieces of each kind.
        qsizetype estimates;
        qsizetype reconciled;
    };
    const Case cases[]{
        // The applied payment counts as paid.
        {"no cost month", {}, 0, 1},
        // The statement's own estimate stands for the month; its payment is not counted again.
        {"a cost month", {.statements = {{.costMonth = "2024-03-01"}}}, 1, 0},
        // A confirmed yearly interest figure covers the day: it counts instead.
        {"a confirmed year",
         {.statements = {{.costMonth = "2024-03-01"}}, .confirmedInterest = true},
         0,
         1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto result = planResRun(test.scenario);
        ASSERT_TRUE(result.has_value());
        qsizetype estimates = 0;
        qsizetype reconciled = 0;
        for (const MortgagePlanningPiece& piece : result->pieces()) {
            if (piece.kind() == PlanResKind::reviewedCategoryEstimate && !piece.category()) {
                if (test.scenario.confirmedInterest) {
                    EXPECT_EQ(piece.confirmationIds(), QList{fx::mortgageId(22)});
                }
                estimates += piece.includedInTotal() ? 1 : 0;
            }
            if (piece.kind() == PlanResKind::reconciledCost && piece.includedInTotal() &&
                piece.category() == MortgageCostCategory::interest) {
                ++reconciled;
            }
        }
        EXPECT_EQ(estimates, test.estimates);
        EXPECT_EQ(reconciled, test.reconciled);
    }
}

TEST(MortgagePlanningResolverTest, StatementsSharingAMonthAreAmbiguous) {
    struct Case {
        const char* name;
        PlanResStatement other;
        bool ambiguous;
    };
    const Case cases[]{
        {"same statement month",
         {.id = planResOtherStatementId,
          .statementDate = "2024-03-31",
          .paymentDate = "2024-04-02"},
         true},
        {"payments of one month dated by a due date",
         {.id = planResOtherStatementId, .statementDate = "2024-04-02", .dueDate = "2024-04-01"},
         true},
        {"applied payments of one month",
         {.id = planResOtherStatementId, .statementDate = "2024-04-02"},
         false},
        // The other statement's only slot lies outside the period: it takes no part.
        {"a cost month after the period",
         {.id = planResOtherStatementId, .statementDate = "2024-03-25", .costMonth = "2025-01-01"},
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto result = planResRun({.statements = {{}, test.other},
                                        .costs = {planResTaxCost, planResInsuranceCost},
                                        .origin = domain::MortgageAnnualEntryOrigin::document,
                                        .costEvidence = MortgageAmountEvidence::appliedPayment});
        ASSERT_TRUE(result.has_value());
        const auto pooled = planResOfKind(*result, PlanResKind::pooledEscrowEstimate);
        ASSERT_FALSE(pooled.isEmpty());
        for (const MortgagePlanningPiece* piece : pooled) {
            // The confirmations cover the escrow but replace it only when nothing is ambiguous.
            EXPECT_EQ(piece->includedInTotal(), test.ambiguous);
            EXPECT_EQ(piece->confirmationIds(),
                      (QList{planResTaxConfirmation, planResInsuranceConfirmation}));
            EXPECT_EQ(planResCodes(*piece).contains(PlanResCode::ambiguousContribution),
                      test.ambiguous);
        }
        const MortgagePlanningAggregate total = result->total(QStringLiteral("USD"));
        EXPECT_EQ(total.costBasisMinor.has_value(), !test.ambiguous);
    }
}

TEST(MortgagePlanningResolverTest, AYearlyCostWithItsOwnRentalShareUsesItsReviewedAllocation) {
    PlanResScenario scenario{
        .statements = {},
        .costs = {planResTaxCost},
        .origin = domain::MortgageAnnualEntryOrigin::document,
        .annualShares = true,
        .reportedAllocation = 999,
    };
    const domain::MortgageCategoryAmount tax(
        2400, MortgageCostCategory::propertyTax, fx::mortgageDay("2024-12-31"),
        fx::mortgageDay("2024-01-01"), MortgageAmountEvidence::reportedCost, planResTax,
        QStringLiteral("document"),
        {.paymentFunding = domain::MortgagePaymentFunding::escrow,
         .escrowLoanIds = {planResLoan},
         .escrowCoverageCompleteReviewed = true});
    scenario.bases[planResDocument].insert(tax.key(), planResBasis(tax.key(), 1111));
    scenario.shares[planResDocument][tax.key()].insert(QStringLiteral("2024-03-01"), 77);
    const auto result = planResRun(scenario);
    ASSERT_TRUE(result.has_value());

    const auto reconciled = planResOfKind(*result, PlanResKind::reconciledCost);
    ASSERT_EQ(reconciled.size(), 1);
    EXPECT_EQ(reconciled[0]->allocatedMinor(), 1111);
    EXPECT_EQ(reconciled[0]->amountMinor(), 2400);
    // Its months are planned from the yearly document instead.
    EXPECT_FALSE(reconciled[0]->includedInTotal());

    const auto months = planResOfKind(*result, PlanResKind::yearlyCostProjection);
    ASSERT_EQ(months.size(), 12);
    EXPECT_EQ(months[2]->period().start(), fx::mortgageDay("2024-03-01"));
    EXPECT_EQ(months[2]->allocatedMinor(), 77);
    EXPECT_TRUE(months[2]->issues().isEmpty());
    EXPECT_FALSE(months[3]->allocatedMinor().has_value());
    EXPECT_EQ(planResCodes(*months[3]), QList{PlanResCode::missingRentalShare});
}

TEST(MortgagePlanningResolverTest, ABadStoredRecordComesBackAsAnErrorCode) {
    struct Case {
        const char* name;
        PlanResScenario scenario;
        std::optional<QString> error;
    };
    PlanResCost reversed = planResTaxCost;
    reversed.start = "2025-06-01";
    const Case cases[]{
        {"a building statement",
         {.statements = {{.building = true}}},
         QStringLiteral("mortgage_property_projection_required")},
        // Outside the period the statement plans nothing, so it cannot fail the call.
        {"a building statement of another year",
         {.statements = {{.paymentDate = "2023-12-31", .building = true}}},
         std::nullopt},
        {"a coverage ending before it starts",
         {.costs = {reversed, planResInsuranceCost},
          .origin = domain::MortgageAnnualEntryOrigin::document,
          .costEvidence = MortgageAmountEvidence::appliedPayment},
         QStringLiteral("mortgage_reporting_invalid_period")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto result = planResRun(test.scenario);
        if (test.error) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), *test.error);
        } else {
            ASSERT_TRUE(result.has_value());
            EXPECT_TRUE(planResOfKind(*result, PlanResKind::pooledEscrowEstimate).isEmpty());
        }
    }
}

}  // namespace

}  // namespace corvel::engine
