#include "corvel_sync_protocol/ops/unit_key.h"

#include "corvel_sync_protocol/canonical/content_digest.h"

namespace corvel::sync {

ProtocolResult<QString> changeUnitKey(const CanonicalMap& change) {
    static const QString entity = QStringLiteral("entity");
    static const QString key = QStringLiteral("key");
    static const QString unit = QStringLiteral("unit");
    const CanonicalMap unitObject{
        {entity, change.value(entity)},
        {key, change.value(key)},
        {unit, change.value(unit)},
    };
    return contentDigest(u"unit_key", unitObject);
}

}  // namespace corvel::sync
