#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_annual_confirmation.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_cost_portion.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_estimate.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_expectation.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_no_cost_period.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_payment.h"

#include "corvel_engine/tests/mortgage_reconciliation/mortgage_reporting_fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace corvel::engine {

using namespace mortgage_fixtures;

namespace {

constexpr const char* reportingBadVersion = "mortgage_reporting_invalid_source_version";
constexpr std::int64_t reportingMaxMinor = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t reportingMinMinor = std::numeric_limits<std::int64_t>::min();

// The error message of the build, or empty when it succeeds.
std::string reportingErrorOf(const std::function<void()>& build) {
    try {
        build();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return {};
}

MortgageReportingPayment reportingPayment(std::int64_t revision,
                                          std::optional<std::int64_t> amount = 100000,
                                          std::optional<std::int64_t> allocated = 50000) {
    return MortgageReportingPayment(mortgageId(10), revision, mortgageKey(),
                                    mortgageDay("2024-03-01"), amount, allocated,
                                    QStringLiteral("allocation-1"));
}

MortgageReportingAnnualConfirmation reportingConfirmation(std::int64_t revision,
                                                          std::int64_t currentRevision,
                                                          bool active = true) {
    return MortgageReportingAnnualConfirmation(
        mortgageId(20), revision, currentRevision, mortgageKey(),
        mortgagePeriod("2024-01-01", "2024-12-31"), 1180000, std::nullopt, active, mortgageId(21),
        {mortgageId(22), mortgageId(23), mortgageId(22)});
}

MortgageReportingNoCostPeriod reportingNoCost(std::int64_t revision, std::int64_t currentRevision) {
    return MortgageReportingNoCostPeriod(mortgageId(30), revision, currentRevision, mortgageKey(),
                                         mortgagePeriod("2024-01-01", "2024-06-30"), true,
                                         mortgageId(31), {});
}

MortgageReportingEstimate reportingEstimate(std::int64_t revision, std::int64_t basisRevision,
                                            std::int64_t amount = 30000) {
    return MortgageReportingEstimate(
        mortgageId(40), revision, mortgageKey(), mortgagePeriod("2024-03-01", "2024-03-31"), amount,
        mortgageId(41), basisRevision, true, std::nullopt, std::nullopt);
}

}  // namespace

TEST(MortgageReportingValidationTest, RevisionsBelowOneAreRefusedInCheckOrder) {
    struct Case {
        const char* name;
        std::function<void()> build;
        std::string error;
    };
    const Case cases[] = {
        {"payment revision 0 with valid amounts", [] { reportingPayment(0); }, reportingBadVersion},
        {"payment revision -1 with missing amounts",
         [] { reportingPayment(-1, std::nullopt, std::nullopt); }, reportingBadVersion},
        {"payment revision 1", [] { reportingPayment(1); }, ""},
        {"confirmation 0 and 4", [] { reportingConfirmation(0, 4); }, reportingBadVersion},
        {"confirmation 3 and 0", [] { reportingConfirmation(3, 0); }, reportingBadVersion},
        {"confirmation 3 and 4", [] { reportingConfirmation(3, 4); }, ""},
        {"no-cost 0 and 1", [] { reportingNoCost(0, 1); }, reportingBadVersion},
        {"no-cost 1 and -2", [] { reportingNoCost(1, -2); }, reportingBadVersion},
        {"no-cost 1 and 1", [] { reportingNoCost(1, 1); }, ""},
        {"estimate 0 and 1", [] { reportingEstimate(0, 1); }, reportingBadVersion},
        {"estimate 1 and 0", [] { reportingEstimate(1, 0); }, reportingBadVersion},
        {"estimate 2 and 7", [] { reportingEstimate(2, 7); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reportingErrorOf(c.build), c.error);
    }
}

TEST(MortgageReportingValidationTest, EveryWholeAmountAndMissingAmountIsMoney) {
    for (const std::optional<std::int64_t> amount :
         {std::optional<std::int64_t>(), std::optional<std::int64_t>(-250),
          std::optional<std::int64_t>(0), std::optional<std::int64_t>(reportingMaxMinor),
          std::optional<std::int64_t>(reportingMinMinor)}) {
        const MortgageReportingPayment payment = reportingPayment(1, amount, amount);
        EXPECT_EQ(payment.amountMinor(), amount);
        EXPECT_EQ(payment.allocatedMinor(), amount);
    }
    EXPECT_EQ(reportingEstimate(1, 1, -1).amountMinor(), -1);
    EXPECT_EQ(reportingEstimate(1, 1, reportingMinMinor).amountMinor(), reportingMinMinor);
}

TEST(MortgageReportingValidationTest, ConfirmationIsCurrentOnlyWhenActiveAtTheCurrentRevision) {
    EXPECT_TRUE(reportingConfirmation(3, 3).isCurrent());
    EXPECT_FALSE(reportingConfirmation(3, 4).isCurrent());
    EXPECT_FALSE(reportingConfirmation(4, 3).isCurrent());
    EXPECT_FALSE(reportingConfirmation(3, 3, false).isCurrent());
}

TEST(MortgageReportingValidationTest, RecordsKeepTheirFieldsAndListsAsGiven) {
    const MortgageReportingAnnualConfirmation confirmation = reportingConfirmation(3, 3);
    EXPECT_EQ(confirmation.supersedes(),
              (QList<domain::DomainId>{mortgageId(22), mortgageId(23), mortgageId(22)}));
    EXPECT_EQ(confirmation.allocationVersion(), std::nullopt);
    EXPECT_EQ(confirmation.allocatedMinor(), std::nullopt);
    EXPECT_EQ(confirmation.amountMinor(), 1180000);
    EXPECT_EQ(confirmation.confirmationId(), mortgageId(21));
    EXPECT_EQ(confirmation.period(), mortgagePeriod("2024-01-01", "2024-12-31"));

    // The list passed in is copied: changing the caller's list afterwards changes nothing.
    QList<domain::DomainId> supersedes{mortgageId(5)};
    const MortgageReportingNoCostPeriod noCost(mortgageId(30), 1, 2, mortgageKey(),
                                               mortgagePeriod("2024-01-01", "2024-01-31"), false,
                                               mortgageId(31), supersedes);
    supersedes.append(mortgageId(6));
    EXPECT_EQ(noCost.supersedes(), QList<domain::DomainId>{mortgageId(5)});
    EXPECT_FALSE(noCost.active());
    EXPECT_EQ(noCost.currentSourceRevision(), 2);

    const MortgageReportingPayment payment = reportingPayment(2);
    EXPECT_EQ(payment.paymentIdentity(), std::nullopt);
    EXPECT_EQ(payment.allocationVersion(), QStringLiteral("allocation-1"));
    const MortgageReportingPayment shared(mortgageId(10), 1, mortgageKey(),
                                          mortgageDay("2024-03-01"), 1, std::nullopt, std::nullopt,
                                          mortgageId(11));
    EXPECT_EQ(shared.paymentIdentity(), mortgageId(11));

    const MortgageReportingEstimate estimate = reportingEstimate(2, 7);
    EXPECT_EQ(estimate.basisSourceId(), mortgageId(41));
    EXPECT_EQ(estimate.basisSourceRevision(), 7);
    EXPECT_TRUE(estimate.basisCurrent());

    const MortgageReportingExpectation expectation(mortgageKey(),
                                                   mortgagePeriod("2024-07-01", "2024-12-31"));
    EXPECT_EQ(expectation.key(), mortgageKey());
    const MortgageReportingCostPortion portion(mortgagePeriod("2024-01-15", "2024-01-31"), 5484,
                                               2742, QStringLiteral("allocation-2"));
    EXPECT_EQ(portion.amountMinor(), 5484);
    EXPECT_EQ(portion.allocatedMinor(), 2742);
}

}  // namespace corvel::engine
