#include "corvel_sync_protocol/wire/version_vector.h"

#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

namespace corvel::sync {

ProtocolResult<VersionVector> readVector(const CanonicalValue& points) {
    const CanonicalList* list = points.toArray();
    CORVEL_PROTOCOL_TRY(
        requireProtocol(list != nullptr && list->size() <= kVectorMaxPoints, "vector_limit"));
    static const QString origin = QStringLiteral("origin");
    static const QString seq = QStringLiteral("seq");
    VersionVector vector;
    const QString* previous = nullptr;
    for (const CanonicalValue& point : *list) {
        CORVEL_PROTOCOL_TRY(validateWireType(u"point", point));
        const CanonicalMap& map = *point.toObject();
        const auto sequence = unsignedDecimal(*map.find(seq), true);
        CORVEL_PROTOCOL_TRY(sequence);
        const QString* name = map.find(origin)->toString();
        CORVEL_PROTOCOL_TRY(
            requireProtocol(previous == nullptr || *previous < *name, "unsorted_or_duplicate"));
        previous = name;
        vector.insert(*name, *sequence);
    }
    return vector;
}

CanonicalList writeVector(const VersionVector& vector) {
    CanonicalList points;
    points.reserve(vector.size());
    for (auto it = vector.constBegin(); it != vector.constEnd(); ++it) {
        points.append(CanonicalMap{
            {QStringLiteral("origin"), it.key()},
            {QStringLiteral("seq"), QString::number(it.value())},
        });
    }
    return points;
}

bool vectorCovers(const VersionVector& covering, const VersionVector& covered) {
    for (auto it = covered.constBegin(); it != covered.constEnd(); ++it) {
        if (covering.value(it.key(), 0) < it.value()) {
            return false;
        }
    }
    return true;
}

}  // namespace corvel::sync
