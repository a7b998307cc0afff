#include "corvel_workflows/conflicts/conflict_resolver.h"

#include "corvel_sync_protocol/batches/atomic_commands.h"
#include "corvel_sync_protocol/batches/initial_journal_batch.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/ops/change_tree_bound.h"
#include "corvel_sync_protocol/ops/edit_stamp.h"
#include "corvel_sync_protocol/ops/unit_key.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace corvel::workflows {

namespace {

using namespace Qt::StringLiterals;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::ProtocolOperation;
using ResolverHandle = ErasedConflictState::Handle;

// More cuts than this being resolved at once means a history too deep (or a cycle).
constexpr std::size_t kResolverMaxCutsInFlight = 256;

template <typename T>
using Resolved = std::expected<T, ConflictFailure>;

// A cut of the top-level operation list as a bit per operation index: a compact key for the
// memo that does not grow with the length of the ids.
using ResolverCutKey = std::vector<quint64>;

struct ResolverOperation {
    explicit ResolverOperation(ProtocolOperation given) : operation(std::move(given)) {}

    ProtocolOperation operation;
    QString id;
    QString origin;
    std::uint64_t sequence = 0;
    qsizetype memberCount = 1;
    bool initial = false;
    bool command = false;
    std::uint64_t causalSize = 0;
    int originNumber = 0;
    int generation = 0;
    // The context over origin numbers, ascending.
    std::vector<std::pair<int, std::uint64_t>> seenOf;

    // The operation's past in the top cut as, per origin of its context, how many of that
    // origin's operations (in sequence order) it holds; unset when the past is no such prefix.
    // Any cut that holds these prefixes gives the operation the same past, so its checks and its
    // base state, once made, hold there too.
    std::optional<QList<std::pair<QString, qsizetype>>> pastPrefixes;
    bool pastResolved = false;
    ErasedConflictState pastState;

    // The included changes, filled the first time they are needed: each with its entity key in
    // operation order, and grouped by entity (entities in order of first appearance).
    bool grouped = false;
    QList<std::pair<QString, CanonicalMap>> included;
    QList<QString> entities;
    QHash<QString, QList<CanonicalMap>> changesOf;
};

struct ResolverUnit {
    QString key;
    CanonicalMap change;
};

// What one operation contributes on top of one base state.
struct ResolverRecord {
    ErasedConflictState base;
    QList<QString> entities;
    QHash<QString, QList<ResolverUnit>> units;
    QHash<QString, ResolverHandle> values;
};

struct ResolverCut {
    ErasedConflictState state;
    // Only the cut that is handed back to the caller needs its aggregate.
    std::optional<ErasedConflictResolution> resolution;
};

struct ResolverCandidate {
    int operation = 0;
    ResolverHandle value;
};

struct ResolverUnitChange {
    CanonicalMap change;
    int operation = 0;
};

struct ResolverEntityWork {
    QList<ResolverCandidate> candidates;
    QMap<QString, QList<ResolverUnitChange>> units;
};

struct ResolverDecision {
    QString mode;
    QString candidate;  // null for none
    QList<QString> frontier;
    QList<std::pair<QString, QString>> winners;  // unit key, operation id
    bool uncertain = false;
};

// The internal form of a changed unit of an atomic command, which may be larger than a change
// on the wire may be.
sync::ProtocolCheck checkInternalSemanticChange(const CanonicalMap& change) {
    CORVEL_PROTOCOL_TRY(sync::exactKeys(change, u"entity key unit action value blobs"));
    CORVEL_PROTOCOL_TRY(sync::validateWireType(u"name", change.value(u"entity"_s)));
    CORVEL_PROTOCOL_TRY(sync::validateWireType(u"name", change.value(u"unit"_s)));
    const CanonicalValue key = change.value(u"key"_s);
    const auto keyMap = sync::object(key);
    CORVEL_PROTOCOL_TRY(keyMap);
    CORVEL_PROTOCOL_TRY(sync::requireProtocol(!keyMap->isEmpty(), "empty_entity_key"));
    const CanonicalValue action = change.value(u"action"_s);
    CORVEL_PROTOCOL_TRY(sync::validateWireType(u"action", action));
    CORVEL_PROTOCOL_TRY(sync::validateWireType(u"hashes", change.value(u"blobs"_s)));
    const bool deletes = *action.toString() == u"delete"_s;
    CORVEL_PROTOCOL_TRY(sync::requireProtocol(change.value(u"value"_s).isNull() == deletes,
                                              "invalid_delete_payload"));
    return sync::validateBoundedTree(change);
}

bool clockIsUncertain(const ProtocolOperation& operation) {
    const CanonicalValue* clock = operation.value().find(u"clock"_s);
    if (clock == nullptr || !clock->isObject()) {
        return false;
    }
    const CanonicalValue quality = clock->toObject()->value(u"quality"_s);
    return quality.isString() && *quality.toString() == u"uncertain"_s;
}

class ConflictResolutionRun {
public:
    ConflictResolutionRun(ErasedConflictDomain& domain, const ConflictIncludes& includes,
                          bool captureOriginals)
        : domain_(domain), includes_(includes), captureOriginals_(captureOriginals) {}

