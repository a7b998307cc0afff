#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_result.h"

#include "corvel_engine/tests/mortgage_reconciliation/mortgage_reporting_fixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvel::engine {

using namespace mortgage_fixtures;

namespace {

using ResultCategory = domain::MortgageCostCategory;

const MortgageReportingPeriod resultYear = mortgagePeriod("2025-01-01", "2025-12-31");

MortgageReportingPiece resultConfirmationPiece(const char* start, const char* end,
                                               std::int64_t amount = 1000) {
    return MortgageReportingPiece{.kind = MortgageReportingPieceKind::annualConfirmation,
                                  .sourceId = mortgageId(50),
                                  .sourceRevision = 1,
                                  .amountMinor = amount,
                                  .allocatedMinor = amount / 2,
                                  .allocationVersion = std::nullopt,
                                  .period = mortgagePeriod(start, end),
                                  .confirmationId = mortgageId(51)};
}

MortgageReportingPiece resultPaymentPiece(const char* date, std::int64_t amount = 100) {
    return MortgageReportingPiece{.kind = MortgageReportingPieceKind::actualPayment,
                                  .sourceId = mortgageId(60),
                                  .sourceRevision = 1,
                                  .amountMinor = amount,
                                  .allocatedMinor = amount,
                                  .allocationVersion = std::nullopt,
                                  .paymentDate = mortgageDay(date)};
}

struct ResultGroupFields {
    ResultCategory category = ResultCategory::interest;
    const char* currency = "USD";
    int property = 1;
    int obligation = 2;
    MortgageReportingStatus status = MortgageReportingStatus::finalized;
    std::optional<std::int64_t> paid = 1000;
    std::optional<std::int64_t> reporting = 1000;
    std::optional<std::int64_t> allocated = 500;
    QList<MortgageReportingPiece> pieces = {};
    QList<MortgageReportingIssue> issues = {};
    QList<MortgageReportingPeriod> reviewedCoverage = {};
};

MortgageReportingGroup resultGroup(const ResultGroupFields& fields) {
    return MortgageReportingGroup{
        .key = mortgageKey(fields.category, fields.currency, fields.property, fields.obligation),
        .status = fields.status,
        .paidMinor = fields.paid,
        .reportingMinor = fields.reporting,
        .differenceMinor = std::nullopt,
        .allocatedMinor = fields.allocated,
        .hasPayments = false,
        .pieces = fields.pieces,
        .uncoveredPeriods = {},
        .issues = fields.issues,
        .estimates = {},
        .reviewedStatementCoverage = fields.reviewedCoverage,
    };
}

MortgageReportingAggregate resultTotal(const QList<MortgageReportingGroup>& groups,
                                       const char* currency = "USD",
                                       std::optional<ResultCategory> category = std::nullopt) {
    return MortgageReportingResult(resultYear, groups, {})
        .total(QString::fromLatin1(currency), category)
        .value();
}

MortgageReportingCoverageGap resultGap(int property, const char* start, const char* end) {
    return MortgageReportingCoverageGap{mortgageId(property), mortgagePeriod(start, end)};
}

}  // namespace

TEST(MortgageReportingResultTest, CurrencyWithoutGroupsNeedsReviewAndUnparsableCurrencyIsAnError) {
    const QList<MortgageReportingGroup> groups{
        resultGroup({.pieces = {resultConfirmationPiece("2025-01-01", "2025-12-31")}})};
    const MortgageReportingAggregate none = resultTotal(groups, "EUR");
    EXPECT_EQ(none.status, MortgageReportingStatus::needsReview);
    EXPECT_EQ(none.reportingMinor, std::nullopt);
    EXPECT_EQ(none.allocatedMinor, std::nullopt);
    EXPECT_TRUE(none.coverageGaps.isEmpty());
    EXPECT_TRUE(none.issues.isEmpty());

    for (const char* code : {"usd", "ZZZ", ""}) {
        const auto refused =
            MortgageReportingResult(resultYear, groups, {}).total(QString::fromLatin1(code));
        ASSERT_FALSE(refused.has_value()) << code;
        EXPECT_EQ(refused.error(), QStringLiteral("mortgage_reporting_invalid_currency"));
    }
}

