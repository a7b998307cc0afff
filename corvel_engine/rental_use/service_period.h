#pragma once

#include "corvel_engine/time/inclusive_date_range.h"

namespace corvel::engine {

// The calendar days a cost serves, both ends included.
class ServicePeriod {
public:
    // `invalidDateRange` under "service_period_create" when end is before start.
    static TemporalResult<ServicePeriod> create(const LocalDate& start, const LocalDate& end);

    const InclusiveDateRange& range() const { return range_; }
    const LocalDate& start() const { return range_.start(); }
    const LocalDate& end() const { return range_.end(); }
    std::int64_t dayCount() const { return range_.inclusiveDateCount(); }

    // {"kind": "explicit_inclusive_service_period", "range": range JSON}
    base::JsonObject toJson() const;

    // Periods compare by their dates.
    friend bool operator==(const ServicePeriod&, const ServicePeriod&) = default;

private:
    explicit ServicePeriod(InclusiveDateRange range) : range_(std::move(range)) {}
    InclusiveDateRange range_;
};

}  // namespace corvel::engine
