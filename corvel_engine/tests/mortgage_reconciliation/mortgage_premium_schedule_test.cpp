#include "corvel_engine/mortgage_reconciliation/mortgage_premium_schedule.h"

#include "corvel_base/numbers/big_integer.h"
#include "corvel_domain/mortgage/mortgage_category_amount.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

using namespace corvel;
using namespace corvel::engine;
using domain::MortgageAmountEvidence;

namespace {

domain::LocalDate premiumDate(const char* text) {
    return domain::LocalDate::parse(QString::fromLatin1(text)).value();
}

domain::MortgageCategoryAmount premiumAmount(
    std::optional<std::int64_t> amountMinor, const char* start, const char* end,
    MortgageAmountEvidence evidence = MortgageAmountEvidence::reportedCost) {
    return domain::MortgageCategoryAmount(
        amountMinor, domain::MortgageCostCategory::propertyInsurance, premiumDate(end),
        premiumDate(start), evidence,
        domain::DomainId::parse(u"01890a5d-ac96-774b-bcce-b302099a8057").value(),
        QStringLiteral("policy"));
}

std::vector<std::int64_t> premiumAmounts(const MortgagePremiumSchedule& schedule) {
    std::vector<std::int64_t> amounts;
    for (const MortgagePremiumMonth& month : schedule.months()) {
        amounts.push_back(month.amountMinor());
    }
    return amounts;
}

// Every month is named by its first day, follows the previous one without a gap, and covers
// the days from the later of its first day and the start to the earlier of its last day and
// the end.
void expectContiguousMonths(const MortgagePremiumSchedule& schedule, const char* start,
                            const char* end) {
    const QList<MortgagePremiumMonth>& months = schedule.months();
    ASSERT_FALSE(months.isEmpty());
    EXPECT_EQ(months.front().coverageStart(), premiumDate(start));
    EXPECT_EQ(months.back().coverageEnd(), premiumDate(end));
    for (qsizetype i = 0; i < months.size(); ++i) {
        const QString& month = months[i].month().text();
        EXPECT_TRUE(month.endsWith(QStringLiteral("-01"))) << month.toStdString();
        EXPECT_EQ(months[i].coverageStart().text().left(7), month.left(7));
        EXPECT_EQ(months[i].coverageEnd().text().left(7), month.left(7));
        EXPECT_FALSE(months[i].coverageEnd().isBefore(months[i].coverageStart()));
        if (i > 0) {
            EXPECT_TRUE(months[i - 1].month().isBefore(months[i].month()));
            EXPECT_EQ(months[i].coverageStart(), months[i].month());
            EXPECT_TRUE(months[i - 1].coverageEnd().isBefore(months[i].coverageStart()));
        }
    }
}

}  // namespace

TEST(MortgagePremiumScheduleTest, SpreadsAmountsByPolicyMonthsWithTheRemainderByLargestPart) {
    struct Case {
        std::int64_t amount;
        const char* start;
        const char* end;
        std::vector<std::int64_t> expected;
    };
    const Case cases[] = {
        // A policy year from the 15th: the first and last months take parts of their policy
        // months, a short February weighs as much as any other whole month.
        {120000,
         "2024-01-15",
         "2025-01-14",
         {5484, 9689, 10311, 9849, 10151, 9849, 10151, 10000, 9849, 10151, 9849, 10151, 4516}},
        // Equal fractional parts: the remainder goes to the earliest months.
        {1000, "2024-01-01", "2024-12-31", {84, 84, 84, 84, 83, 83, 83, 83, 83, 83, 83, 83}},
        {7, "2024-01-01", "2024-03-31", {3, 2, 2}},
        // A start on the 31st: anniversaries 02-29, 03-31, 04-30, each from the start itself.
        {100, "2024-01-31", "2024-04-29", {1, 33, 34, 32}},
        {100, "2023-01-31", "2023-03-30", {2, 50, 48}},
        {1000, "2024-02-29", "2025-02-27", {3, 88, 81, 86, 81, 86, 83, 81, 86, 81, 86, 83, 75}},
        {555, "2024-03-10", "2024-03-10", {555}},
        {-1000, "2024-05-05", "2024-05-05", {-1000}},
        {0, "2024-01-15", "2024-03-14", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + ".." + c.end);
        const std::optional<MortgagePremiumSchedule> schedule =
            MortgagePremiumSchedule::forYearlyCost(premiumAmount(c.amount, c.start, c.end));
        ASSERT_TRUE(schedule.has_value());
        EXPECT_EQ(premiumAmounts(*schedule), c.expected);
        expectContiguousMonths(*schedule, c.start, c.end);
    }
}

