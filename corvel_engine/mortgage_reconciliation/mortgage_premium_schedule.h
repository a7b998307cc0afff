#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_premium_month.h"

#include <QList>

#include <optional>
#include <utility>

namespace corvel::domain {
class MortgageCategoryAmount;
}

namespace corvel::engine {

// A confirmed yearly cost (a premium or a property tax over its coverage span) spread over
// the calendar months it covers. The coverage is cut into policy months from the start day to
// the same day of the next month; every full policy month weighs the same and shares its weight
// between the calendar months it touches by days. The month amounts add up exactly to the
// amount: exact fractions, then the remainder by largest fractional part.
class MortgagePremiumSchedule {
public:
    // How far one schedule may reach, in calendar months from the start to the day after the end.
    static constexpr int maximumMonthSpan = 1200;

    // None unless the evidence proves a yearly cost, the amount has a value and the coverage
    // runs forward over at most `maximumMonthSpan` months.
    static std::optional<MortgagePremiumSchedule> forYearlyCost(
        const domain::MortgageCategoryAmount& amount);

    // Every calendar month from the coverage start's through the coverage end's, ascending.
    const QList<MortgagePremiumMonth>& months() const { return months_; }

private:
    explicit MortgagePremiumSchedule(QList<MortgagePremiumMonth> months)
        : months_(std::move(months)) {}

    QList<MortgagePremiumMonth> months_;
};

}  // namespace corvel::engine
