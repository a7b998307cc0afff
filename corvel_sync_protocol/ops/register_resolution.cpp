#include "corvel_sync_protocol/ops/register_resolution.h"

#include "corvel_sync_protocol/ops/edit_stamp.h"
#include "corvel_sync_protocol/wire/version_vector.h"

#include <QHash>

#include <algorithm>

namespace corvel::sync {
namespace {

ProtocolResult<QString> selectedUnit(const ProtocolOperation& operation,
                                     const std::optional<QString>& unitKey) {
    const auto& units = operation.changesByUnit();
    if (!unitKey) {
        CORVEL_PROTOCOL_TRY(
            requireProtocol(units.size() == 1, "register_requires_one_selected_unit"));
        return units.firstKey();
    }
    CORVEL_PROTOCOL_TRY(
        requireProtocol(units.contains(*unitKey), "register_requires_one_selected_unit"));
    return *unitKey;
}

}  // namespace

ProtocolResult<RegisterResolution> resolveRegister(const QList<ProtocolOperation>& operations,
                                                   const std::optional<QString>& unitKey) {
    QList<ProtocolOperation> list;
    QHash<QString, qsizetype> positions;
    for (const ProtocolOperation& operation : operations) {
        const QString key = operation.origin() + u':' + QString::number(operation.sequence());
        const auto known = positions.constFind(key);
        if (known == positions.constEnd()) {
            positions.insert(key, list.size());
            list.append(operation);
            continue;
        }
        CORVEL_PROTOCOL_TRY(
            requireProtocol(list[*known].id() == operation.id(), "origin_equivocation"));
        list[*known] = operation;
    }
    CORVEL_PROTOCOL_TRY(requireProtocol(!list.isEmpty(), "empty_register"));

    const ProtocolOperation& head = list.front();
    const auto registerUnit = selectedUnit(head, unitKey);
    CORVEL_PROTOCOL_TRY(registerUnit);
    for (const ProtocolOperation& operation : list) {
        CORVEL_PROTOCOL_TRY(requireProtocol(operation.environment() == head.environment() &&
                                                operation.channel() == head.channel() &&
                                                operation.generation() == head.generation(),
                                            "register_scope_mismatch"));
        const auto unit = selectedUnit(operation, unitKey);
        CORVEL_PROTOCOL_TRY(unit);
        CORVEL_PROTOCOL_TRY(requireProtocol(*unit == *registerUnit, "register_scope_mismatch"));
        for (const ProtocolOperation& other : list) {
            if (other.id() == operation.id() || !operation.observes(other)) {
                continue;
            }
            CORVEL_PROTOCOL_TRY(requireProtocol(!other.observes(operation), "causal_cycle"));
            CORVEL_PROTOCOL_TRY(requireProtocol(vectorCovers(operation.context(), other.context()),
                                                "nontransitive_context"));
        }
    }

    QList<ProtocolOperation> frontier;
    for (const ProtocolOperation& candidate : list) {
        const bool observed = std::any_of(list.cbegin(), list.cend(), [&](const auto& other) {
            return other.id() != candidate.id() && other.observes(candidate);
        });
        if (!observed) {
            frontier.append(candidate);
        }
    }
    CORVEL_PROTOCOL_TRY(requireProtocol(!frontier.isEmpty(), "causal_cycle"));
    std::sort(frontier.begin(), frontier.end(),
              [](const auto& a, const auto& b) { return compareEditStamp(a, b) < 0; });
    ProtocolOperation winner = frontier.back();
    return RegisterResolution{std::move(frontier), std::move(winner)};
}

}  // namespace corvel::sync
