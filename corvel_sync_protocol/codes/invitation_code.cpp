#include "corvel_sync_protocol/codes/invitation_code.h"

#include "corvel_base/crypto/base64url.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

namespace corvel::sync {

ProtocolResult<QString> encodeInvitation(const CanonicalValue& invitation) {
    CORVEL_PROTOCOL_TRY(validateWireType(u"invitation", invitation));
    auto bytes = canonicalBytes(invitation);
    if (!bytes) {
        return std::unexpected(std::move(bytes).error());
    }
    return QLatin1String(kInvitationCodePrefix) +
           QString::fromLatin1(base::encodeBase64Url(*bytes));
}

}  // namespace corvel::sync
