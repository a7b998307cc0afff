#include "corvel_sync_protocol/batches/atomic_commands.h"

#include "corvel_sync_protocol/batches/atomic_mutation_batch.h"

#include <QHash>
#include <QSet>

namespace corvel::sync {
namespace {

using namespace Qt::Literals::StringLiterals;

QString sequenceKey(const ProtocolOperation& operation) {
    return operation.origin() + u':' + QString::number(operation.sequence());
}

// Origin and the batch's "start": names one batch of one origin.
QString batchKey(const ProtocolOperation& operation) {
    const CanonicalMap& batch = *operation.value().find(u"mutation_batch"_s)->toObject();
    return operation.origin() + u':' + *batch.find(u"start"_s)->toString();
}

struct Group {
    QString key;
    QList<ProtocolOperation> members;
};

}  // namespace

ProtocolResult<QList<ProtocolOperation>> expandAtomicCommands(
    const QList<ProtocolOperation>& operations) {
    QList<ProtocolOperation> flat;
    QHash<QString, QString> idsBySequence;
    const auto take = [&](const ProtocolOperation& operation) -> ProtocolCheck {
        const QString key = sequenceKey(operation);
        const auto known = idsBySequence.constFind(key);
        if (known != idsBySequence.constEnd()) {
            return requireProtocol(known.value() == operation.id(), "origin_equivocation");
        }
        idsBySequence.insert(key, operation.id());
        flat.append(operation);
        return {};
    };
    for (const ProtocolOperation& operation : operations) {
        if (operation.isCommand()) {
            for (const ProtocolOperation& member : operation.members()) {
                CORVEL_PROTOCOL_TRY(take(member));
            }
        } else {
            CORVEL_PROTOCOL_TRY(take(operation));
        }
    }
    return flat;
}

ProtocolResult<QList<ProtocolOperation>> coalesceAtomicCommands(
    const QList<ProtocolOperation>& operations) {
    QHash<QString, ProtocolOperation> givenCommands;
    for (const ProtocolOperation& operation : operations) {
        if (operation.isCommand() && operation.value().contains(u"mutation_batch"_s)) {
            givenCommands.insert(batchKey(operation), operation);
        }
    }

    const auto flat = expandAtomicCommands(operations);
    CORVEL_PROTOCOL_TRY(flat);

    QList<ProtocolOperation> result;
    QList<Group> groups;
    QHash<QString, qsizetype> groupIndex;
    for (const ProtocolOperation& operation : *flat) {
        const CanonicalValue* batch = operation.value().find(u"mutation_batch"_s);
        if (batch == nullptr) {
            result.append(operation);
            continue;
        }
        CORVEL_PROTOCOL_TRY(requireProtocol(batch->isObject(), "expected_object"));
        const QString key = batchKey(operation);
        const auto known = groupIndex.constFind(key);
        if (known == groupIndex.constEnd()) {
            groupIndex.insert(key, groups.size());
            groups.append(Group{key, {operation}});
        } else {
            groups[known.value()].members.append(operation);
        }
    }

    for (const Group& group : groups) {
        std::optional<ProtocolOperation> command;
        if (const auto given = givenCommands.constFind(group.key);
            given != givenCommands.constEnd() && given->members().size() == group.members.size()) {
            QSet<QString> groupIds;
            for (const ProtocolOperation& member : group.members) {
                groupIds.insert(member.id());
            }
            const auto& members = given->members();
            if (std::all_of(members.cbegin(), members.cend(),
                            [&](const auto& member) { return groupIds.contains(member.id()); })) {
                command = given.value();
            }
        }
        if (!command) {
            const auto verified = AtomicMutationBatch::verify(group.members);
            CORVEL_PROTOCOL_TRY(verified);
            command = ProtocolOperation::command(*verified);
        }

        const ProtocolOperation& first = command->members().front();
        const ProtocolOperation& last = command->members().back();
        for (const ProtocolOperation& operation : *flat) {
            const bool inRange = operation.origin() == first.origin() &&
                                 operation.sequence() >= first.sequence() &&
                                 operation.sequence() <= last.sequence();
            if (inRange) {
                continue;
            }
            const std::uint64_t seen = operation.context().value(first.origin(), 0);
            CORVEL_PROTOCOL_TRY(requireProtocol(seen < first.sequence() || seen >= last.sequence(),
                                                "partial_atomic_causal_cut"));
        }
        result.append(*command);
    }
    return result;
}

}  // namespace corvel::sync
