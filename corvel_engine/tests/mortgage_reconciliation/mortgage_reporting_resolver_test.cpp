#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_resolver.h"

#include "corvel_engine/mortgage_reconciliation/mortgage_period_set.h"

#include "corvel_engine/tests/mortgage_reconciliation/mortgage_reporting_fixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvel::engine {

using namespace mortgage_fixtures;

namespace {

using ResolverCode = MortgageReportingIssueCode;
using ResolverCategory = domain::MortgageCostCategory;

const MortgageReportingPeriod resolverYear = mortgagePeriod("2024-01-01", "2024-12-31");

struct ResolverInputs {
    QList<MortgageReportingAnnualConfirmation> confirmations = {};
    QList<MortgageReportingExpectation> expectations = {};
    QList<MortgageReportingNoCostPeriod> noCost = {};
    QList<MortgageReportingPayment> payments = {};
    QHash<domain::DomainId, QList<MortgageReportingCostPortion>> schedules = {};
    MortgageReportingPeriod period = resolverYear;
};

MortgageReportingResult resolverRun(const ResolverInputs& in) {
    return MortgageReportingResolver()
        .resolve(in.confirmations, {}, in.expectations, in.noCost, in.payments, in.period,
                 in.schedules)
        .value();
}

MortgageReportingPayment resolverPayment(int source, const QString& date,
                                         std::optional<std::int64_t> amount = 100000,
                                         std::int64_t revision = 1,
                                         std::optional<domain::DomainId> identity = std::nullopt,
                                         const MortgageReportingKey& key = mortgageKey()) {
    return MortgageReportingPayment(mortgageId(source), revision, key,
                                    domain::LocalDate::parse(date).value(), amount, amount,
                                    std::nullopt, identity);
}

QList<MortgageReportingPayment> resolverMonthlyPayments() {
    QList<MortgageReportingPayment> payments;
    for (int month = 1; month <= 12; ++month) {
        payments.append(resolverPayment(
            100 + month, QStringLiteral("2024-%1-05").arg(month, 2, 10, QChar(u'0'))));
    }
    return payments;
}

struct ResolverConfirmationFields {
    int source = 200;
    int confirmation = 201;
    const char* start = "2024-01-01";
    const char* end = "2024-12-31";
    std::optional<std::int64_t> amount = 1180000;
    std::int64_t revision = 1;
    std::int64_t currentRevision = 1;
    bool active = true;
    QList<domain::DomainId> supersedes = {};
    ResolverCategory category = ResolverCategory::interest;
};

MortgageReportingAnnualConfirmation resolverConfirmation(const ResolverConfirmationFields& f) {
    return MortgageReportingAnnualConfirmation(mortgageId(f.source), f.revision, f.currentRevision,
                                               mortgageKey(f.category),
                                               mortgagePeriod(f.start, f.end), f.amount, f.amount,
                                               f.active, mortgageId(f.confirmation), f.supersedes);
}

MortgageReportingExpectation resolverExpectation(
    const char* start = "2024-01-01", const char* end = "2024-12-31",
    ResolverCategory category = ResolverCategory::interest) {
    return MortgageReportingExpectation(mortgageKey(category), mortgagePeriod(start, end));
}

QList<ResolverCode> resolverCodes(const MortgageReportingGroup& group) {
    QList<ResolverCode> codes;
    for (const MortgageReportingIssue& issue : group.issues) {
        codes.append(issue.code());
    }
    return codes;
}

// Monthly portions from the first of a month over count months, each of the amount.
QList<MortgageReportingCostPortion> resolverMonths(int year, int month, int count,
                                                   std::int64_t amount) {
    QList<MortgageReportingCostPortion> portions;
    for (int i = 0; i < count; ++i) {
        const int y = year + (month - 1 + i) / 12;
        const int m = (month - 1 + i) % 12 + 1;
        const auto start =
            domain::LocalDate::parse(QStringLiteral("%1-%2-01").arg(y).arg(m, 2, 10, QChar(u'0')))
                .value();
        const int next = m == 12 ? 1 : m + 1;
        const auto nextStart =
            domain::LocalDate::parse(
                QStringLiteral("%1-%2-01").arg(m == 12 ? y + 1 : y).arg(next, 2, 10, QChar(u'0')))
                .value();
        portions.append(MortgageReportingCostPortion(
            MortgageReportingPeriod(start, mortgage_period_set::dayBefore(nextStart)), amount,
            std::nullopt, std::nullopt));
    }
    return portions;
}

}  // namespace

