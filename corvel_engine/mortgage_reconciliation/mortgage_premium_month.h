#pragma once

#include "corvel_domain/core/local_date.h"

#include <cstdint>
#include <utility>

namespace corvel::engine {

// One calendar month of a premium schedule: the days of the month that the coverage touches
// and the month's whole part of the yearly amount, with the amount's sign.
class MortgagePremiumMonth {
public:
    MortgagePremiumMonth(domain::LocalDate month, domain::LocalDate coverageStart,
                         domain::LocalDate coverageEnd, std::int64_t amountMinor)
        : month_(std::move(month)),
          coverageStart_(std::move(coverageStart)),
          coverageEnd_(std::move(coverageEnd)),
          amountMinor_(amountMinor) {}

    // First day of the calendar month.
    const domain::LocalDate& month() const { return month_; }
    // First and last covered day in the month, both inclusive.
    const domain::LocalDate& coverageStart() const { return coverageStart_; }
    const domain::LocalDate& coverageEnd() const { return coverageEnd_; }
    std::int64_t amountMinor() const { return amountMinor_; }

    friend bool operator==(const MortgagePremiumMonth&, const MortgagePremiumMonth&) = default;

private:
    domain::LocalDate month_;
    domain::LocalDate coverageStart_;
    domain::LocalDate coverageEnd_;
    std::int64_t amountMinor_;
};

}  // namespace corvel::engine
