#include "brimwell_desktop/sessions/origin_sync_clock.h"
#include "brimwell_desktop/trust/canonical_map_reads.h"

#include "brimwell_desktop/trust/device_crypto.h"
#include "brimwell_desktop/trust/membership_verifier.h"
#include "brimwell_desktop/trust/trust_repository.h"
#include "corvel_base/crypto/secure_random.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"
#include "corvel_sync_protocol/ops/origin_clock.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <limits>
#include <stdexcept>
#include <utility>

namespace brimwell::desktop::sessions {

namespace {

using trust::canonicalList;
using trust::canonicalObject;
using trust::canonicalText;

using corvel::data::ClockCommit;
using corvel::sync::CanonicalMap;
using corvel::sync::CanonicalValue;
using corvel::sync::SyncFailure;

[[noreturn]] void clockRefuse(const char* code) {
    throw SyncFailure{QString::fromLatin1(code)};
}

template <typename T>
T clockValue(corvel::sync::ProtocolResult<T> result) {
    if (!result) {
        throw std::move(result).error();
    }
    return std::move(*result);
}

template <typename T>
T clockTrusted(trust::TrustResult<T> result) {
    if (!result) {
        throw SyncFailure{result.error().code};
    }
    return std::move(*result);
}

// An unsigned decimal of a record that must also fit the clock's signed arithmetic.
std::int64_t clockMillis(const CanonicalMap& map, const char* key, const char* code) {
    const auto value = corvel::sync::unsignedDecimal(map.value(QString::fromLatin1(key)));
    if (!value || *value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        clockRefuse(code);
    }
    return static_cast<std::int64_t>(*value);
}

QString clockNonce() {
    return trust::encodeKey(corvel::base::secureRandomBytes(32));
}

QString clockAnchorDigest(const CanonicalMap& anchor) {
    return clockValue(corvel::sync::contentDigest(u"clock_anchor", anchor));
}

}  // namespace

OriginSyncClock::OriginSyncClock(std::shared_ptr<trust::TrustRepository> repository,
                                 std::shared_ptr<corvel::data::SyncProofSigner> signer)
    : OriginSyncClock(std::move(repository), std::move(signer), {}, {}) {}

OriginSyncClock::OriginSyncClock(std::shared_ptr<trust::TrustRepository> repository,
                                 std::shared_ptr<corvel::data::SyncProofSigner> signer,
                                 MillisSource monotonic, MillisSource wall)
    : repository_(std::move(repository)),
      signer_(std::move(signer)),
      monotonic_(std::move(monotonic)),
      wall_(std::move(wall)),
      processId_(trust::randomTrustId()) {
    if (!repository_ || !signer_) {
        throw std::invalid_argument("an origin sync clock needs the trust repository and signer");
    }
    if (!monotonic_) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        monotonic_ = [timer] { return static_cast<std::int64_t>(timer->elapsed()); };
    }
    if (!wall_) {
        wall_ = [] { return static_cast<std::int64_t>(QDateTime::currentMSecsSinceEpoch()); };
    }
    monotonicStart_ = monotonic_();
}

OriginSyncClock::~OriginSyncClock() = default;

std::int64_t OriginSyncClock::elapsedMilliseconds() const {
    return monotonic_() - monotonicStart_;
}

