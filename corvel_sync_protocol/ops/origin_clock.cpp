#include "corvel_sync_protocol/ops/origin_clock.h"

#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <limits>

namespace corvel::sync {

OriginClock::OriginClock(Start start)
    : baseMillis_(start.baseMillis),
      wallBase_(start.wallBase),
      anchor_(std::move(start.anchor)),
      anchored_(start.anchored),
      lastMillis_(start.lastMillis),
      lastCounter_(start.lastCounter) {}

ProtocolResult<CanonicalMap> OriginClock::tick(std::int64_t elapsed, std::int64_t wall) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    CORVEL_PROTOCOL_TRY(hexDigest(anchor_));
    CORVEL_PROTOCOL_TRY(requireProtocol(
        baseMillis_ >= 0 && lastMillis_ >= 0 && lastCounter_ >= 0 && elapsed >= lastElapsed_,
        "invalid_monotonic_clock"));
    std::int64_t candidate = 0;
    CORVEL_PROTOCOL_TRY(requireProtocol(!__builtin_add_overflow(baseMillis_, elapsed, &candidate),
                                        "clock_overflow"));
    const std::int64_t millis = std::max(candidate, lastMillis_);
    std::int64_t counter = 0;
    if (millis == lastMillis_) {
        CORVEL_PROTOCOL_TRY(requireProtocol(lastCounter_ < kMax, "clock_overflow"));
        counter = lastCounter_ + 1;
    }
    // A drift too large for 64 bits is far beyond the tolerance.
    std::int64_t wallProgress = 0;
    std::int64_t drift = 0;
    const bool anchored = anchored_ && !__builtin_sub_overflow(wall, wallBase_, &wallProgress) &&
                          !__builtin_sub_overflow(wallProgress, elapsed, &drift) &&
                          drift <= kClockAnchoredToleranceMs && drift >= -kClockAnchoredToleranceMs;

    const CanonicalMap clock{
        {QStringLiteral("millis"), QString::number(millis)},
        {QStringLiteral("counter"), QString::number(counter)},
        {QStringLiteral("observed_ms"), QString::number(wall)},
        {QStringLiteral("quality"),
         anchored ? QStringLiteral("anchored") : QStringLiteral("uncertain")},
        {QStringLiteral("anchor"), anchor_},
    };
    CORVEL_PROTOCOL_TRY(validateWireType(u"clock", clock));
    lastMillis_ = millis;
    lastCounter_ = counter;
    lastElapsed_ = elapsed;
    return clock;
}

}  // namespace corvel::sync
