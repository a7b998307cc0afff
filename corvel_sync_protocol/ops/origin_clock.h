#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QString>

#include <cstdint>

namespace corvel::sync {

// The hybrid clock that stamps this device's operations since one clock anchor:
// millis never go back, and stamps within one millisecond count up.
class OriginClock {
public:
    struct Start {
        std::int64_t baseMillis = 0;  // the anchor's "base_ms"
        std::int64_t wallBase = 0;    // wall-clock millis recorded with the anchor
        QString anchor;               // contentDigest("clock_anchor", anchor object)
        bool anchored = false;        // the anchor's quality is "anchored"
        // The previous stamp of this origin; none: lastMillis = baseMillis, lastCounter = 0.
        std::int64_t lastMillis = 0;
        std::int64_t lastCounter = 0;
    };

    explicit OriginClock(Start start);

    // The next "clock" object, given the monotonic millis elapsed since the anchor
    // and the wall-clock millis now. Fails with "invalid_digest",
    // "invalid_monotonic_clock" or "clock_overflow" and then leaves the clock as it was.
    ProtocolResult<CanonicalMap> tick(std::int64_t elapsed, std::int64_t wall);

    std::int64_t lastMillis() const { return lastMillis_; }
    std::int64_t lastCounter() const { return lastCounter_; }
    std::int64_t lastElapsed() const { return lastElapsed_; }

private:
    std::int64_t baseMillis_;
    std::int64_t wallBase_;
    QString anchor_;
    bool anchored_;
    std::int64_t lastMillis_;
    std::int64_t lastCounter_;
    std::int64_t lastElapsed_ = 0;
};

// Largest difference between wall-clock and monotonic progress that still counts
// as "anchored".
inline constexpr std::int64_t kClockAnchoredToleranceMs = 300'000;

}  // namespace corvel::sync
