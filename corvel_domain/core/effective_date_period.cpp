#include "corvel_domain/core/effective_date_period.h"

#include <utility>

namespace corvel::domain {

EffectiveDatePeriod::EffectiveDatePeriod(LocalDate start, std::optional<LocalDate> endExclusive)
    : start_(std::move(start)), endExclusive_(std::move(endExclusive)) {
    if (endExclusive_ && !endExclusive_->isAfter(start_)) {
        throw ArgumentError(QStringLiteral("endExclusive"),
                            QStringLiteral("Must be later than the inclusive start date."),
                            endExclusive_->text());
    }
}

bool EffectiveDatePeriod::contains(const LocalDate& date) const {
    return !date.isBefore(start_) && (!endExclusive_ || date.isBefore(*endExclusive_));
}

bool EffectiveDatePeriod::overlaps(const EffectiveDatePeriod& other) const {
    return (!other.endExclusive_ || start_.isBefore(*other.endExclusive_)) &&
           (!endExclusive_ || other.start_.isBefore(*endExclusive_));
}

}  // namespace corvel::domain