TEST(MortgageReportingResolverTest, NoInputsGiveNoGroups) {
    const MortgageReportingResult result = resolverRun({});
    EXPECT_TRUE(result.groups().isEmpty());
    EXPECT_TRUE(result.payments().isEmpty());
}

TEST(MortgageReportingResolverTest, CurrentConfirmationReplacesTheMonthlyPayments) {
    ResolverInputs inputs{.expectations = {resolverExpectation()},
                          .payments = resolverMonthlyPayments()};
    // A payment of another year is not selected.
    inputs.payments.append(resolverPayment(150, QStringLiteral("2025-01-05")));
    const MortgageReportingResult paymentsOnly = resolverRun(inputs);
    ASSERT_EQ(paymentsOnly.groups().size(), 1);
    EXPECT_EQ(paymentsOnly.payments().size(), 12);
    const MortgageReportingGroup& provisional = paymentsOnly.groups().first();
    EXPECT_EQ(provisional.pieces.size(), 12);
    EXPECT_TRUE(std::ranges::all_of(provisional.pieces, [](const MortgageReportingPiece& p) {
        return p.kind == MortgageReportingPieceKind::actualPayment;
    }));
    EXPECT_EQ(provisional.paidMinor, 1200000);
    EXPECT_EQ(provisional.reportingMinor, 1200000);
    EXPECT_EQ(provisional.differenceMinor, 0);
    EXPECT_TRUE(provisional.hasPayments);
    EXPECT_EQ(provisional.uncoveredPeriods, QList<MortgageReportingPeriod>{resolverYear});
    EXPECT_EQ(provisional.status, MortgageReportingStatus::provisional);
    EXPECT_TRUE(provisional.issues.isEmpty());

    inputs.confirmations = {resolverConfirmation({})};
    const MortgageReportingResult confirmed = resolverRun(inputs);
    const MortgageReportingGroup& finalized = confirmed.groups().first();
    ASSERT_EQ(finalized.pieces.size(), 1);
    const MortgageReportingPiece& piece = finalized.pieces.first();
    EXPECT_EQ(piece.kind, MortgageReportingPieceKind::annualConfirmation);
    EXPECT_EQ(piece.confirmationId, mortgageId(201));
    EXPECT_EQ(piece.period, resolverYear);
    EXPECT_EQ(piece.replacedPaymentIds.size(), 12);
    EXPECT_EQ(piece.replacedPaymentIds.first(), mortgageId(101));
    EXPECT_EQ(finalized.paidMinor, 1200000);
    EXPECT_EQ(finalized.reportingMinor, 1180000);
    EXPECT_EQ(finalized.differenceMinor, -20000);
    EXPECT_TRUE(finalized.uncoveredPeriods.isEmpty());
    EXPECT_EQ(finalized.status, MortgageReportingStatus::finalized);
    EXPECT_EQ(confirmed.total(QStringLiteral("USD"))->status, MortgageReportingStatus::finalized);
}

TEST(MortgageReportingResolverTest, ConfirmationsSharingADayOverlapAndCoverNothing) {
    const MortgageReportingResult result = resolverRun({
        .confirmations =
            {resolverConfirmation({.end = "2024-06-30", .amount = 600000}),
             resolverConfirmation(
                 {.source = 210, .confirmation = 211, .start = "2024-06-30", .amount = 600000})},
        .expectations = {resolverExpectation()},
        .payments = resolverMonthlyPayments(),
    });
    const MortgageReportingGroup& group = result.groups().first();
    ASSERT_EQ(group.issues.size(), 1);
    EXPECT_EQ(group.issues.first(), MortgageReportingIssue(ResolverCode::overlappingFinalSources,
                                                           {mortgageId(200), mortgageId(210)}));
    EXPECT_EQ(group.pieces.size(), 12);
    EXPECT_EQ(group.uncoveredPeriods, QList<MortgageReportingPeriod>{resolverYear});
    EXPECT_EQ(group.status, MortgageReportingStatus::needsReview);
}