ClockCommit OriginSyncClock::next(const std::optional<CanonicalMap>& last,
                                  const std::optional<CanonicalMap>& continuity) {
    const trust::TrustSnapshot snapshot = clockTrusted(repository_->snapshot());
    if (!snapshot.locallyAdmitted()) {
        clockRefuse("enrollment_required");
    }
    const trust::VerifiedMembership& membership = *snapshot.membership;
    const std::int64_t elapsed = elapsedMilliseconds();
    const std::int64_t wall = wall_();

    CanonicalMap proof;
    CanonicalMap record;
    if (last && continuity && canonicalText(*continuity, "process") == processId_) {
        // The anchor this process already took into use.
        if (!corvel::sync::exactKeys(*continuity, u"process elapsed wall proof")) {
            clockRefuse("clock_continuity_invalid");
        }
        proof = canonicalObject(*continuity, "proof");
        const auto digest =
            corvel::sync::contentDigest(u"clock_anchor", canonicalObject(proof, "anchor"));
        if (!digest || *digest != canonicalText(*last, "anchor")) {
            clockRefuse("clock_continuity_invalid");
        }
        record = *continuity;
    } else {
        if (!last && membership.owner() != snapshot.identity.device) {
            clockRefuse("clock_calibration_required");
        }
        const CanonicalMap anchor{
            {"environment", membership.environment()},
            {"channel", "production"},
            {"membership", membership.digest()},
            {"origin", snapshot.identity.origin},
            {"issuer", snapshot.identity.device},
            {"base_ms", last ? canonicalText(*last, "millis") : QString::number(wall)},
            {"previous", last ? CanonicalValue(canonicalText(*last, "anchor")) : CanonicalValue()},
            {"quality", last ? "uncertain" : "anchored"},
            {"nonce", clockNonce()},
        };
        const QString signature = signer_->signSyncProof(QStringLiteral("clock_anchor"), anchor);
        proof = CanonicalMap{{"anchor", anchor}, {"signature", signature}};
        record = CanonicalMap{{"process", processId_},
                              {"elapsed", QString::number(elapsed)},
                              {"wall", QString::number(wall)},
                              {"proof", proof}};
    }

    const CanonicalMap anchor = canonicalObject(proof, "anchor");
    corvel::sync::OriginClock::Start start;
    start.baseMillis = clockMillis(anchor, "base_ms", "clock_continuity_invalid");
    start.wallBase = clockMillis(record, "wall", "clock_continuity_invalid");
    start.anchor = clockAnchorDigest(anchor);
    start.anchored = canonicalText(anchor, "quality") == u"anchored";
    start.lastMillis =
        last ? clockMillis(*last, "millis", "clock_continuity_invalid") : start.baseMillis;
    start.lastCounter = last ? clockMillis(*last, "counter", "clock_continuity_invalid") : 0;
    const std::int64_t sinceAnchor =
        elapsed - clockMillis(record, "elapsed", "clock_continuity_invalid");
    if (sinceAnchor < 0) {
        clockRefuse("clock_continuity_invalid");
    }
    corvel::sync::OriginClock clock(start);
    const CanonicalMap stamp = clockValue(clock.tick(sinceAnchor, wall));
    return clockValue(ClockCommit::create(stamp, record, proof));
}

ClockCommit OriginSyncClock::acceptCalibration(const CanonicalMap& proof, const QString& nonce,
                                               std::int64_t requestElapsed) {
    const std::int64_t reading = elapsedMilliseconds();
    const trust::TrustSnapshot snapshot = clockTrusted(repository_->snapshot());
    if (auto valid = corvel::sync::validateWireType(u"clock_calibration", proof); !valid) {
        throw std::move(valid).error();
    }
    if (!snapshot.locallyAdmitted() || !snapshot.membership) {
        clockRefuse("clock_calibration_rejected");
    }
    const trust::VerifiedMembership& membership = *snapshot.membership;
    const CanonicalMap anchor = canonicalObject(proof, "anchor");
    const trust::DeviceCrypto crypto;
    const corvel::sync::CanonicalMap* owner = membership.member(membership.owner());
    const bool accepted = reading >= requestElapsed &&
                          reading - requestElapsed <= kClockCalibrationWindowMs &&
                          canonicalText(anchor, "nonce") == nonce &&
                          canonicalText(anchor, "origin") == snapshot.identity.origin &&
                          canonicalText(anchor, "issuer") == membership.owner() &&
                          canonicalText(anchor, "quality") == u"anchored" &&
                          canonicalText(anchor, "membership") == membership.digest() &&
                          canonicalText(anchor, "environment") == membership.environment() &&
                          canonicalText(anchor, "channel") == u"production" &&
                          anchor.value(QStringLiteral("previous")).isNull() && owner != nullptr &&
                          crypto.verify(canonicalText(*owner, "public_key"), u"clock_anchor",
                                        anchor, canonicalText(proof, "signature"));
    if (!accepted) {
        clockRefuse("clock_calibration_rejected");
    }
    const CanonicalMap stamp{{"millis", canonicalText(anchor, "base_ms")},
                             {"counter", "0"},
                             {"observed_ms", QString::number(wall_())},
                             {"quality", "anchored"},
                             {"anchor", clockAnchorDigest(anchor)}};
    const CanonicalMap record{{"process", processId_},
                              {"elapsed", QString::number(reading)},
                              {"wall", QString::number(wall_())},
                              {"proof", proof}};
    return clockValue(ClockCommit::create(stamp, record, proof));
}

}  // namespace brimwell::desktop::sessions
