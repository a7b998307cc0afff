#include "corvel_sync_protocol/codes/pairing_verification.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <algorithm>
#include <cstdint>

namespace corvel::sync {

ProtocolResult<QString> pairingVerification(const CanonicalValue& transcript,
                                            const QString& secret) {
    CORVEL_PROTOCOL_TRY(validateWireType(u"pairing_transcript", transcript));
    auto key = tokenBytes(CanonicalValue(secret), 32);
    if (!key) {
        return std::unexpected(std::move(key).error());
    }
    auto map = object(transcript);
    if (!map) {
        return std::unexpected(std::move(map).error());
    }
    auto message = signingBytes(u"pairing_verification", *map);
    if (!message) {
        return std::unexpected(std::move(message).error());
    }
    const base::Sha256Digest mac = base::hmacSha256(*key, *message);
    // The key is the invitation's secret: leave no copy of it behind.
    std::fill(key->begin(), key->end(), '\0');

    const std::uint32_t value = (std::uint32_t{mac[0]} << 24) | (std::uint32_t{mac[1]} << 16) |
                                (std::uint32_t{mac[2]} << 8) | std::uint32_t{mac[3]};
    return QStringLiteral("%1").arg(value % 1'000'000u, 6, 10, QLatin1Char('0'));
}

}  // namespace corvel::sync