    Resolved<ErasedConflictResolution> run(const QList<ProtocolOperation>& given);

private:
    Resolved<std::shared_ptr<const ResolverCut>> cut(std::vector<int> indices, bool withResolution);
    // Checks the operation's past within the cut and resolves it into its base state.
    Resolved<ErasedConflictState> checkedBase(int index, const std::vector<char>& inCut);
    Resolved<std::shared_ptr<const ResolverRecord>> buildRecord(int index,
                                                                const ErasedConflictState& base);
    Resolved<ErasedConflictResolution> buildResolution(
        const std::vector<int>& indices, const std::map<QString, ResolverDecision>& decisions,
        const ErasedConflictState& state, const QString& dependencyCandidate,
        QList<ErasedConflictOriginal> originals);
    Resolved<ErasedConflictState> repairFrom(int head, const std::vector<int>& indices,
                                             const ErasedConflictState& merged,
                                             const std::set<QString>& affected);
    DomainCheck groupChanges(ResolverOperation& operation);
    DomainCheck validateClosure(const ErasedConflictState& state);
    Resolved<ErasedConflictState> buildInitialState();

    // The operations of the cut (given as a membership mask) that `index` observes, ascending.
    std::vector<int> observedIn(int index, const std::vector<char>& inCut) const;
    // ProtocolOperation::observes over numbered origins and generations (every operation of the
    // top cut shares one environment and channel).
    bool observes(int a, int b) const {
        const ResolverOperation& seeing = ops_[static_cast<std::size_t>(a)];
        const ResolverOperation& seen = ops_[static_cast<std::size_t>(b)];
        if (seeing.generation != seen.generation) {
            return false;
        }
        const auto point = std::lower_bound(
            seeing.seenOf.begin(), seeing.seenOf.end(), seen.originNumber,
            [](const std::pair<int, std::uint64_t>& p, int origin) { return p.first < origin; });
        return point != seeing.seenOf.end() && point->first == seen.originNumber &&
               point->second >= seen.sequence;
    }
    int compareStamp(int a, int b) const {
        return sync::compareEditStamp(ops_[a].operation, ops_[b].operation);
    }
    ResolverCutKey keyOf(const std::vector<int>& indices) const;
    QString greatestId(const std::vector<int>& indices) const {
        return indices.empty() ? QString() : ops_[indices.back()].id;
    }

    ErasedConflictDomain& domain_;
    const ConflictIncludes& includes_;
    bool captureOriginals_;

    std::vector<ResolverOperation> ops_;         // the top cut, ascending by id
    QHash<QString, std::vector<int>> byOrigin_;  // ascending by sequence; lookups only
    std::vector<int> initialIndices_;
    ErasedConflictState initialState_;
    std::map<ResolverCutKey, std::shared_ptr<const ResolverCut>> memo_;
    std::set<ResolverCutKey> inFlight_;
    std::map<int, std::shared_ptr<const ResolverRecord>> records_;
};

std::unexpected<ConflictFailure> resolverPassOn(ConflictFailure failure) {
    return std::unexpected(std::move(failure));
}

ResolverCutKey ConflictResolutionRun::keyOf(const std::vector<int>& indices) const {
    ResolverCutKey key((ops_.size() + 63) / 64, 0);
    for (const int index : indices) {
        key[static_cast<std::size_t>(index) / 64] |= quint64{1} << (index % 64);
    }
    return key;
}

std::vector<int> ConflictResolutionRun::observedIn(int index,
                                                   const std::vector<char>& inCut) const {
    const ResolverOperation& op = ops_[static_cast<std::size_t>(index)];
    std::vector<int> observed;
    const auto& context = op.operation.context();
    for (auto it = context.cbegin(); it != context.cend(); ++it) {
        const auto origin = byOrigin_.constFind(it.key());
        if (origin == byOrigin_.constEnd()) {
            continue;
        }
        for (const int other : *origin) {
            if (ops_[static_cast<std::size_t>(other)].sequence > it.value()) {
                break;
            }
            if (inCut[static_cast<std::size_t>(other)] != 0 && other != index &&
                observes(index, other)) {
                observed.push_back(other);
            }
        }
    }
    std::sort(observed.begin(), observed.end());
    return observed;
}

DomainCheck ConflictResolutionRun::groupChanges(ResolverOperation& operation) {
    if (operation.grouped) {
        return {};
    }
    for (const CanonicalValue& value : operation.operation.changes()) {
        const auto change = sync::object(value);
        CORVEL_PROTOCOL_TRY(change);
        if (!includes_(*change)) {
            continue;
        }
        const auto entity = domain_.entity(*change);
        CORVEL_PROTOCOL_TRY(entity);
        if (!operation.changesOf.contains(*entity)) {
            operation.entities.append(*entity);
        }
        operation.changesOf[*entity].append(*change);
        operation.included.append({*entity, *change});
    }
    operation.grouped = true;
    return {};
}

DomainCheck ConflictResolutionRun::validateClosure(const ErasedConflictState& state) {
    if (domain_.hasWholeClosure()) {
        return domain_.validateClosure(state);
    }
    const auto& entries = state.entries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        CORVEL_PROTOCOL_TRY(domain_.validate(it.value(), state));
    }
    return {};
}

