#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <optional>

namespace corvel::data {

// One step of an origin clock: the clock reading {"millis", "counter", "observed_ms", "quality",
// "anchor"}, its continuity record (may be empty) and the calibration proof {"anchor",
// "signature"} whose anchor the clock names. All three are frozen.
class ClockCommit {
public:
    // Freezes the three maps and checks the clock's wire shape "clock" (a format failure
    // otherwise).
    static sync::ProtocolResult<ClockCommit> create(const sync::CanonicalMap& clock,
                                                    const sync::CanonicalMap& continuity,
                                                    const sync::CanonicalMap& proof);

    const sync::CanonicalMap& clock() const { return clock_; }
    const sync::CanonicalMap& continuity() const { return continuity_; }
    const sync::CanonicalMap& proof() const { return proof_; }

private:
    ClockCommit() = default;
    sync::CanonicalMap clock_;
    sync::CanonicalMap continuity_;
    sync::CanonicalMap proof_;
};

// This device's origin clock. The trust layer implements it.
class OriginSyncClock {
public:
    virtual ~OriginSyncClock() = default;
    // The next reading after `clock` with its continuity: later than the previous one, with the
    // new continuity record and the signed calibration proof it rests on. Refusals are thrown as
    // sync::SyncFailure ("enrollment_required", "clock_calibration_required",
    // "clock_continuity_invalid").
    virtual ClockCommit next(const std::optional<sync::CanonicalMap>& clock,
                             const std::optional<sync::CanonicalMap>& continuity) = 0;
};

}  // namespace corvel::data
