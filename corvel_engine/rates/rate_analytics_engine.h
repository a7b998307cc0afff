#pragma once

#include "corvel_engine/rates/rate_analytics_result.h"

#include <QList>

namespace corvel::engine {

// The realized accommodation rate ("accommodation_revenue_per_booked_night")
// of a scope and period: allocation lines collapse into one fact per listing
// night, and the night facts are grouped along ten dimensions with exact rates,
// exact coverage, the owner's targets and full traces. Allocations that do not
// belong to the run are listed with a reason instead of failing it. Pure: the
// same allocations in any order give the same result and fingerprint.
class RateAnalyticsEngine {
public:
    RateAnalyticsEngine() = delete;

    // Operation "rate_analytics_calculate": `duplicateConflict` for one result id
    // with two fingerprints [result id] or a line counted twice [line id];
    // `currencyMismatch` [result id]; `overflow` under "rate_night_collapse" or
    // "rate_bucket_sum" when a sum leaves the 64-bit range.
    static RateAnalyticsOutcome<RateAnalyticsResult> calculate(
        const QList<NightlyAllocation>& allocations, const RateAnalyticsRequest& request);
};

// ISO weekday of a date: 1 (Monday) to 7 (Sunday).
int isoWeekday(const LocalDate& date);

}  // namespace corvel::engine