Resolved<ErasedConflictState> ConflictResolutionRun::buildInitialState() {
    QList<ProtocolOperation> initial;
    for (const int index : initialIndices_) {
        initial.append(ops_[static_cast<std::size_t>(index)].operation);
    }
    const auto batch = sync::InitialJournalBatch::verify(initial);
    CORVEL_PROTOCOL_TRY(batch);
    QList<QString> order;
    QHash<QString, QList<CanonicalMap>> grouped;
    for (const CanonicalValue& value : batch->changes()) {
        const auto change = sync::object(value);
        CORVEL_PROTOCOL_TRY(change);
        if (!includes_(*change)) {
            continue;
        }
        const auto entity = domain_.entity(*change);
        CORVEL_PROTOCOL_TRY(entity);
        if (!grouped.contains(*entity)) {
            order.append(*entity);
        }
        grouped[*entity].append(*change);
    }
    const auto refuse = [](const ConflictFailure& failure) {
        return isInvalidAggregate(failure) ? conflictIntegrity({}, u"invalid_initial_aggregate"_s)
                                           : resolverPassOn(failure);
    };
    ErasedConflictState::Entries entries;
    for (const QString& entity : order) {
        const auto value = domain_.apply(nullptr, grouped.value(entity));
        if (!value) {
            return refuse(value.error());
        }
        const auto deletion = domain_.isDeletion(grouped.value(entity));
        if (!deletion) {
            return refuse(deletion.error());
        }
        if (*deletion) {
            return conflictIntegrity({}, u"invalid_initial_aggregate"_s);
        }
        entries.insert(entity, *value);
    }
    ErasedConflictState state(std::move(entries));
    if (const auto valid = validateClosure(state); !valid) {
        return refuse(valid.error());
    }
    return state;
}

Resolved<ErasedConflictResolution> ConflictResolutionRun::run(
    const QList<ProtocolOperation>& given) {
    const auto keyOfOperation = [](const ProtocolOperation& operation) {
        return operation.origin() + u':' + QString::number(operation.sequence());
    };
    {
        QHash<QString, QString> idsByKey;
        for (const ProtocolOperation& operation : given) {
            const QList<ProtocolOperation> members =
                operation.isCommand() ? operation.members() : QList<ProtocolOperation>{operation};
            for (const ProtocolOperation& member : members) {
                const QString key = keyOfOperation(member);
                const auto known = idsByKey.constFind(key);
                if (known == idsByKey.constEnd()) {
                    idsByKey.insert(key, member.id());
                } else if (known.value() != member.id()) {
                    return conflictIntegrity(member.id(), u"origin_equivocation"_s);
                }
            }
        }
    }
    const auto coalesced = sync::coalesceAtomicCommands(given);
    CORVEL_PROTOCOL_TRY(coalesced);
    QList<ProtocolOperation> unique;
    {
        QHash<QString, QString> idsByKey;
        for (const ProtocolOperation& operation : *coalesced) {
            const QString key = keyOfOperation(operation);
            const auto known = idsByKey.constFind(key);
            if (known == idsByKey.constEnd()) {
                idsByKey.insert(key, operation.id());
                unique.append(operation);
            } else if (known.value() != operation.id()) {
                return conflictIntegrity(operation.id(), u"origin_equivocation"_s);
            }
        }
    }
    std::sort(
        unique.begin(), unique.end(),
        [](const ProtocolOperation& a, const ProtocolOperation& b) { return a.id() < b.id(); });
    for (const ProtocolOperation& operation : unique) {
        if (operation.environment() != unique.front().environment() ||
            operation.channel() != unique.front().channel()) {
            return conflictIntegrity({}, u"wrong_scope"_s);
        }
    }

    ops_.reserve(static_cast<std::size_t>(unique.size()));
    for (const ProtocolOperation& operation : unique) {
        ResolverOperation op(operation);
        op.id = operation.id();
        op.origin = operation.origin();
        op.sequence = operation.sequence();
        op.command = operation.isCommand();
        op.memberCount = op.command ? operation.members().size() : 1;
        op.initial = operation.value().contains(u"initial_batch"_s);
        const auto& context = operation.context();
        for (auto it = context.cbegin(); it != context.cend(); ++it) {
            op.causalSize += it.value();
        }
        ops_.push_back(std::move(op));
    }
    {
        // Origins numbered in code-unit order, so that a context read in origin order is sorted.
        std::set<QString> origins;
        std::set<QString> generations;
        for (const ResolverOperation& op : ops_) {
            origins.insert(op.origin);
            const auto& context = op.operation.context();
            for (auto it = context.cbegin(); it != context.cend(); ++it) {
                origins.insert(it.key());
            }
            generations.insert(op.operation.generation());
        }
        QHash<QString, int> originNumbers;
        for (const QString& origin : origins) {
            originNumbers.insert(origin, static_cast<int>(originNumbers.size()));
        }
        QHash<QString, int> generationNumbers;
        for (const QString& generation : generations) {
            generationNumbers.insert(generation, static_cast<int>(generationNumbers.size()));
        }
        for (ResolverOperation& op : ops_) {
            op.originNumber = originNumbers.value(op.origin);
            op.generation = generationNumbers.value(op.operation.generation());
            const auto& context = op.operation.context();
            for (auto it = context.cbegin(); it != context.cend(); ++it) {
                op.seenOf.emplace_back(originNumbers.value(it.key()), it.value());
            }
        }
    }
    for (int index = 0; index < static_cast<int>(ops_.size()); ++index) {
        byOrigin_[ops_[static_cast<std::size_t>(index)].origin].push_back(index);
        if (ops_[static_cast<std::size_t>(index)].initial) {
            initialIndices_.push_back(index);
        }
    }
    for (auto it = byOrigin_.begin(); it != byOrigin_.end(); ++it) {
        std::sort(it->begin(), it->end(), [this](int a, int b) {
            return ops_[static_cast<std::size_t>(a)].sequence <
                   ops_[static_cast<std::size_t>(b)].sequence;
        });
    }

    for (int index = 0; index < static_cast<int>(ops_.size()); ++index) {
        ResolverOperation& op = ops_[static_cast<std::size_t>(index)];
        QList<std::pair<QString, qsizetype>> prefixes;
        bool prefix = true;
        const auto& context = op.operation.context();
        for (auto it = context.cbegin(); prefix && it != context.cend(); ++it) {
            qsizetype length = 0;
            for (const int other : byOrigin_.value(it.key())) {
                if (ops_[static_cast<std::size_t>(other)].sequence > it.value()) {
                    break;
                }
                prefix = prefix && observes(index, other);
                ++length;
            }
            prefixes.append({it.key(), length});
        }
        if (prefix) {
            op.pastPrefixes = std::move(prefixes);
        }
    }

    if (!initialIndices_.empty()) {
        auto initial = buildInitialState();
        CORVEL_PROTOCOL_TRY(initial);
        initialState_ = *initial;
    }

    const std::vector<char> everything(ops_.size(), 1);
    std::vector<int> byCausalSize(ops_.size());
    for (std::size_t i = 0; i < ops_.size(); ++i) {
        byCausalSize[i] = static_cast<int>(i);
    }
    std::stable_sort(byCausalSize.begin(), byCausalSize.end(), [this](int a, int b) {
        return ops_[static_cast<std::size_t>(a)].causalSize <
               ops_[static_cast<std::size_t>(b)].causalSize;
    });
    for (const int index : byCausalSize) {
        if (ops_[static_cast<std::size_t>(index)].initial) {
            continue;
        }
        std::vector<int> past = observedIn(index, everything);
        past.insert(std::upper_bound(past.begin(), past.end(), index), index);
        CORVEL_PROTOCOL_TRY(cut(std::move(past), false));
    }

    std::vector<int> all(ops_.size());
    for (std::size_t i = 0; i < ops_.size(); ++i) {
        all[i] = static_cast<int>(i);
    }
    const auto top = cut(std::move(all), true);
    CORVEL_PROTOCOL_TRY(top);
    return *(*top)->resolution;
}

