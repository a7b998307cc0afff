#pragma once

#include "corvel_domain/core/local_date.h"

#include <QHashFunctions>

#include <optional>

namespace corvel::engine {

// An inclusive run of calendar days: a reporting year, a statement's months, the span of a
// yearly cost document, an expected coverage or a portion of a cost schedule.
class MortgageReportingPeriod {
public:
    // Throws std::invalid_argument "mortgage_reporting_invalid_period" when end is before start.
    MortgageReportingPeriod(domain::LocalDate start, domain::LocalDate end);

    const domain::LocalDate& start() const { return start_; }
    const domain::LocalDate& end() const { return end_; }

    bool contains(const domain::LocalDate& date) const;
    bool containsPeriod(const MortgageReportingPeriod& other) const;
    // Shares at least one day; periods that only touch do not overlap.
    bool overlaps(const MortgageReportingPeriod& other) const;
    // The shared days, or nothing when the periods do not overlap.
    std::optional<MortgageReportingPeriod> intersection(const MortgageReportingPeriod& other) const;

    friend bool operator==(const MortgageReportingPeriod&,
                           const MortgageReportingPeriod&) = default;

private:
    domain::LocalDate start_;
    domain::LocalDate end_;
};

size_t qHash(const MortgageReportingPeriod& period, size_t seed = 0) noexcept;

}  // namespace corvel::engine