TEST(MortgageReportingResultTest, StatusFollowsGroupsAndCoverageOverTheWholePeriod) {
    struct Case {
        const char* name;
        QList<MortgageReportingGroup> groups;
        MortgageReportingStatus status;
        QList<MortgageReportingCoverageGap> gaps;
    };
    using S = MortgageReportingStatus;
    const Case cases[] = {
        {"one confirmation over the year",
         {resultGroup({.pieces = {resultConfirmationPiece("2025-01-01", "2025-12-31")}})},
         S::finalized,
         {}},
        {"a finalized group confirmed only from July",
         {resultGroup({.pieces = {resultConfirmationPiece("2025-07-01", "2025-12-31")}})},
         S::provisional,
         {resultGap(1, "2025-01-01", "2025-06-30")}},
        {"two obligations of one property and category join",
         {resultGroup(
              {.obligation = 2, .pieces = {resultConfirmationPiece("2025-01-01", "2025-06-30")}}),
          resultGroup(
              {.obligation = 3, .pieces = {resultConfirmationPiece("2025-07-01", "2025-12-31")}})},
         S::finalized,
         {}},
        {"coverage of another category does not count",
         {resultGroup({.pieces = {resultConfirmationPiece("2025-01-01", "2025-06-30")}}),
          resultGroup({.category = ResultCategory::propertyTax,
                       .pieces = {resultConfirmationPiece("2025-07-01", "2025-12-31")}})},
         S::provisional,
         {resultGap(1, "2025-07-01", "2025-12-31"), resultGap(1, "2025-01-01", "2025-06-30")}},
        {"payments only leave the whole period uncovered",
         {resultGroup(
             {.status = S::provisional,
              .pieces = {resultPaymentPiece("2025-01-05"), resultPaymentPiece("2025-02-05")}})},
         S::provisional,
         {resultGap(1, "2025-01-01", "2025-12-31")}},
        {"reviewed statement coverage replaces the pieces' periods",
         {resultGroup({.pieces = {resultConfirmationPiece("2025-01-01", "2025-12-31")},
                       .reviewedCoverage = {mortgagePeriod("2025-01-01", "2025-03-31"),
                                            mortgagePeriod("2025-06-01", "2025-12-31")}})},
         S::provisional,
         {resultGap(1, "2025-04-01", "2025-05-31")}},
        {"a provisional group without gaps stays provisional",
         {resultGroup({.status = S::provisional,
                       .pieces = {resultConfirmationPiece("2025-01-01", "2025-12-31")}})},
         S::provisional,
         {}},
        {"a group in review puts the total in review",
         {resultGroup({.pieces = {resultConfirmationPiece("2025-01-01", "2025-12-31")}}),
          resultGroup({.property = 3,
                       .status = S::needsReview,
                       .pieces = {resultConfirmationPiece("2025-01-01", "2025-12-31")}})},
         S::needsReview,
         {}},
        {"gaps per property, in order of first appearance",
         {resultGroup({.property = 4, .pieces = {resultPaymentPiece("2025-01-05")}}),
          resultGroup(
              {.property = 3, .pieces = {resultConfirmationPiece("2025-02-01", "2025-12-31")}})},
         S::provisional,
         {resultGap(4, "2025-01-01", "2025-12-31"), resultGap(3, "2025-01-01", "2025-01-31")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MortgageReportingAggregate total = resultTotal(c.groups);
        EXPECT_EQ(total.status, c.status);
        EXPECT_EQ(total.coverageGaps, c.gaps);
    }
}

TEST(MortgageReportingResultTest, SumsAndIssuesOfTheSelectedGroups) {
    const MortgageReportingIssue stale(MortgageReportingIssueCode::sourceInvalidated,
                                       {mortgageId(9), mortgageId(8), mortgageId(9)});
    EXPECT_EQ(stale.sourceIds(), (QList<domain::DomainId>{mortgageId(8), mortgageId(9)}));
    const MortgageReportingIssue unknown(MortgageReportingIssueCode::unknownAmount,
                                         {mortgageId(7)});
    const QList<MortgageReportingGroup> groups{
        resultGroup({.status = MortgageReportingStatus::needsReview,
                     .reporting = 1200,
                     .allocated = 600,
                     .issues = {stale}}),
        resultGroup({.category = ResultCategory::propertyTax,
                     .paid = 0,
                     .reporting = 300,
                     .allocated = std::nullopt,
                     .issues = {unknown}}),
        resultGroup({.property = 5, .reporting = 800, .allocated = 400}),
        resultGroup({.currency = "CAD", .reporting = 99, .issues = {unknown}}),
    };

    const MortgageReportingAggregate all = resultTotal(groups);
    EXPECT_EQ(all.reportingMinor, 2300);
    EXPECT_EQ(all.allocatedMinor, std::nullopt);
    EXPECT_EQ(all.issues, (QList<MortgageReportingIssue>{stale, unknown}));
    EXPECT_EQ(all.status, MortgageReportingStatus::needsReview);

    const MortgageReportingAggregate interest =
        resultTotal(groups, "USD", ResultCategory::interest);
    EXPECT_EQ(interest.reportingMinor, 2000);
    EXPECT_EQ(interest.allocatedMinor, 1000);
    EXPECT_EQ(interest.issues, QList<MortgageReportingIssue>{stale});

    // Restricting to one category ignores the other's issues and gaps entirely.
    const MortgageReportingAggregate tax = resultTotal(groups, "USD", ResultCategory::propertyTax);
    EXPECT_EQ(tax.reportingMinor, 300);
    EXPECT_EQ(tax.issues, QList<MortgageReportingIssue>{unknown});
    EXPECT_EQ(tax.coverageGaps,
              QList<MortgageReportingCoverageGap>{resultGap(1, "2025-01-01", "2025-12-31")});
}

TEST(MortgageReportingResultTest, OverflowingSumsAreMissingWithIssuesAfterTheGroups) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const MortgageReportingIssue unknown(MortgageReportingIssueCode::unknownAmount,
                                         {mortgageId(7)});
    const MortgageReportingIssue overflow(MortgageReportingIssueCode::amountOverflow);
    const QList<MortgageReportingPiece> wholeYear{
        resultConfirmationPiece("2025-01-01", "2025-12-31")};

    // Reporting overflows (and with it nothing else): one issue, after the groups' own.
    const MortgageReportingAggregate reporting =
        resultTotal({resultGroup({.reporting = max, .pieces = wholeYear, .issues = {unknown}}),
                     resultGroup({.obligation = 3, .reporting = 1, .pieces = wholeYear})});
    EXPECT_EQ(reporting.reportingMinor, std::nullopt);
    EXPECT_EQ(reporting.allocatedMinor, 1000);
    EXPECT_EQ(reporting.issues, (QList<MortgageReportingIssue>{unknown, overflow}));
    EXPECT_EQ(reporting.status, MortgageReportingStatus::needsReview);

    // An overflow of the paid sum alone is not reported as a figure but still needs review.
    const MortgageReportingAggregate paid = resultTotal(
        {resultGroup({.paid = max, .reporting = 0, .pieces = wholeYear}),
         resultGroup({.obligation = 3, .paid = max, .reporting = 0, .pieces = wholeYear})});
    EXPECT_EQ(paid.reportingMinor, 0);
    EXPECT_EQ(paid.issues, QList<MortgageReportingIssue>{overflow});
    EXPECT_EQ(paid.status, MortgageReportingStatus::needsReview);
}

}  // namespace corvel::engine