TEST(MortgageReportingResolverTest, PaymentEvidenceIsDeduplicatedByIdentity) {
    const auto date = QStringLiteral("2024-03-05");
    // One payment shown on two statements is one payment.
    const MortgageReportingGroup shared =
        resolverRun({.expectations = {resolverExpectation()},
                     .payments = {resolverPayment(1, date, 500, 1, mortgageId(9)),
                                  resolverPayment(2, date, 500, 4, mortgageId(9))}})
            .groups()
            .first();
    EXPECT_TRUE(shared.issues.isEmpty());
    EXPECT_EQ(shared.paidMinor, 500);
    EXPECT_EQ(shared.pieces.size(), 1);

    // One statement at two revisions conflicts even with equal figures; so do other figures.
    for (const auto& [first, second] :
         {std::pair{resolverPayment(1, date, 500, 1), resolverPayment(1, date, 500, 2)},
          std::pair{resolverPayment(1, date, 500, 1, mortgageId(9)),
                    resolverPayment(2, date, 501, 1, mortgageId(9))}}) {
        const MortgageReportingGroup conflict =
            resolverRun({.expectations = {resolverExpectation()},
                         .payments = {first, second, resolverPayment(3, date, 700)}})
                .groups()
                .first();
        EXPECT_EQ(conflict.issues, QList<MortgageReportingIssue>{MortgageReportingIssue(
                                       ResolverCode::conflictingPaymentEvidence,
                                       {first.sourceId(), second.sourceId()})});
        EXPECT_EQ(conflict.paidMinor, std::nullopt);
        EXPECT_EQ(conflict.reportingMinor, std::nullopt);
        EXPECT_EQ(conflict.allocatedMinor, std::nullopt);
        EXPECT_EQ(conflict.differenceMinor, std::nullopt);
        ASSERT_EQ(conflict.pieces.size(), 1);
        EXPECT_EQ(conflict.pieces.first().sourceId, mortgageId(3));
    }
}

TEST(MortgageReportingResolverTest, SumsPastSixtyFourBitsAreMissingWithAnOverflowIssue) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const MortgageReportingGroup group =
        resolverRun({.expectations = {resolverExpectation()},
                     .payments = {resolverPayment(1, QStringLiteral("2024-01-05"), max),
                                  resolverPayment(2, QStringLiteral("2024-02-05"), max)}})
            .groups()
            .first();
    EXPECT_EQ(group.paidMinor, std::nullopt);
    EXPECT_EQ(group.reportingMinor, std::nullopt);
    EXPECT_EQ(group.differenceMinor, std::nullopt);
    EXPECT_TRUE(resolverCodes(group).contains(ResolverCode::amountOverflow));
    EXPECT_EQ(group.status, MortgageReportingStatus::needsReview);
}

TEST(MortgageReportingResolverTest, CoverageExpectationsAndMissingAmounts) {
    // No expectation and nothing spanning the year: the year is expected and the gap flagged.
    const MortgageReportingGroup missing =
        resolverRun({.confirmations = {resolverConfirmation({.end = "2024-06-30"})}})
            .groups()
            .first();
    EXPECT_EQ(resolverCodes(missing), QList<ResolverCode>{ResolverCode::missingExpectedCoverage});
    EXPECT_EQ(missing.uncoveredPeriods,
              QList<MortgageReportingPeriod>{mortgagePeriod("2024-07-01", "2024-12-31")});
    EXPECT_EQ(missing.paidMinor, 0);
    EXPECT_FALSE(missing.hasPayments);

    // A spanning current confirmation stands in for the expectation.
    const MortgageReportingGroup spanning =
        resolverRun({.confirmations = {resolverConfirmation({})}}).groups().first();
    EXPECT_TRUE(spanning.issues.isEmpty());
    EXPECT_EQ(spanning.status, MortgageReportingStatus::finalized);

    // Without pieces there is no reporting figure.
    const MortgageReportingGroup empty =
        resolverRun({.expectations = {resolverExpectation()}}).groups().first();
    EXPECT_EQ(empty.reportingMinor, std::nullopt);
    EXPECT_EQ(empty.allocatedMinor, std::nullopt);
    EXPECT_EQ(empty.differenceMinor, std::nullopt);

    const MortgageReportingGroup unknown =
        resolverRun({.expectations = {resolverExpectation()},
                     .payments = {resolverPayment(7, QStringLiteral("2024-02-05"), std::nullopt),
                                  resolverPayment(8, QStringLiteral("2024-03-05"))}})
            .groups()
            .first();
    EXPECT_EQ(unknown.issues, QList<MortgageReportingIssue>{MortgageReportingIssue(
                                  ResolverCode::unknownAmount, {mortgageId(7)})});
    EXPECT_EQ(unknown.paidMinor, std::nullopt);
    EXPECT_EQ(unknown.reportingMinor, std::nullopt);
}

