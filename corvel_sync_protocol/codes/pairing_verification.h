#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QString>

namespace corvel::sync {

// The six-digit check code that the phone and the desktop both show during
// pairing: HMAC-SHA256, keyed with the invitation's 32-byte secret, over the
// signing input of the transcript under "pairing_verification"; the first four
// bytes read big-endian, modulo 1,000,000, zero-filled to six digits.
// Fails with the codes of the "pairing_transcript" wire type, or
// "invalid_token" when the secret is not an unpadded base64url text of 32 bytes.
ProtocolResult<QString> pairingVerification(const CanonicalValue& transcript,
                                            const QString& secret);

}  // namespace corvel::sync
