#pragma once

#include "corvel_data/sync_store/clock_commit.h"
#include "corvel_data/sync_store/trust_sync_authority.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace brimwell::desktop::trust {
class TrustRepository;
}

namespace brimwell::desktop::sessions {

// The clock that stamps this desktop's operations. The desktop has no trusted
// time of its own: stamps run on the owner's wall clock, handed over once as a
// signed calibration, and advance on this process's monotonic time. After a
// restart it signs an "uncertain" anchor of its own that continues from the last
// stamp. Refusals are thrown as sync::SyncFailure ("enrollment_required",
// "clock_calibration_required", "clock_continuity_invalid",
// "clock_calibration_rejected", or a trust code of the signer); malformed records
// as sync::ProtocolFormatError. Nothing is stored here.
class OriginSyncClock final : public corvel::data::OriginSyncClock {
public:
    // Milliseconds of a time source.
    using MillisSource = std::function<std::int64_t()>;

    // Reads the trust state from the repository and signs its own anchors with
    // the signer of that repository's identity; time comes from the process's
    // monotonic clock since construction and the UTC wall clock.
    OriginSyncClock(std::shared_ptr<trust::TrustRepository> repository,
                    std::shared_ptr<corvel::data::SyncProofSigner> signer);
    // The same over given sources (monotonic: milliseconds since some fixed point).
    OriginSyncClock(std::shared_ptr<trust::TrustRepository> repository,
                    std::shared_ptr<corvel::data::SyncProofSigner> signer, MillisSource monotonic,
                    MillisSource wall);
    ~OriginSyncClock() override;

    // The next stamp after the last one of this origin (none: the first).
    corvel::data::ClockCommit next(
        const std::optional<corvel::sync::CanonicalMap>& last,
        const std::optional<corvel::sync::CanonicalMap>& continuity) override;

    // The owner's calibration {"anchor", "signature"}, answering the request that
    // sent `nonce` when the monotonic reading was `requestElapsed`. Gives the first
    // anchored stamp.
    corvel::data::ClockCommit acceptCalibration(const corvel::sync::CanonicalMap& proof,
                                                const QString& nonce, std::int64_t requestElapsed);

    // Monotonic milliseconds since construction.
    std::int64_t elapsedMilliseconds() const;
    // Names this run of the process in continuity records.
    const QString& processId() const { return processId_; }

private:
    std::shared_ptr<trust::TrustRepository> repository_;
    std::shared_ptr<corvel::data::SyncProofSigner> signer_;
    MillisSource monotonic_;
    MillisSource wall_;
    std::int64_t monotonicStart_ = 0;
    QString processId_;
};

// Most milliseconds between the calibration request and its reply.
inline constexpr std::int64_t kClockCalibrationWindowMs = 2'000;

}  // namespace brimwell::desktop::sessions
