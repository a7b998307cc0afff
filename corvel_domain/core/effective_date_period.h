#pragma once

#include "corvel_domain/core/local_date.h"

#include <optional>

namespace corvel::domain {

// The span in which a setting, share or service applies: inclusive start, exclusive end,
// open-ended when the end is absent. Never empty.
class EffectiveDatePeriod {
public:
    // Throws ArgumentError ("endExclusive", "Must be later than the inclusive start date.")
    // when the end is present and not after the start.
    EffectiveDatePeriod(LocalDate start, std::optional<LocalDate> endExclusive);

    const LocalDate& start() const { return start_; }
    const std::optional<LocalDate>& endExclusive() const { return endExclusive_; }

    bool contains(const LocalDate& date) const;
    // Periods that only touch (one ends on the day the other starts) do not overlap.
    bool overlaps(const EffectiveDatePeriod& other) const;

    friend bool operator==(const EffectiveDatePeriod&, const EffectiveDatePeriod&) = default;

private:
    LocalDate start_;
    std::optional<LocalDate> endExclusive_;
};

}  // namespace corvel::domain
