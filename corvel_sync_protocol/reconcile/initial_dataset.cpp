#include "corvel_sync_protocol/reconcile/initial_dataset.h"

#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

namespace corvel::sync {

ProtocolResult<QString> initialDataset(const QString& environment, const QString& channel) {
    CORVEL_PROTOCOL_TRY(validateWireType(u"hex", environment));
    CORVEL_PROTOCOL_TRY(validateWireType(u"channel", channel));
    return contentDigest(u"initial_dataset", CanonicalMap{
                                                 {QStringLiteral("environment"), environment},
                                                 {QStringLiteral("channel"), channel},
                                             });
}

}  // namespace corvel::sync