TEST(MortgageReportingResolverTest, RevisionsAndSupersession) {
    const auto id = mortgageId;
    struct Case {
        const char* name;
        QList<MortgageReportingAnnualConfirmation> confirmations;
        QList<MortgageReportingIssue> issues;
        QList<domain::DomainId> pieceSources;
    };
    const Case cases[] = {
        {"a stale confirmation",
         {resolverConfirmation({.revision = 3, .currentRevision = 4})},
         {MortgageReportingIssue(ResolverCode::sourceInvalidated, {id(200)})},
         {}},
        {"an older inactive revision is dropped",
         {resolverConfirmation({.amount = 5, .revision = 2, .currentRevision = 3, .active = false}),
          resolverConfirmation({.confirmation = 202, .revision = 3, .currentRevision = 3})},
         {},
         {id(200)}},
        {"an older active revision conflicts",
         {resolverConfirmation({.amount = 5, .revision = 2, .currentRevision = 3}),
          resolverConfirmation({.confirmation = 202, .revision = 3, .currentRevision = 3})},
         {MortgageReportingIssue(ResolverCode::conflictingSourceVersions, {id(200)})},
         {}},
        {"another document's confirmation is replaced",
         {resolverConfirmation({}),
          resolverConfirmation({.source = 210, .confirmation = 211, .supersedes = {id(201)}})},
         {},
         {id(210)}},
        {"an own older inactive confirmation is replaced through its chain",
         {resolverConfirmation({.source = 220, .confirmation = 221}),
          resolverConfirmation({.amount = 1,
                                .revision = 1,
                                .currentRevision = 2,
                                .active = false,
                                .supersedes = {id(221)}}),
          resolverConfirmation(
              {.confirmation = 202, .revision = 2, .currentRevision = 2, .supersedes = {id(201)}})},
         {},
         {id(200)}},
        {"replacing its own confirmation id",
         {resolverConfirmation({.supersedes = {id(201)}})},
         {MortgageReportingIssue(ResolverCode::invalidSupersession, {id(200)})},
         {}},
        {"replacing an unknown id",
         {resolverConfirmation({.supersedes = {id(999)}})},
         {MortgageReportingIssue(ResolverCode::invalidSupersession, {id(200)})},
         {}},
        {"replacing an id twice",
         {resolverConfirmation({.source = 210, .confirmation = 211, .end = "2024-06-30"}),
          resolverConfirmation({.supersedes = {id(211), id(211)}})},
         {MortgageReportingIssue(ResolverCode::invalidSupersession, {id(200)})},
         {id(210)}},
        {"replacing a confirmation of another span",
         {resolverConfirmation({.source = 210, .confirmation = 211, .end = "2024-06-30"}),
          resolverConfirmation({.supersedes = {id(211)}})},
         {MortgageReportingIssue(ResolverCode::invalidSupersession, {id(200)})},
         {id(210)}},
        {"two documents replacing each other",
         {resolverConfirmation({.supersedes = {id(211)}}),
          resolverConfirmation({.source = 210, .confirmation = 211, .supersedes = {id(201)}})},
         {MortgageReportingIssue(ResolverCode::invalidSupersession, {id(200), id(210)}),
          MortgageReportingIssue(ResolverCode::invalidSupersession, {id(200), id(210)})},
         {}},
        {"a confirmation reaching past the year",
         {resolverConfirmation({.end = "2025-01-31"})},
         {MortgageReportingIssue(ResolverCode::partialSourceAttributionRequired, {id(200)})},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MortgageReportingGroup group =
            resolverRun({.confirmations = c.confirmations, .expectations = {resolverExpectation()}})
                .groups()
                .first();
        QList<domain::DomainId> sources;
        for (const MortgageReportingPiece& piece : group.pieces) {
            sources.append(piece.sourceId);
        }
        EXPECT_EQ(group.issues, c.issues);
        EXPECT_EQ(sources, c.pieceSources);
    }
}

TEST(MortgageReportingResolverTest, CostSchedulesAttributeOnlyTilingNonInterestSpans) {
    const auto insurance = [](ResolverCategory category, std::int64_t amount) {
        return resolverConfirmation(
            {.start = "2023-07-01", .end = "2024-06-30", .amount = amount, .category = category});
    };
    const auto run = [&](ResolverCategory category, QList<MortgageReportingCostPortion> schedule,
                         std::int64_t amount) {
        return resolverRun(
                   {.confirmations = {insurance(category, amount)},
                    .expectations = {resolverExpectation("2024-01-01", "2024-06-30", category)},
                    .schedules = {{mortgageId(201), schedule}}})
            .groups()
            .first();
    };
    const auto tiling = resolverMonths(2023, 7, 12, 100);
    const MortgageReportingGroup attributed =
        run(ResolverCategory::propertyInsurance, tiling, 1200);
    EXPECT_TRUE(attributed.issues.isEmpty());
    ASSERT_EQ(attributed.pieces.size(), 6);
    EXPECT_TRUE(attributed.pieces.first().isScheduledCost);
    EXPECT_EQ(attributed.pieces.first().period, mortgagePeriod("2024-01-01", "2024-01-31"));
    EXPECT_EQ(attributed.reportingMinor, 600);
    EXPECT_EQ(attributed.status, MortgageReportingStatus::finalized);

    QList<MortgageReportingCostPortion> hole = tiling;
    hole[3] = MortgageReportingCostPortion(mortgagePeriod("2023-10-02", "2023-10-31"), 100,
                                           std::nullopt, std::nullopt);
    QList<MortgageReportingCostPortion> straddling = resolverMonths(2023, 7, 6, 100);
    straddling.append(MortgageReportingCostPortion(mortgagePeriod("2024-01-01", "2024-06-30"), 600,
                                                   std::nullopt, std::nullopt));
    straddling[5] = MortgageReportingCostPortion(mortgagePeriod("2023-12-01", "2024-01-15"), 100,
                                                 std::nullopt, std::nullopt);
    straddling[6] = MortgageReportingCostPortion(mortgagePeriod("2024-01-16", "2024-06-30"), 600,
                                                 std::nullopt, std::nullopt);
    struct Case {
        const char* name;
        ResolverCategory category;
        QList<MortgageReportingCostPortion> schedule;
        std::int64_t amount;
    };
    const Case refused[] = {
        {"interest", ResolverCategory::interest, tiling, 1200},
        {"a one-day hole", ResolverCategory::propertyInsurance, hole, 1200},
        {"a month straddling the year's start", ResolverCategory::propertyInsurance, straddling,
         1200},
        {"a total other than the confirmed amount", ResolverCategory::propertyInsurance, tiling,
         1201},
        {"no portions", ResolverCategory::propertyInsurance, {}, 1200},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const MortgageReportingGroup group = run(c.category, c.schedule, c.amount);
        EXPECT_EQ(resolverCodes(group),
                  QList<ResolverCode>{ResolverCode::partialSourceAttributionRequired});
        EXPECT_TRUE(group.pieces.isEmpty());
    }

    // 2400 portions may be attributed, 2401 may not.
    const auto longSpan = [&](int months) {
        const MortgageReportingAnnualConfirmation c(
            mortgageId(200), 1, 1, mortgageKey(ResolverCategory::propertyTax),
            MortgageReportingPeriod(mortgageDay("2024-01-01"),
                                    resolverMonths(2024, 1, months, 1).last().period().end()),
            months, std::nullopt, true, mortgageId(201), {});
        return resolverRun({.confirmations = {c},
                            .expectations = {resolverExpectation("2024-01-01", "2024-12-31",
                                                                 ResolverCategory::propertyTax)},
                            .schedules = {{mortgageId(201), resolverMonths(2024, 1, months, 1)}}})
            .groups()
            .first();
    };
    EXPECT_TRUE(longSpan(2400).issues.isEmpty());
    EXPECT_EQ(longSpan(2400).pieces.size(), 12);
    EXPECT_EQ(resolverCodes(longSpan(2401)),
              QList<ResolverCode>{ResolverCode::partialSourceAttributionRequired});
}

TEST(MortgageReportingResolverTest, ReviewedNoCostSpanReplacesPayments) {
    const MortgageReportingNoCostPeriod noCost(mortgageId(300), 2, 2, mortgageKey(), resolverYear,
                                               true, mortgageId(301), {});
    const MortgageReportingGroup group =
        resolverRun({.expectations = {resolverExpectation()},
                     .noCost = {noCost},
                     .payments = {resolverPayment(1, QStringLiteral("2024-04-05"), 250)}})
            .groups()
            .first();
    ASSERT_EQ(group.pieces.size(), 1);
    EXPECT_EQ(group.pieces.first().kind, MortgageReportingPieceKind::reviewedNoCost);
    EXPECT_EQ(group.pieces.first().amountMinor, 0);
    EXPECT_EQ(group.pieces.first().allocatedMinor, 0);
    EXPECT_EQ(group.pieces.first().replacedPaymentIds, QList<domain::DomainId>{mortgageId(1)});
    EXPECT_EQ(group.reportingMinor, 0);
    EXPECT_EQ(group.differenceMinor, -250);
    EXPECT_EQ(group.status, MortgageReportingStatus::finalized);
}

}  // namespace corvel::engine