Resolved<std::shared_ptr<const ResolverRecord>> ConflictResolutionRun::buildRecord(
    int index, const ErasedConflictState& base) {
    ResolverOperation& op = ops_[static_cast<std::size_t>(index)];
    CORVEL_PROTOCOL_TRY(groupChanges(op));
    const auto refuse = [&op](const ConflictFailure& failure) {
        return isInvalidAggregate(failure)
                   ? conflictIntegrity(op.id, u"invalid_independent_revision"_s)
                   : resolverPassOn(failure);
    };

    auto record = std::make_shared<ResolverRecord>();
    record->base = base;
    record->entities = op.entities;
    ErasedConflictState::Entries after = op.initial ? initialState_.entries() : base.entries();
    for (const QString& entity : op.entities) {
        if (op.initial) {
            record->values.insert(entity, initialState_.value(entity));
            continue;
        }
        const auto value = domain_.apply(base.value(entity), op.changesOf.value(entity));
        if (!value) {
            return refuse(value.error());
        }
        after.insert(entity, *value);
        record->values.insert(entity, *value);
    }
    for (const QString& entity : op.entities) {
        const auto deletion = domain_.isDeletion(op.changesOf.value(entity));
        if (!deletion) {
            return refuse(deletion.error());
        }
        if (*deletion != (record->values.value(entity) == nullptr)) {
            return conflictIntegrity(op.id, u"invalid_independent_revision"_s);
        }
    }
    if (const auto valid = validateClosure(ErasedConflictState(std::move(after))); !valid) {
        return refuse(valid.error());
    }

    const bool semantic = domain_.hasSemanticUnits();
    for (const QString& entity : op.entities) {
        QList<CanonicalMap> units;
        if (semantic) {
            auto changed = domain_.changedUnits(base.value(entity), record->values.value(entity),
                                                op.changesOf.value(entity));
            CORVEL_PROTOCOL_TRY(changed);
            units = std::move(*changed);
        } else {
            units = op.changesOf.value(entity);
        }
        QSet<QString> seen;
        QList<ResolverUnit>& recorded = record->units[entity];
        for (const CanonicalMap& unit : units) {
            if (op.command && semantic) {
                CORVEL_PROTOCOL_TRY(checkInternalSemanticChange(unit));
            } else {
                CORVEL_PROTOCOL_TRY(sync::validateWireType(u"change", unit));
            }
            const auto unitEntity = domain_.entity(unit);
            CORVEL_PROTOCOL_TRY(unitEntity);
            const auto key = sync::changeUnitKey(unit);
            CORVEL_PROTOCOL_TRY(key);
            if (*unitEntity != entity || seen.contains(*key)) {
                return conflictIntegrity(op.id, u"invalid_semantic_units"_s);
            }
            seen.insert(*key);
            recorded.append({*key, unit});
        }
    }
    return std::shared_ptr<const ResolverRecord>(std::move(record));
}

