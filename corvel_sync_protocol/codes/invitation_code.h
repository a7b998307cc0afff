#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QString>

namespace corvel::sync {

inline constexpr char kInvitationCodePrefix[] = "BWSYNC1.";

// "BWSYNC1." followed by the unpadded base64url of the invitation's canonical
// bytes. Fails with the codes of the "invitation" wire type when the object is
// not a valid invitation.
ProtocolResult<QString> encodeInvitation(const CanonicalValue& invitation);

}  // namespace corvel::sync
