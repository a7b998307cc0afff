#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_period.h"

#include <stdexcept>

namespace corvel::engine {

MortgageReportingPeriod::MortgageReportingPeriod(domain::LocalDate start, domain::LocalDate end)
    : start_(std::move(start)), end_(std::move(end)) {
    if (end_ < start_) {
        throw std::invalid_argument("mortgage_reporting_invalid_period");
    }
}

bool MortgageReportingPeriod::contains(const domain::LocalDate& date) const {
    return !(date < start_) && !(end_ < date);
}

bool MortgageReportingPeriod::containsPeriod(const MortgageReportingPeriod& other) const {
    return contains(other.start_) && contains(other.end_);
}

bool MortgageReportingPeriod::overlaps(const MortgageReportingPeriod& other) const {
    return !(end_ < other.start_) && !(other.end_ < start_);
}

std::optional<MortgageReportingPeriod> MortgageReportingPeriod::intersection(
    const MortgageReportingPeriod& other) const {
    if (!overlaps(other)) {
        return std::nullopt;
    }
    return MortgageReportingPeriod(std::max(start_, other.start_), std::min(end_, other.end_));
}

size_t qHash(const MortgageReportingPeriod& period, size_t seed) noexcept {
    return qHashMulti(seed, period.start(), period.end());
}

}  // namespace corvel::engine