Resolved<ErasedConflictState> ConflictResolutionRun::repairFrom(int head,
                                                                const std::vector<int>& indices,
                                                                const ErasedConflictState& merged,
                                                                const std::set<QString>& affected) {
    std::vector<char> inCut(ops_.size(), 0);
    for (const int index : indices) {
        inCut[static_cast<std::size_t>(index)] = 1;
    }
    std::vector<int> revisionCut = observedIn(head, inCut);
    revisionCut.insert(std::upper_bound(revisionCut.begin(), revisionCut.end(), head), head);
    const auto revision = cut(std::move(revisionCut), false);
    CORVEL_PROTOCOL_TRY(revision);
    const ErasedConflictState& revised = (*revision)->state;

    ErasedConflictState::Entries entries = merged.entries();
    for (const QString& entity : affected) {
        if (domain_.hasDependencyRepair()) {
            const auto combined =
                domain_.combineDependencyRevision(merged.value(entity), revised.value(entity));
            CORVEL_PROTOCOL_TRY(combined);
            entries.insert(entity, *combined);
        } else {
            entries.insert(entity, revised.value(entity));
        }
    }
    ErasedConflictState repaired(std::move(entries));
    if (domain_.hasDependencyClosure()) {
        const auto preserved = domain_.preserveCompatibleRevisions(repaired, merged, affected);
        CORVEL_PROTOCOL_TRY(preserved);
        if (preserved->keys() != repaired.keys()) {
            return invalidAggregate();
        }
        const auto& kept = preserved->entries();
        for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
            if (!affected.contains(it.key()) && it.value() != repaired.value(it.key())) {
                return invalidAggregate();
            }
        }
        repaired = *preserved;
    }
    CORVEL_PROTOCOL_TRY(validateClosure(repaired));
    return repaired;
}

Resolved<ErasedConflictState> ConflictResolutionRun::checkedBase(int index,
                                                                 const std::vector<char>& inCut) {
    const ResolverOperation& op = ops_[static_cast<std::size_t>(index)];
    const std::vector<int> observed = observedIn(index, inCut);

    QHash<QString, std::pair<std::uint64_t, std::uint64_t>> seenOfOrigin;
    for (const int other : observed) {
        const ResolverOperation& seen = ops_[static_cast<std::size_t>(other)];
        auto& [count, last] = seenOfOrigin[seen.origin];
        count += static_cast<std::uint64_t>(seen.memberCount);
        last = std::max(last, seen.sequence);
    }
    const auto& context = op.operation.context();
    for (auto it = context.cbegin(); it != context.cend(); ++it) {
        const auto [count, last] = seenOfOrigin.value(it.key());
        if (count != it.value() || last != it.value()) {
            return conflictIntegrity(op.id, u"missing_causal_base"_s);
        }
    }
    for (const int other : observed) {
        if (observes(other, index)) {
            return conflictIntegrity(op.id, u"nontransitive_context"_s);
        }
        const auto& otherContext = ops_[static_cast<std::size_t>(other)].operation.context();
        for (auto it = otherContext.cbegin(); it != otherContext.cend(); ++it) {
            if (it.value() > context.value(it.key(), 0)) {
                return conflictIntegrity(op.id, u"nontransitive_context"_s);
            }
        }
    }
    if (!op.initial && !initialIndices_.empty() &&
        !std::includes(observed.begin(), observed.end(), initialIndices_.begin(),
                       initialIndices_.end())) {
        return conflictIntegrity(op.id, u"partial_initial_batch"_s);
    }

    if (op.initial) {
        return ErasedConflictState();
    }
    const auto past = cut(observed, false);
    CORVEL_PROTOCOL_TRY(past);
    return (*past)->state;
}