TEST(MortgagePremiumScheduleTest, NamesTheCoveredDaysOfEachMonth) {
    const MortgagePremiumSchedule schedule =
        MortgagePremiumSchedule::forYearlyCost(premiumAmount(120000, "2024-01-15", "2025-01-14"))
            .value();
    ASSERT_EQ(schedule.months().size(), 13);
    const MortgagePremiumMonth& first = schedule.months().front();
    EXPECT_EQ(first.month(), premiumDate("2024-01-01"));
    EXPECT_EQ(first.coverageStart(), premiumDate("2024-01-15"));
    EXPECT_EQ(first.coverageEnd(), premiumDate("2024-01-31"));
    const MortgagePremiumMonth& february = schedule.months()[1];
    EXPECT_EQ(february.coverageStart(), premiumDate("2024-02-01"));
    EXPECT_EQ(february.coverageEnd(), premiumDate("2024-02-29"));
    const MortgagePremiumMonth& last = schedule.months().back();
    EXPECT_EQ(last.month(), premiumDate("2025-01-01"));
    EXPECT_EQ(last.coverageStart(), premiumDate("2025-01-01"));
    EXPECT_EQ(last.coverageEnd(), premiumDate("2025-01-14"));

    const MortgagePremiumSchedule single =
        MortgagePremiumSchedule::forYearlyCost(premiumAmount(9, "2024-02-29", "2024-02-29"))
            .value();
    ASSERT_EQ(single.months().size(), 1);
    EXPECT_EQ(single.months()[0].month(), premiumDate("2024-02-01"));
    EXPECT_EQ(single.months()[0].coverageStart(), premiumDate("2024-02-29"));
    EXPECT_EQ(single.months()[0].coverageEnd(), premiumDate("2024-02-29"));
}

TEST(MortgagePremiumScheduleTest, NegativeAmountIsTheMirrorImage) {
    const MortgagePremiumSchedule positive =
        MortgagePremiumSchedule::forYearlyCost(premiumAmount(120001, "2024-01-15", "2025-01-14"))
            .value();
    const MortgagePremiumSchedule negative =
        MortgagePremiumSchedule::forYearlyCost(premiumAmount(-120001, "2024-01-15", "2025-01-14"))
            .value();
    ASSERT_EQ(positive.months().size(), negative.months().size());
    for (qsizetype i = 0; i < positive.months().size(); ++i) {
        EXPECT_EQ(negative.months()[i].amountMinor(), -positive.months()[i].amountMinor());
        EXPECT_EQ(negative.months()[i].coverageStart(), positive.months()[i].coverageStart());
    }
}

TEST(MortgagePremiumScheduleTest, QualifiesOnlyProvenAmountsOverABoundedForwardCoverage) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> amount;
        const char* start;
        const char* end;
        MortgageAmountEvidence evidence;
        bool qualifies;
    };
    const Case cases[] = {
        {"applied payment", 100, "2024-01-01", "2024-12-31", MortgageAmountEvidence::appliedPayment,
         true},
        {"reported cost", 100, "2024-01-01", "2024-12-31", MortgageAmountEvidence::reportedCost,
         true},
        {"estimate", 100, "2024-01-01", "2024-12-31", MortgageAmountEvidence::estimate, false},
        {"amount due", 100, "2024-01-01", "2024-12-31", MortgageAmountEvidence::amountDue, false},
        {"year to date", 100, "2024-01-01", "2024-12-31", MortgageAmountEvidence::yearToDate,
         false},
        {"no value", std::nullopt, "2024-01-01", "2024-12-31", MortgageAmountEvidence::reportedCost,
         false},
        {"start after end", 100, "2024-02-02", "2024-02-01", MortgageAmountEvidence::reportedCost,
         false},
        // The month count runs to the day after the end: 1200 months at most.
        {"1200 months", 100, "2000-01-01", "2099-12-31", MortgageAmountEvidence::reportedCost,
         true},
        {"1201 months", 100, "2000-01-01", "2100-01-31", MortgageAmountEvidence::reportedCost,
         false},
        {"day after the end still in the 1200th month", 100, "2000-01-15", "2100-01-30",
         MortgageAmountEvidence::reportedCost, true},
        {"day after the end in the 1201st month", 100, "2000-01-15", "2100-02-14",
         MortgageAmountEvidence::reportedCost, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MortgagePremiumSchedule::forYearlyCost(
                      premiumAmount(c.amount, c.start, c.end, c.evidence))
                      .has_value(),
                  c.qualifies);
    }
}

TEST(MortgagePremiumScheduleTest, LongestCoveragesAddUpExactlyAtTheAmountLimits) {
    struct Case {
        std::int64_t amount;
        const char* start;
        const char* end;
        qsizetype months;
    };
    const Case cases[] = {
        {std::numeric_limits<std::int64_t>::max(), "2000-01-01", "2099-12-31", 1200},
        {std::numeric_limits<std::int64_t>::min(), "2000-01-15", "2100-01-14", 1201},
        // The day after the last possible date is past every calendar date a record can hold.
        {1234567, "9900-01-01", "9999-12-31", 1200},
        {1000, "0000-02-29", "0001-02-28", 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + ".." + c.end);
        const std::optional<MortgagePremiumSchedule> schedule =
            MortgagePremiumSchedule::forYearlyCost(premiumAmount(c.amount, c.start, c.end));
        ASSERT_TRUE(schedule.has_value());
        EXPECT_EQ(schedule->months().size(), c.months);
        base::BigInteger sum = 0;
        for (const MortgagePremiumMonth& month : schedule->months()) {
            EXPECT_EQ(month.amountMinor() < 0, c.amount < 0);
            sum += base::BigInteger(month.amountMinor());
        }
        EXPECT_TRUE(sum == base::BigInteger(c.amount));
        expectContiguousMonths(*schedule, c.start, c.end);
    }
}
