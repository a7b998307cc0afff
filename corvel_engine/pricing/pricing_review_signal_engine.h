#pragma once

#include "corvel_engine/pricing/pricing_signal_result.h"

namespace corvel::engine {

// Reads one rate result and reports what may deserve attention when the owner
// reviews prices: weekend against weekday rates, tagged periods against the
// owner's own targets, and too little or incomplete nightly data. There is no
// prior period here, so the change of the realized rate is always suppressed.
class PricingReviewSignalEngine {
public:
    PricingReviewSignalEngine() = delete;

    // Operation "pricing_review_signals_generate": `malformedStableId` for a
    // bad signal set id, `calculationVersionMismatch` when the rate result was
    // not computed under the registered "rate-analysis" version.
    static RateAnalyticsOutcome<PricingSignalResult> generate(
        const RateAnalyticsResult& currentRateResult, const QString& signalSetId);
};

}  // namespace corvel::engine