Resolved<std::shared_ptr<const ResolverCut>> ConflictResolutionRun::cut(std::vector<int> indices,
                                                                        bool withResolution) {
    if (!indices.empty() && std::all_of(indices.begin(), indices.end(), [this](int index) {
            return ops_[static_cast<std::size_t>(index)].initial;
        })) {
        indices = initialIndices_;
    }
    const ResolverCutKey key = keyOf(indices);
    if (const auto known = memo_.find(key);
        known != memo_.end() && (!withResolution || known->second->resolution)) {
        return known->second;
    }
    if (!inFlight_.insert(key).second || inFlight_.size() > kResolverMaxCutsInFlight) {
        return conflictIntegrity({}, u"history_capacity"_s);
    }
    std::vector<char> inCut(ops_.size(), 0);
    for (const int index : indices) {
        inCut[static_cast<std::size_t>(index)] = 1;
    }

    // One record per operation, in cut order.
    std::map<QString, ResolverEntityWork> entities;
    QList<QString> candidateOrder;
    QList<ErasedConflictOriginal> originals;
    std::map<int, std::shared_ptr<const ResolverRecord>> recordsOfCut;
    QHash<QString, qsizetype> prefixInCut;  // lookups only
    for (auto it = byOrigin_.cbegin(); it != byOrigin_.cend(); ++it) {
        qsizetype length = 0;
        while (length < static_cast<qsizetype>(it->size()) &&
               inCut[static_cast<std::size_t>((*it)[static_cast<std::size_t>(length)])] != 0) {
            ++length;
        }
        prefixInCut.insert(it.key(), length);
    }
    for (const int index : indices) {
        ResolverOperation& op = ops_[static_cast<std::size_t>(index)];
        const bool wholePast =
            op.pastPrefixes &&
            std::all_of(op.pastPrefixes->cbegin(), op.pastPrefixes->cend(),
                        [&](const auto& p) { return prefixInCut.value(p.first) >= p.second; });
        ErasedConflictState base;
        if (wholePast && op.pastResolved) {
            base = op.pastState;
        } else {
            auto checked = checkedBase(index, inCut);
            CORVEL_PROTOCOL_TRY(checked);
            base = *checked;
            if (wholePast) {
                op.pastResolved = true;
                op.pastState = base;
            }
        }

        std::shared_ptr<const ResolverRecord> record;
        if (const auto cached = records_.find(index);
            cached != records_.end() && cached->second->base.isSameObject(base)) {
            record = cached->second;
        } else {
            auto built = buildRecord(index, base);
            CORVEL_PROTOCOL_TRY(built);
            record = *built;
            records_[index] = record;
        }
        recordsOfCut[index] = record;

        for (const QString& entity : record->entities) {
            const ResolverHandle value = record->values.value(entity);
            if (captureOriginals_) {
                originals.append({op.operation, base.value(entity), value});
            }
            ResolverEntityWork& work = entities[entity];
            if (work.candidates.isEmpty()) {
                candidateOrder.append(entity);
            }
            work.candidates.append({index, value});
            for (const ResolverUnit& unit : record->units.value(entity)) {
                work.units[unit.key].append({unit.change, index});
            }
        }
    }

    // One decision per entity, in ascending entity key order.
    ErasedConflictState::Entries merged;
    std::map<QString, ResolverDecision> decisions;
    for (const auto& [entity, work] : entities) {
        ResolverDecision decision;
        QList<int> frontier;
        for (const ResolverCandidate& candidate : work.candidates) {
            const bool superseded = std::any_of(
                work.candidates.cbegin(), work.candidates.cend(), [&](const auto& other) {
                    return other.operation != candidate.operation &&
                           observes(other.operation, candidate.operation);
                });
            if (!superseded) {
                frontier.append(candidate.operation);
            }
        }
        std::sort(frontier.begin(), frontier.end(),
                  [this](int a, int b) { return compareStamp(a, b) < 0; });
        const int lead = frontier.back();
        QList<int> frontierById = frontier;
        std::sort(frontierById.begin(), frontierById.end());
        for (const int operation : frontierById) {
            decision.frontier.append(ops_[static_cast<std::size_t>(operation)].id);
            decision.uncertain =
                decision.uncertain ||
                clockIsUncertain(ops_[static_cast<std::size_t>(operation)].operation);
        }
        ResolverHandle leadValue;
        for (const ResolverCandidate& candidate : work.candidates) {
            if (candidate.operation == lead) {
                leadValue = candidate.value;
            }
        }

        ResolverHandle value;
        if (ops_[static_cast<std::size_t>(lead)].initial) {
            value = initialState_.value(entity);
            decision.mode = u"merged"_s;
            for (auto unit = work.units.cbegin(); unit != work.units.cend(); ++unit) {
                const auto newest = std::max_element(
                    unit->cbegin(), unit->cend(), [this](const auto& a, const auto& b) {
                        return compareStamp(a.operation, b.operation) < 0;
                    });
                decision.winners.append(
                    {unit.key(), ops_[static_cast<std::size_t>(newest->operation)].id});
            }
        } else {
            // With one frontier operation the merge base is its past, already resolved as the
            // base of its record.
            ErasedConflictState baseState;
            std::vector<char> inMergeBase;
            if (frontier.size() > 1) {
                std::vector<int> mergeBase;
                inMergeBase.assign(ops_.size(), 0);
                for (const int index : indices) {
                    if (std::all_of(frontier.cbegin(), frontier.cend(),
                                    [&](int head) { return observes(head, index); })) {
                        mergeBase.push_back(index);
                        inMergeBase[static_cast<std::size_t>(index)] = 1;
                    }
                }
                const auto baseCut = cut(std::move(mergeBase), false);
                CORVEL_PROTOCOL_TRY(baseCut);
                baseState = (*baseCut)->state;
            } else {
                baseState = recordsOfCut.at(lead)->base;
            }
            const auto inBase = [&](int operation) {
                return inMergeBase.empty() ? observes(lead, operation)
                                           : inMergeBase[static_cast<std::size_t>(operation)] != 0;
            };

            QMap<QString, CanonicalMap> winning;
            for (auto unit = work.units.cbegin(); unit != work.units.cend(); ++unit) {
                QList<ResolverUnitChange> since;
                for (const ResolverUnitChange& change : *unit) {
                    if (!inBase(change.operation)) {
                        since.append(change);
                    }
                }
                QList<ResolverUnitChange> heads;
                for (const ResolverUnitChange& change : since) {
                    const bool superseded =
                        std::any_of(since.cbegin(), since.cend(), [&](const auto& other) {
                            return other.operation != change.operation &&
                                   observes(other.operation, change.operation);
                        });
                    if (!superseded) {
                        heads.append(change);
                    }
                }
                if (heads.isEmpty()) {
                    continue;
                }
                const auto newest = std::max_element(
                    heads.cbegin(), heads.cend(), [this](const auto& a, const auto& b) {
                        return compareStamp(a.operation, b.operation) < 0;
                    });
                winning.insert(unit.key(), newest->change);
                decision.winners.append(
                    {unit.key(), ops_[static_cast<std::size_t>(newest->operation)].id});
            }

            if (leadValue == nullptr) {
                decision.mode = u"deleted"_s;
                decision.candidate = ops_[static_cast<std::size_t>(lead)].id;
            } else {
                const bool deletedSince = std::any_of(
                    work.candidates.cbegin(), work.candidates.cend(),
                    [&](const ResolverCandidate& candidate) {
                        return candidate.value == nullptr && !inBase(candidate.operation);
                    });
                bool refused = deletedSince;
                if (!refused) {
                    const auto mergedValue = domain_.merge(baseState.value(entity), winning);
                    if (!mergedValue && !isInvalidAggregate(mergedValue.error())) {
                        return resolverPassOn(mergedValue.error());
                    }
                    if (mergedValue) {
                        const ErasedConflictState seen =
                            recordsOfCut.at(lead)->base.overriding(entity, *mergedValue);
                        const auto valid = domain_.validate(*mergedValue, seen);
                        if (!valid && !isInvalidAggregate(valid.error())) {
                            return resolverPassOn(valid.error());
                        }
                        if (valid) {
                            value = *mergedValue;
                            decision.mode = u"merged"_s;
                        }
                        refused = !valid;
                    } else {
                        refused = true;
                    }
                }
                if (refused) {
                    value = leadValue;
                    decision.candidate = ops_[static_cast<std::size_t>(lead)].id;
                    decision.mode = deletedSince ? u"live_revision"_s : u"complete_revision"_s;
                }
            }
        }
        merged.insert(entity, value);
        decisions.emplace(entity, std::move(decision));
    }

    // Whole-state validation, and a repair from one of the cut's own revisions.
    ErasedConflictState state(std::move(merged));
    QString dependencyCandidate;
    if (const auto valid = validateClosure(state); !valid) {
        if (!isInvalidAggregate(valid.error())) {
            return resolverPassOn(valid.error());
        }
        std::set<QString> affected;
        const auto& entries = state.entries();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            const auto entityValid = domain_.validate(it.value(), state);
            if (!entityValid) {
                if (!isInvalidAggregate(entityValid.error())) {
                    return resolverPassOn(entityValid.error());
                }
                affected.insert(it.key());
            }
        }
        QHash<QString, QList<QString>> dependenciesOf;
        for (const QString& entity : candidateOrder) {
            QList<QString>& gathered = dependenciesOf[entity];
            for (const ResolverCandidate& candidate : entities.at(entity).candidates) {
                if (candidate.value != nullptr) {
                    const auto dependencies = domain_.dependencies(candidate.value);
                    CORVEL_PROTOCOL_TRY(dependencies);
                    gathered.append(*dependencies);
                }
            }
        }
        for (bool grew = true; grew;) {
            grew = false;
            for (const QString& entity : candidateOrder) {
                const QList<QString>& gathered = dependenciesOf.value(entity);
                const bool touches =
                    affected.contains(entity) ||
                    std::any_of(gathered.cbegin(), gathered.cend(),
                                [&](const QString& key) { return affected.contains(key); });
                if (!touches) {
                    continue;
                }
                grew = affected.insert(entity).second || grew;
                for (const QString& key : gathered) {
                    grew = affected.insert(key).second || grew;
                }
            }
        }

        std::vector<int> dependencyOperations;
        for (const int index : indices) {
            ResolverOperation& op = ops_[static_cast<std::size_t>(index)];
            CORVEL_PROTOCOL_TRY(groupChanges(op));
            bool counts = false;
            for (const auto& [entity, change] : op.included) {
                if (!affected.contains(entity)) {
                    continue;
                }
                if (domain_.hasDependencyRepair()) {
                    const auto affects = domain_.affectsDependency(change);
                    CORVEL_PROTOCOL_TRY(affects);
                    counts = counts || *affects;
                } else {
                    counts = true;
                }
            }
            if (counts) {
                dependencyOperations.push_back(index);
            }
        }
        std::vector<int> heads;
        for (const int index : dependencyOperations) {
            if (std::none_of(dependencyOperations.begin(), dependencyOperations.end(),
                             [&](int other) { return other != index && observes(other, index); })) {
                heads.push_back(index);
            }
        }
        std::sort(heads.begin(), heads.end(),
                  [this](int a, int b) { return compareStamp(a, b) > 0; });

        bool repaired = false;
        for (const int head : heads) {
            std::vector<char> inCutOfHead(ops_.size(), 0);
            for (const int index : indices) {
                inCutOfHead[static_cast<std::size_t>(index)] = 1;
            }
            if (observedIn(head, inCutOfHead).size() + 1 == indices.size()) {
                continue;
            }
            const auto attempt = repairFrom(head, indices, state, affected);
            if (!attempt) {
                if (isInvalidAggregate(attempt.error())) {
                    continue;
                }
                return resolverPassOn(attempt.error());
            }
            state = *attempt;
            dependencyCandidate = ops_[static_cast<std::size_t>(head)].id;
            for (auto& [entity, decision] : decisions) {
                if (affected.contains(entity)) {
                    decision.mode = u"dependency_revision"_s;
                    decision.candidate = dependencyCandidate;
                }
            }
            repaired = true;
            break;
        }
        if (!repaired) {
            return conflictIntegrity(greatestId(indices), u"invalid_dependency_merge"_s);
        }
    }

    if (domain_.hasOriginalSelection()) {
        QList<ProtocolOperation> operations;
        for (const int index : indices) {
            operations.append(ops_[static_cast<std::size_t>(index)].operation);
        }
        const auto refuse = [&](const ConflictFailure& failure) {
            return isInvalidAggregate(failure)
                       ? conflictIntegrity(greatestId(indices), u"invalid_original_selection"_s)
                       : resolverPassOn(failure);
        };
        const auto selected = domain_.selectOriginals(state, operations);
        if (!selected) {
            return refuse(selected.error());
        }
        if (selected->keys() != state.keys()) {
            return conflictIntegrity(greatestId(indices), u"invalid_original_selection"_s);
        }
        if (const auto valid = validateClosure(*selected); !valid) {
            return refuse(valid.error());
        }
        state = *selected;
    }

    auto entry = std::make_shared<ResolverCut>();
    entry->state = state;
    if (withResolution) {
        auto resolution =
            buildResolution(indices, decisions, state, dependencyCandidate, std::move(originals));
        CORVEL_PROTOCOL_TRY(resolution);
        entry->resolution = std::move(*resolution);
    }
    inFlight_.erase(key);
    std::shared_ptr<const ResolverCut> stored = std::move(entry);
    memo_[key] = stored;
    return stored;
}

