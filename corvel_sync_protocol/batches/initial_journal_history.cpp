#include "corvel_sync_protocol/batches/initial_journal_history.h"

#include "corvel_sync_protocol/batches/atomic_commands.h"
#include "corvel_sync_protocol/batches/initial_journal_batch.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/version_vector.h"

#include <QHash>
#include <QMap>
#include <QSet>

namespace corvel::sync {
namespace {

using namespace Qt::Literals::StringLiterals;

QString sequenceKey(const QString& origin, std::uint64_t sequence) {
    return origin + u':' + QString::number(sequence);
}

// nullptr when the key is absent or holds another kind of value.
const QString* textOrNull(const CanonicalMap& map, const QString& key) {
    const CanonicalValue* value = map.find(key);
    return value != nullptr ? value->toString() : nullptr;
}

const CanonicalList* arrayAt(const CanonicalMap& map, const QString& key) {
    const CanonicalValue* value = map.find(key);
    return value != nullptr ? value->toArray() : nullptr;
}

bool isBaseline(const ProtocolOperation& operation) {
    return operation.value().contains(u"initial_batch"_s);
}

// The ids an entry's record names as its inputs, when they are distinct texts.
std::optional<QList<QString>> distinctInputs(const CanonicalMap& record) {
    const CanonicalList* inputs = arrayAt(record, u"inputs"_s);
    if (inputs == nullptr) {
        return std::nullopt;
    }
    QList<QString> ids;
    QSet<QString> seen;
    for (const CanonicalValue& input : *inputs) {
        const QString* id = input.toString();
        if (id == nullptr || seen.contains(*id)) {
            return std::nullopt;
        }
        seen.insert(*id);
        ids.append(*id);
    }
    return ids;
}

// The winners name exactly the operation's units, each once.
bool winnersNameUnits(const CanonicalList& winners, const ProtocolOperation& operation) {
    const auto& units = operation.changesByUnit();
    if (winners.size() != units.size()) {
        return false;
    }
    QSet<QString> named;
    for (const CanonicalValue& winner : winners) {
        const CanonicalMap* map = winner.toObject();
        const QString* unit = map != nullptr ? textOrNull(*map, u"unit"_s) : nullptr;
        if (unit == nullptr || !units.contains(*unit) || named.contains(*unit)) {
            return false;
        }
        named.insert(*unit);
    }
    return true;
}

}  // namespace

ProtocolResult<InitialJournalHistory> InitialJournalHistory::verify(
    const QList<ProtocolOperation>& operations, const Options& options) {
    CORVEL_PROTOCOL_TRY(requireProtocol(
        !operations.isEmpty() && operations.size() <= kMaxOperations, "initial_history_capacity"));

    const ProtocolOperation& head = operations.front();
    QHash<QString, qsizetype> positions;
    QMap<QString, qsizetype> countsByOrigin;
    for (qsizetype i = 0; i < operations.size(); ++i) {
        const ProtocolOperation& operation = operations[i];
        CORVEL_PROTOCOL_TRY(requireProtocol(operation.environment() == head.environment() &&
                                                operation.channel() == head.channel() &&
                                                !operation.value().contains(u"generation"_s),
                                            "initial_history_scope"));
        const QString key = sequenceKey(operation.origin(), operation.sequence());
        CORVEL_PROTOCOL_TRY(
            requireProtocol(!positions.contains(key), "initial_origin_equivocation"));
        positions.insert(key, i);
        countsByOrigin[operation.origin()] += 1;
    }

    QList<ProtocolOperation> baseline;
    for (const ProtocolOperation& operation : operations) {
        if (isBaseline(operation)) {
            baseline.append(operation);
        }
    }
    CORVEL_PROTOCOL_TRY(InitialJournalBatch::verify(baseline));
    const QString& baselineOrigin = baseline.front().origin();
    CORVEL_PROTOCOL_TRY(requireProtocol(
        !options.ownerOrigin || *options.ownerOrigin == baselineOrigin, "initial_owner_mismatch"));
    const auto baselineCount = static_cast<std::uint64_t>(baseline.size());

    CanonicalList frontier;
    for (auto it = countsByOrigin.constBegin(); it != countsByOrigin.constEnd(); ++it) {
        const QString& origin = it.key();
        const auto count = static_cast<std::uint64_t>(it.value());
        for (std::uint64_t sequence = 1; sequence <= count; ++sequence) {
            const auto position = positions.constFind(sequenceKey(origin, sequence));
            CORVEL_PROTOCOL_TRY(
                requireProtocol(position != positions.constEnd(), "initial_history_gap"));
            const CanonicalValue prev = operations[*position].value().value(u"prev"_s);
            const CanonicalValue expected =
                sequence == 1
                    ? CanonicalValue()
                    : CanonicalValue(
                          operations[positions.value(sequenceKey(origin, sequence - 1))].id());
            CORVEL_PROTOCOL_TRY(requireProtocol(prev == expected, "initial_history_gap"));
        }
        frontier.append(CanonicalMap{{u"origin"_s, origin}, {u"seq"_s, QString::number(count)}});
    }
    CORVEL_PROTOCOL_TRY(readVector(frontier));
    if (options.boundary) {
        CORVEL_PROTOCOL_TRY(readVector(*options.boundary));
        const auto ours = contentDigest(u"initial_boundary", frontier);
        CORVEL_PROTOCOL_TRY(ours);
        const auto theirs = contentDigest(u"initial_boundary", *options.boundary);
        CORVEL_PROTOCOL_TRY(theirs);
        CORVEL_PROTOCOL_TRY(requireProtocol(*ours == *theirs, "initial_boundary_invalid"));
    }

    QList<QList<qsizetype>> dependents(operations.size());
    QList<qsizetype> unreleased(operations.size(), 0);
    for (qsizetype i = 0; i < operations.size(); ++i) {
        const ProtocolOperation& operation = operations[i];
        const VersionVector& context = operation.context();
        if (!isBaseline(operation)) {
            CORVEL_PROTOCOL_TRY(requireProtocol(context.value(baselineOrigin, 0) >= baselineCount,
                                                "initial_baseline_not_observed"));
        }
        QSet<qsizetype> parents;
        for (auto it = context.constBegin(); it != context.constEnd(); ++it) {
            const auto position = positions.constFind(sequenceKey(it.key(), it.value()));
            CORVEL_PROTOCOL_TRY(
                requireProtocol(position != positions.constEnd(), "initial_history_gap"));
            CORVEL_PROTOCOL_TRY(requireProtocol(
                vectorCovers(context, operations[*position].context()), "nontransitive_context"));
            CORVEL_PROTOCOL_TRY(
                requireProtocol(!options.requireOrdered || *position < i, "initial_history_order"));
            if (!parents.contains(*position)) {
                parents.insert(*position);
                dependents[*position].append(i);
                unreleased[i] += 1;
            }
        }
    }

    // Repeatedly take the ready operation with the smallest id.
    QMap<QString, qsizetype> ready;
    for (qsizetype i = 0; i < operations.size(); ++i) {
        if (unreleased[i] == 0) {
            ready.insert(operations[i].id(), i);
        }
    }
    QList<ProtocolOperation> ordered;
    ordered.reserve(operations.size());
    while (!ready.isEmpty()) {
        const qsizetype next = ready.first();
        ready.erase(ready.begin());
        ordered.append(operations[next]);
        for (const qsizetype dependent : std::as_const(dependents[next])) {
            if (--unreleased[dependent] == 0) {
                ready.insert(operations[dependent].id(), dependent);
            }
        }
    }
    CORVEL_PROTOCOL_TRY(requireProtocol(ordered.size() == operations.size(), "causal_cycle"));

    // Only to refuse a batch that the history cuts or that is broken.
    CORVEL_PROTOCOL_TRY(coalesceAtomicCommands(ordered));
    return InitialJournalHistory(std::move(ordered), std::move(frontier));
}

ProtocolCheck InitialJournalHistory::verifyResolutionCoverage(
    const QList<ProtocolOperation>& operations, const CanonicalList& resolutions) {
    QHash<QString, ProtocolOperation> byId;
    for (const ProtocolOperation& operation : operations) {
        byId.insert(operation.id(), operation);
    }
    const auto commands = coalesceAtomicCommands(operations);
    CORVEL_PROTOCOL_TRY(commands);
    QHash<QString, qsizetype> commandOf;
    for (qsizetype i = 0; i < commands->size(); ++i) {
        const ProtocolOperation& command = commands->at(i);
        if (command.isCommand()) {
            for (const ProtocolOperation& member : command.members()) {
                commandOf.insert(member.id(), i);
            }
        } else {
            commandOf.insert(command.id(), i);
        }
    }

    QSet<QString> entryIds;
    QSet<QString> covered;
    for (const CanonicalValue& item : resolutions) {
        const auto entry = object(item);
        CORVEL_PROTOCOL_TRY(entry);
        CORVEL_PROTOCOL_TRY(exactKeys(*entry, u"id operation record"));
        const auto record = object(entry->value(u"record"_s));
        CORVEL_PROTOCOL_TRY(record);

        const QString* entryId = textOrNull(*entry, u"id"_s);
        const QString* operationId = textOrNull(*entry, u"operation"_s);
        const auto inputs = distinctInputs(*record);
        // A record that has no digest cannot be the one the id names.
        const auto recordDigest = contentDigest(u"resolution", *record);
        bool consistent = operationId != nullptr && byId.contains(*operationId) &&
                          entryId != nullptr && !entryIds.contains(*entryId) &&
                          recordDigest.has_value() && *recordDigest == *entryId &&
                          inputs.has_value() && inputs->contains(*operationId);
        for (qsizetype i = 0; consistent && i < inputs->size(); ++i) {
            consistent = byId.contains(inputs->at(i));
        }
        CORVEL_PROTOCOL_TRY(requireProtocol(consistent, "initial_resolution_mismatch"));
        entryIds.insert(*entryId);

        const ProtocolOperation operation = *byId.constFind(*operationId);
        const CanonicalList* winners = arrayAt(*record, u"winners"_s);
        bool covers = winners != nullptr && winnersNameUnits(*winners, operation);
        if (covers && isBaseline(operation)) {
            for (const CanonicalValue& winner : *winners) {
                covers = covers &&
                         winner.toObject()->value(u"operation"_s) == CanonicalValue(operation.id());
            }
        } else if (covers) {
            const qsizetype own = commandOf.value(operation.id());
            for (const QString& input : *inputs) {
                const qsizetype other = commandOf.value(input);
                if (other != own && commands->at(other).observes(commands->at(own))) {
                    covers = false;
                    break;
                }
            }
        }
        if (covers) {
            covered.insert(*operationId);
        }
    }
    for (const ProtocolOperation& operation : operations) {
        CORVEL_PROTOCOL_TRY(
            requireProtocol(covered.contains(operation.id()), "initial_resolution_missing"));
    }
    return {};
}

}  // namespace corvel::sync
