#include "corvel_engine/mortgage_reconciliation/mortgage_planning_support.h"

#include "corvel_engine/mortgage_reconciliation/mortgage_period_set.h"

#include "corvel_base/numbers/big_integer.h"

#include <algorithm>
#include <limits>

namespace corvel::engine::mortgage_planning_support {

std::optional<std::int64_t> sum(const QList<std::optional<std::int64_t>>& values) {
    base::BigInteger total(0);
    for (const std::optional<std::int64_t>& value : values) {
        if (!value) {
            return std::nullopt;
        }
        total += base::BigInteger(*value);
    }
    if (total > std::numeric_limits<long>::max() || total < std::numeric_limits<long>::min()) {
        return std::nullopt;
    }
    return total.toLong();
}

MortgageReportingPeriod coverage(const domain::MortgageCategoryAmount& amount) {
    return MortgageReportingPeriod(amount.coverageStart(), amount.coverageEnd());
}

bool covers(QList<MortgageReportingPeriod> periods, const MortgageReportingPeriod& target) {
    if (periods.isEmpty()) {
        return false;
    }
    std::stable_sort(periods.begin(), periods.end(),
                     [](const MortgageReportingPeriod& a, const MortgageReportingPeriod& b) {
                         return a.start() < b.start();
                     });
    if (periods.first().start() > target.start()) {
        return false;
    }
    const auto end = [](const MortgageReportingPeriod& period) {
        return mortgage_period_set::epochDay(period.end());
    };
    std::int64_t lastEnd = end(periods.first());
    for (qsizetype index = 1; index < periods.size(); ++index) {
        const std::int64_t start = mortgage_period_set::epochDay(periods[index].start());
        if (start != lastEnd + 1) {
            return false;
        }
        lastEnd = end(periods[index]);
    }
    return lastEnd >= mortgage_period_set::epochDay(target.end());
}

}  // namespace corvel::engine::mortgage_planning_support
