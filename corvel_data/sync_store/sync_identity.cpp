#include "corvel_data/sync_store/sync_identity.h"

#include "corvel_sync_protocol/wire/wire_schema.h"

namespace corvel::data {

sync::ProtocolResult<SyncIdentity> SyncIdentity::create(const QString& device,
                                                        const QString& environment,
                                                        const QString& origin) {
    for (const QString* id : {&device, &environment, &origin}) {
        CORVEL_PROTOCOL_TRY(sync::validateWireType(u"hex", sync::CanonicalValue(*id)));
    }
    SyncIdentity identity;
    identity.device_ = device;
    identity.environment_ = environment;
    identity.origin_ = origin;
    identity.channel_ = QStringLiteral("production");
    CORVEL_PROTOCOL_TRY(
        sync::validateWireType(u"channel", sync::CanonicalValue(identity.channel_)));
    return identity;
}

}  // namespace corvel::data