Resolved<ErasedConflictResolution> ConflictResolutionRun::buildResolution(
    const std::vector<int>& indices, const std::map<QString, ResolverDecision>& decisions,
    const ErasedConflictState& state, const QString& dependencyCandidate,
    QList<ErasedConflictOriginal> originals) {
    const bool atomic = std::any_of(indices.begin(), indices.end(), [this](int index) {
        return ops_[static_cast<std::size_t>(index)].command;
    });
    const auto idOrNull = [](const QString& id) {
        return id.isNull() ? CanonicalValue() : CanonicalValue(id);
    };

    CanonicalList outcomes;
    for (const auto& [entity, decision] : decisions) {
        CanonicalList frontier;
        for (const QString& id : decision.frontier) {
            frontier.append(id);
        }
        CanonicalList winners;
        for (const auto& [unit, operation] : decision.winners) {
            winners.append(CanonicalMap{{u"operation"_s, operation}, {u"unit"_s, unit}});
        }
        outcomes.append(CanonicalMap{
            {u"candidate"_s, idOrNull(decision.candidate)},
            {u"entity"_s, entity},
            {u"frontier"_s, frontier},
            {u"mode"_s, decision.mode},
            {u"uncertain"_s, decision.uncertain},
            {u"winners"_s, winners},
        });
    }
    CanonicalList values;
    const auto& entries = state.entries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        CanonicalValue encoded;
        if (it.value() != nullptr) {
            auto written = domain_.encode(it.value());
            CORVEL_PROTOCOL_TRY(written);
            encoded = std::move(*written);
        }
        values.append(CanonicalMap{{u"entity"_s, it.key()}, {u"value"_s, encoded}});
    }
    CanonicalList inputs;
    for (const int index : indices) {
        inputs.append(ops_[static_cast<std::size_t>(index)].id);
    }

    CanonicalMap common{
        {u"calculation_version"_s, domain_.calculationVersion()},
        {u"dependency_candidate"_s, idOrNull(dependencyCandidate)},
        {u"inputs"_s, inputs},
    };
    if (domain_.hasOriginalSelection()) {
        common.insert(u"selection_policy"_s, domain_.selectionPolicyVersion());
    }
    if (!dependencyCandidate.isNull() && domain_.hasDependencyRepair()) {
        common.insert(u"dependency_policy"_s, domain_.dependencyPolicyVersion());
    }
    const auto digested = [&](const QString& version) -> Resolved<CanonicalValue> {
        const auto outcomesDigest = sync::boundedTreeDigest(u"aggregate_outcomes", outcomes);
        CORVEL_PROTOCOL_TRY(outcomesDigest);
        const auto valuesDigest = sync::boundedTreeDigest(u"aggregate_projection", values);
        CORVEL_PROTOCOL_TRY(valuesDigest);
        CanonicalMap aggregate = common;
        aggregate.insert(u"version"_s, version);
        aggregate.insert(u"outcomes_digest"_s, *outcomesDigest);
        aggregate.insert(u"values_digest"_s, *valuesDigest);
        auto frozen = sync::freezeCanonical(aggregate);
        CORVEL_PROTOCOL_TRY(frozen);
        return std::move(*frozen);
    };

    CanonicalValue frozen;
    if (atomic) {
        auto aggregate = digested(u"aggregate_atomic_v1"_s);
        CORVEL_PROTOCOL_TRY(aggregate);
        frozen = std::move(*aggregate);
    } else {
        CanonicalMap aggregate = common;
        aggregate.insert(u"version"_s, u"aggregate_v1"_s);
        aggregate.insert(u"outcomes"_s, outcomes);
        aggregate.insert(u"values"_s, values);
        auto inline_ = sync::freezeCanonical(aggregate);
        if (!inline_ && inline_.error().code == u"message_too_large"_s) {
            auto bounded = digested(u"aggregate_bounded_v1"_s);
            CORVEL_PROTOCOL_TRY(bounded);
            frozen = std::move(*bounded);
        } else {
            CORVEL_PROTOCOL_TRY(inline_);
            frozen = std::move(*inline_);
        }
    }

    ErasedConflictResolution resolution;
    resolution.values = state;
    resolution.aggregate = *frozen.toObject();
    resolution.originals = std::move(originals);
    const CanonicalValue valuesDigest = resolution.aggregate.value(u"values_digest"_s);
    if (valuesDigest.isString()) {
        resolution.digest = *valuesDigest.toString();
    } else {
        const auto digest = sync::contentDigest(u"aggregate_projection", values);
        CORVEL_PROTOCOL_TRY(digest);
        resolution.digest = *digest;
    }
    return resolution;
}

}  // namespace

std::expected<ErasedConflictResolution, ConflictFailure> resolveErasedConflicts(
    ErasedConflictDomain& domain, const ConflictIncludes& includes, bool captureOriginals,
    const QList<sync::ProtocolOperation>& operations) {
    ConflictResolutionRun run(domain, includes, captureOriginals);
    return run.run(operations);
}

}  // namespace corvel::workflows
