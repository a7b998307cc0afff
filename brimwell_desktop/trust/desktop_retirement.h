#pragma once

#include "brimwell_desktop/trust/checked_trust_result.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QString>

namespace brimwell::desktop::trust {

class DeviceCrypto;

// The request of a reset desktop that the owner's device retire it from the
// membership, and the owner's receipt that confirms it. Shape failures are
// protocol format failures ("unknown_or_missing_field", "expected_object", the
// wire type codes); the rest are trust failures.

// {"version": "1", "channel": "production", "environment", "device", "owner",
// "request"}.
corvel::sync::CanonicalMap retirementBody(const QString& device, const QString& environment,
                                          const QString& owner, const QString& request);

// The body of a well-formed signed request {"body", "signature"};
// "invalid_retirement" for another version or channel.
CheckedTrustResult<corvel::sync::CanonicalMap> validateRetirement(
    const corvel::sync::CanonicalValue& request);

// Succeeds when the owner's receipt confirms the request: the owner key names
// the request's owner, the receipt body is exactly the one the request calls
// for with "result" "revoked", and the owner key signed it for
// "desktop_retirement_receipt". Otherwise "retirement_unconfirmed".
CheckedTrustResult<void> verifyRetirementReceipt(const DeviceCrypto& crypto,
                                                 const QString& ownerKey,
                                                 const corvel::sync::CanonicalValue& request,
                                                 const corvel::sync::CanonicalValue& receipt);

}  // namespace brimwell::desktop::trust
