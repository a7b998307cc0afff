#pragma once

#include "corvel_engine/time/local_date.h"
#include "corvel_engine/time/property_time_zone_context.h"

namespace corvel::engine {

// The nights of a stay: every date from check-in up to, not including, check-out.
class StayNightRange {
public:
    // `invalidStayNightRange` ("stay_night_range_create") unless check-out is after check-in.
    static TemporalResult<StayNightRange> create(const LocalDate& checkIn,
                                                 const LocalDate& checkOut,
                                                 const PropertyTimeZoneContext& timeZoneContext);

    const LocalDate& checkInDate() const { return checkIn_; }
    const LocalDate& checkOutDate() const { return checkOut_; }
    const PropertyTimeZoneContext& timeZoneContext() const { return timeZoneContext_; }
    std::int64_t nightCount() const { return checkIn_.daysUntil(checkOut_); }
    LocalDateSequence nights() const { return LocalDateSequence(checkIn_, nightCount()); }

    // {"check_in_date", "check_out_date", "time_zone_context", "night_count", "night_dates"}
    base::JsonObject toJson() const;

    friend bool operator==(const StayNightRange&, const StayNightRange&) = default;

private:
    StayNightRange(LocalDate checkIn, LocalDate checkOut, PropertyTimeZoneContext context)
        : checkIn_(checkIn), checkOut_(checkOut), timeZoneContext_(std::move(context)) {}

    LocalDate checkIn_;
    LocalDate checkOut_;
    PropertyTimeZoneContext timeZoneContext_;
};

}  // namespace corvel::engine
