#include "corvel_workflows/conflicts/conflict_resolver.h"

#include "corvel_sync_protocol/batches/atomic_commands.h"
#include "corvel_sync_protocol/batches/initial_journal_batch.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/ops/change_tree_bound.h"
#include "corvel_sync_protocol/ops/edit_stamp.h"
#include "corvel_sync_protocol/ops/unit_key.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include "corvel_workflows/conflicts/shared_sorted_map.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <bit>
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

bool resolverInCut(const ResolverCutKey& key, int index) {
    return ((key[static_cast<std::size_t>(index) / 64] >> (index % 64)) & 1U) != 0;
}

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

    // The operation's past in the top cut as, per origin number of its context, how many of that
    // origin's operations (in sequence order) it holds; unset when the past is no such prefix.
    // Any cut that holds these prefixes gives the operation the same past, so its checks and its
    // base state, once made, hold there too.
    std::optional<std::vector<std::pair<int, qsizetype>>> pastPrefixes;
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
using ResolverRecordPtr = std::shared_ptr<const ResolverRecord>;

// One candidate of an entity, linked to the candidates the entity had before it in the cut this
// one was added to; the lists of a cut and of the cuts built on it share their tails.
struct ResolverCandidateNode {
    ResolverCandidateNode(int operation_, ResolverHandle value_, ResolverRecordPtr record_,
                          std::shared_ptr<const ResolverCandidateNode> next_)
        : operation(operation_),
          value(std::move(value_)),
          record(std::move(record_)),
          next(std::move(next_)) {}
    ResolverCandidateNode(const ResolverCandidateNode&) = delete;
    ResolverCandidateNode& operator=(const ResolverCandidateNode&) = delete;
    // Unlinks a long list one node at a time rather than by a recursion as deep as the list.
    ~ResolverCandidateNode() {
        std::shared_ptr<const ResolverCandidateNode> rest = std::move(next);
        while (rest && rest.use_count() == 1) {
            rest = std::move(rest->next);
        }
    }

    int operation;
    ResolverHandle value;
    ResolverRecordPtr record;
    mutable std::shared_ptr<const ResolverCandidateNode> next;
};
using ResolverCandidates = std::shared_ptr<const ResolverCandidateNode>;

struct ResolverDecision {
    QString mode;
    QString candidate;  // null for none
    QList<QString> frontier;
    QList<std::pair<QString, QString>> winners;  // unit key, operation id
    bool uncertain = false;
};

// One entity of a cut: its candidates, its frontier and how it was decided before any
// dependency repair. A cut built on another by one operation shares the tracks of every entity
// that operation did not touch, since their candidates, and so their decisions, are the same.
struct ResolverTrack {
    ResolverCandidates candidates;
    std::vector<int> frontier;  // ascending by edit stamp: the lead candidate is last
    ResolverDecision decision;
    ResolverHandle value;
};
using ResolverTracks = SharedSortedMap<QString, std::shared_ptr<const ResolverTrack>>;

// Per generation and origin number, the greatest count any operation of a cut has seen.
using ResolverSeen = SharedSortedMap<quint64, std::uint64_t>;

quint64 resolverSeenKey(int generation, int origin) {
    return (static_cast<quint64>(generation) << 32U) | static_cast<quint64>(origin);
}

struct ResolverCut {
    ErasedConflictState state;   // after any repair and selection
    ErasedConflictState merged;  // the decided values, before any repair
    ResolverTracks tracks;
    ResolverSeen seen;
    QString dependencyCandidate;  // null for none
    std::set<QString> repaired;
    // Only the cut that is handed back to the caller needs its aggregate.
    std::optional<ErasedConflictResolution> resolution;
};
using ResolverCutPtr = std::shared_ptr<const ResolverCut>;

struct ResolverUnitChange {
    CanonicalMap change;
    int operation = 0;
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
    Resolved<ResolverCutPtr> cut(std::vector<int> indices, bool withResolution);
    // The base state of the operation in the cut, checking its past there unless a cut that
    // holds the same past already did.
    Resolved<ErasedConflictState> baseIn(int index, const ResolverCutKey& key,
                                         const std::vector<qsizetype>& prefixInCut);
    // Whether the cut holds the operation's whole past, as prefixes of its origins.
    bool holdsWholePast(int index, const std::vector<qsizetype>& prefixInCut) const;
    // Per origin number, how many of its first operations (by sequence) the cut holds.
    std::vector<qsizetype> prefixesIn(const ResolverCutKey& key) const;
    // Checks the operation's past within the cut and resolves it into its base state.
    Resolved<ErasedConflictState> checkedBase(int index, const ResolverCutKey& key);
    Resolved<ResolverRecordPtr> recordOn(int index, const ErasedConflictState& base);
    Resolved<ResolverRecordPtr> buildRecord(int index, const ErasedConflictState& base);
    // A memoised cut that is this one without one operation that no other operation of this one
    // observes, with that operation; none when there is no such cut yet.
    std::optional<std::pair<int, ResolverCutPtr>> leadCut(const std::vector<int>& indices,
                                                          const ResolverCutKey& key) const;
    // Decides one entity of the cut from its candidates and frontier.
    DomainCheck decide(const QString& entity, ResolverTrack& track,
                       const std::vector<int>& indices);
    Resolved<ErasedConflictResolution> buildResolution(const std::vector<int>& indices,
                                                       const ResolverCut& cut);
    Resolved<ErasedConflictState> repairFrom(int head, const ResolverCutKey& key,
                                             const ErasedConflictState& merged,
                                             const std::set<QString>& affected);
    DomainCheck groupChanges(ResolverOperation& operation);
    DomainCheck validateClosure(const ErasedConflictState& state);
    Resolved<ErasedConflictState> buildInitialState();

    // The operations of the cut that `index` observes, ascending.
    std::vector<int> observedIn(int index, const ResolverCutKey& key) const;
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
        return sync::compareEditStamp(ops_[static_cast<std::size_t>(a)].operation,
                                      ops_[static_cast<std::size_t>(b)].operation);
    }
    ResolverCutKey keyOf(const std::vector<int>& indices) const;
    ResolverSeen withSeen(ResolverSeen seen, int index) const;
    QString greatestId(const std::vector<int>& indices) const {
        return indices.empty() ? QString() : ops_[static_cast<std::size_t>(indices.back())].id;
    }

    ErasedConflictDomain& domain_;
    const ConflictIncludes& includes_;
    bool captureOriginals_;

    std::vector<ResolverOperation> ops_;      // the top cut, ascending by id
    std::vector<std::vector<int>> byOrigin_;  // per origin number, ascending by sequence
    std::vector<int> initialIndices_;
    ErasedConflictState initialState_;
    std::map<ResolverCutKey, ResolverCutPtr> memo_;
    std::set<ResolverCutKey> inFlight_;
    std::vector<ResolverRecordPtr> records_;  // per operation index, the last one built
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

ResolverSeen ConflictResolutionRun::withSeen(ResolverSeen seen, int index) const {
    const ResolverOperation& op = ops_[static_cast<std::size_t>(index)];
    for (const auto& [origin, count] : op.seenOf) {
        const quint64 key = resolverSeenKey(op.generation, origin);
        const std::uint64_t* known = seen.find(key);
        if (known == nullptr || *known < count) {
            seen = seen.with(key, count);
        }
    }
    return seen;
}

std::vector<int> ConflictResolutionRun::observedIn(int index, const ResolverCutKey& key) const {
    const ResolverOperation& op = ops_[static_cast<std::size_t>(index)];
    // Marked in a mask and read back in index order: cheaper than sorting a long past.
    ResolverCutKey marked(key.size(), 0);
    std::size_t count = 0;
    for (const auto& [origin, seen] : op.seenOf) {
        for (const int other : byOrigin_[static_cast<std::size_t>(origin)]) {
            if (ops_[static_cast<std::size_t>(other)].sequence > seen) {
                break;
            }
            if (resolverInCut(key, other) && other != index && observes(index, other)) {
                marked[static_cast<std::size_t>(other) / 64] |= quint64{1} << (other % 64);
                ++count;
            }
        }
    }
    std::vector<int> observed;
    observed.reserve(count);
    for (std::size_t word = 0; word < marked.size(); ++word) {
        for (quint64 bits = marked[word]; bits != 0; bits &= bits - 1) {
            observed.push_back(static_cast<int>(word * 64) + std::countr_zero(bits));
        }
    }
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
    DomainCheck valid;
    state.forEach([&](const QString&, const ResolverHandle& value) {
        if (valid) {
            valid = domain_.validate(value, state);
        }
    });
    return valid;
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
        byOrigin_.resize(origins.size());
    }
    for (int index = 0; index < static_cast<int>(ops_.size()); ++index) {
        const ResolverOperation& op = ops_[static_cast<std::size_t>(index)];
        byOrigin_[static_cast<std::size_t>(op.originNumber)].push_back(index);
        if (op.initial) {
            initialIndices_.push_back(index);
        }
    }
    for (std::vector<int>& ofOrigin : byOrigin_) {
        std::sort(ofOrigin.begin(), ofOrigin.end(), [this](int a, int b) {
            return ops_[static_cast<std::size_t>(a)].sequence <
                   ops_[static_cast<std::size_t>(b)].sequence;
        });
    }

    for (int index = 0; index < static_cast<int>(ops_.size()); ++index) {
        ResolverOperation& op = ops_[static_cast<std::size_t>(index)];
        std::vector<std::pair<int, qsizetype>> prefixes;
        bool prefix = true;
        for (const auto& [origin, count] : op.seenOf) {
            if (!prefix) {
                break;
            }
            qsizetype length = 0;
            for (const int other : byOrigin_[static_cast<std::size_t>(origin)]) {
                if (ops_[static_cast<std::size_t>(other)].sequence > count) {
                    break;
                }
                prefix = prefix && observes(index, other);
                ++length;
            }
            prefixes.emplace_back(origin, length);
        }
        if (prefix) {
            op.pastPrefixes = std::move(prefixes);
        }
    }

    records_.resize(ops_.size());
    if (!initialIndices_.empty()) {
        auto initial = buildInitialState();
        CORVEL_PROTOCOL_TRY(initial);
        initialState_ = *initial;
    }

    std::vector<int> all(ops_.size());
    for (std::size_t i = 0; i < ops_.size(); ++i) {
        all[i] = static_cast<int>(i);
    }
    const ResolverCutKey everything = keyOf(all);
    std::vector<int> byCausalSize = all;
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

    const auto top = cut(std::move(all), true);
    CORVEL_PROTOCOL_TRY(top);
    return *(*top)->resolution;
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

Resolved<ResolverRecordPtr> ConflictResolutionRun::buildRecord(int index,
                                                               const ErasedConflictState& base) {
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
    ErasedConflictState after = op.initial ? initialState_ : base;
    for (const QString& entity : op.entities) {
        if (op.initial) {
            record->values.insert(entity, initialState_.value(entity));
            continue;
        }
        const auto value = domain_.apply(base.value(entity), op.changesOf.value(entity));
        if (!value) {
            return refuse(value.error());
        }
        after = after.with(entity, *value);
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
    if (const auto valid = validateClosure(after); !valid) {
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
    return ResolverRecordPtr(std::move(record));
}

Resolved<ErasedConflictState> ConflictResolutionRun::repairFrom(int head, const ResolverCutKey& key,
                                                                const ErasedConflictState& merged,
                                                                const std::set<QString>& affected) {
    std::vector<int> revisionCut = observedIn(head, key);
    revisionCut.insert(std::upper_bound(revisionCut.begin(), revisionCut.end(), head), head);
    const auto revision = cut(std::move(revisionCut), false);
    CORVEL_PROTOCOL_TRY(revision);
    const ErasedConflictState& revised = (*revision)->state;

    ErasedConflictState repaired = merged;
    for (const QString& entity : affected) {
        if (domain_.hasDependencyRepair()) {
            const auto combined =
                domain_.combineDependencyRevision(merged.value(entity), revised.value(entity));
            CORVEL_PROTOCOL_TRY(combined);
            repaired = repaired.with(entity, *combined);
        } else {
            repaired = repaired.with(entity, revised.value(entity));
        }
    }
    if (domain_.hasDependencyClosure()) {
        const auto preserved = domain_.preserveCompatibleRevisions(repaired, merged, affected);
        CORVEL_PROTOCOL_TRY(preserved);
        if (preserved->keys() != repaired.keys()) {
            return invalidAggregate();
        }
        bool kept = true;
        preserved->forEach([&](const QString& entity, const ResolverHandle& value) {
            kept = kept && (affected.contains(entity) || value == repaired.value(entity));
        });
        if (!kept) {
            return invalidAggregate();
        }
        repaired = *preserved;
    }
    CORVEL_PROTOCOL_TRY(validateClosure(repaired));
    return repaired;
}

Resolved<ErasedConflictState> ConflictResolutionRun::checkedBase(int index,
                                                                 const ResolverCutKey& key) {
    const ResolverOperation& op = ops_[static_cast<std::size_t>(index)];
    const std::vector<int> observed = observedIn(index, key);

    // Per origin number: how many operations (members counted) and the last sequence seen.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seenOfOrigin(byOrigin_.size());
    for (const int other : observed) {
        const ResolverOperation& seen = ops_[static_cast<std::size_t>(other)];
        auto& [count, last] = seenOfOrigin[static_cast<std::size_t>(seen.originNumber)];
        count += static_cast<std::uint64_t>(seen.memberCount);
        last = std::max(last, seen.sequence);
    }
    for (const auto& [origin, claimed] : op.seenOf) {
        const auto [count, last] = seenOfOrigin[static_cast<std::size_t>(origin)];
        if (count != claimed || last != claimed) {
            return conflictIntegrity(op.id, u"missing_causal_base"_s);
        }
    }
    for (const int other : observed) {
        if (observes(other, index)) {
            return conflictIntegrity(op.id, u"nontransitive_context"_s);
        }
        // Both contexts ascend by origin number: walk them side by side.
        const auto& mine = op.seenOf;
        auto point = mine.cbegin();
        for (const auto& [origin, count] : ops_[static_cast<std::size_t>(other)].seenOf) {
            while (point != mine.cend() && point->first < origin) {
                ++point;
            }
            const std::uint64_t own =
                point != mine.cend() && point->first == origin ? point->second : 0;
            if (count > own) {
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

std::vector<qsizetype> ConflictResolutionRun::prefixesIn(const ResolverCutKey& key) const {
    std::vector<qsizetype> prefixes(byOrigin_.size(), 0);
    for (std::size_t origin = 0; origin < byOrigin_.size(); ++origin) {
        const std::vector<int>& ofOrigin = byOrigin_[origin];
        qsizetype& length = prefixes[origin];
        while (length < static_cast<qsizetype>(ofOrigin.size()) &&
               resolverInCut(key, ofOrigin[static_cast<std::size_t>(length)])) {
            ++length;
        }
    }
    return prefixes;
}

bool ConflictResolutionRun::holdsWholePast(int index,
                                           const std::vector<qsizetype>& prefixInCut) const {
    const ResolverOperation& op = ops_[static_cast<std::size_t>(index)];
    return op.pastPrefixes &&
           std::all_of(op.pastPrefixes->cbegin(), op.pastPrefixes->cend(), [&](const auto& prefix) {
               return prefixInCut[static_cast<std::size_t>(prefix.first)] >= prefix.second;
           });
}

Resolved<ErasedConflictState> ConflictResolutionRun::baseIn(
    int index, const ResolverCutKey& key, const std::vector<qsizetype>& prefixInCut) {
    ResolverOperation& op = ops_[static_cast<std::size_t>(index)];
    const bool wholePast = holdsWholePast(index, prefixInCut);
    if (wholePast && op.pastResolved) {
        return op.pastState;
    }
    auto checked = checkedBase(index, key);
    CORVEL_PROTOCOL_TRY(checked);
    if (wholePast) {
        op.pastResolved = true;
        op.pastState = *checked;
    }
    return *checked;
}

Resolved<ResolverRecordPtr> ConflictResolutionRun::recordOn(int index,
                                                            const ErasedConflictState& base) {
    const ResolverRecordPtr& cached = records_[static_cast<std::size_t>(index)];
    if (cached && cached->base.isSameObject(base)) {
        return cached;
    }
    auto built = buildRecord(index, base);
    CORVEL_PROTOCOL_TRY(built);
    records_[static_cast<std::size_t>(index)] = *built;
    return *built;
}

std::optional<std::pair<int, ResolverCutPtr>> ConflictResolutionRun::leadCut(
    const std::vector<int>& indices, const ResolverCutKey& key) const {
    // Tries the last operation of each origin: the one the others normally do not observe.
    std::vector<int> lastOfOrigin(byOrigin_.size(), -1);
    for (const int index : indices) {
        int& last = lastOfOrigin[static_cast<std::size_t>(
            ops_[static_cast<std::size_t>(index)].originNumber)];
        if (last < 0 || ops_[static_cast<std::size_t>(index)].sequence >
                            ops_[static_cast<std::size_t>(last)].sequence) {
            last = index;
        }
    }
    for (const int candidate : lastOfOrigin) {
        if (candidate < 0) {
            continue;
        }
        ResolverCutKey without = key;
        without[static_cast<std::size_t>(candidate) / 64] &= ~(quint64{1} << (candidate % 64));
        const auto known = memo_.find(without);
        if (known == memo_.end()) {
            continue;
        }
        const ResolverOperation& op = ops_[static_cast<std::size_t>(candidate)];
        const std::uint64_t* seen =
            known->second->seen.find(resolverSeenKey(op.generation, op.originNumber));
        if (seen == nullptr || *seen < op.sequence) {
            return std::make_pair(candidate, known->second);
        }
    }
    return std::nullopt;
}

DomainCheck ConflictResolutionRun::decide(const QString& entity, ResolverTrack& track,
                                          const std::vector<int>& indices) {
    ResolverDecision& decision = track.decision;
    const std::vector<int>& frontier = track.frontier;
    const int lead = frontier.back();
    std::vector<int> frontierById = frontier;
    std::sort(frontierById.begin(), frontierById.end());
    for (const int operation : frontierById) {
        decision.frontier.append(ops_[static_cast<std::size_t>(operation)].id);
        decision.uncertain = decision.uncertain ||
                             clockIsUncertain(ops_[static_cast<std::size_t>(operation)].operation);
    }
    const ResolverCandidateNode* leadNode = track.candidates.get();
    while (leadNode->operation != lead) {
        leadNode = leadNode->next.get();
    }

    if (ops_[static_cast<std::size_t>(lead)].initial) {
        track.value = initialState_.value(entity);
        decision.mode = u"merged"_s;
        std::map<QString, int> newest;
        for (const ResolverCandidateNode* node = track.candidates.get(); node != nullptr;
             node = node->next.get()) {
            for (const ResolverUnit& unit : node->record->units.value(entity)) {
                const auto known = newest.find(unit.key);
                if (known == newest.end()) {
                    newest.emplace(unit.key, node->operation);
                } else if (compareStamp(node->operation, known->second) > 0) {
                    known->second = node->operation;
                }
            }
        }
        for (const auto& [unit, operation] : newest) {
            decision.winners.append({unit, ops_[static_cast<std::size_t>(operation)].id});
        }
        return {};
    }

    // With one frontier operation the merge base is its past, already resolved as the base of
    // its record, and (the cut's past being transitive) every other candidate lies in it.
    ErasedConflictState baseState;
    std::map<QString, QList<ResolverUnitChange>> since;
    bool deletedSince = false;
    if (frontier.size() == 1) {
        baseState = leadNode->record->base;
        for (const ResolverUnit& unit : leadNode->record->units.value(entity)) {
            since[unit.key].append({unit.change, lead});
        }
    } else {
        std::vector<int> mergeBase;
        for (const int index : indices) {
            if (std::all_of(frontier.cbegin(), frontier.cend(),
                            [&](int head) { return observes(head, index); })) {
                mergeBase.push_back(index);
            }
        }
        const ResolverCutKey inMergeBase = keyOf(mergeBase);
        const auto baseCut = cut(std::move(mergeBase), false);
        CORVEL_PROTOCOL_TRY(baseCut);
        baseState = (*baseCut)->state;
        for (const ResolverCandidateNode* node = track.candidates.get(); node != nullptr;
             node = node->next.get()) {
            if (resolverInCut(inMergeBase, node->operation)) {
                continue;
            }
            deletedSince = deletedSince || node->value == nullptr;
            for (const ResolverUnit& unit : node->record->units.value(entity)) {
                since[unit.key].append({unit.change, node->operation});
            }
        }
    }

    QMap<QString, CanonicalMap> winning;
    for (const auto& [unit, changes] : since) {
        QList<ResolverUnitChange> heads;
        for (const ResolverUnitChange& change : changes) {
            const bool superseded =
                std::any_of(changes.cbegin(), changes.cend(), [&](const auto& other) {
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
        const auto newest =
            std::max_element(heads.cbegin(), heads.cend(), [this](const auto& a, const auto& b) {
                return compareStamp(a.operation, b.operation) < 0;
            });
        winning.insert(unit, newest->change);
        decision.winners.append({unit, ops_[static_cast<std::size_t>(newest->operation)].id});
    }

    const ResolverHandle& leadValue = leadNode->value;
    if (leadValue == nullptr) {
        decision.mode = u"deleted"_s;
        decision.candidate = ops_[static_cast<std::size_t>(lead)].id;
        return {};
    }
    bool refused = deletedSince;
    if (!refused) {
        const auto mergedValue = domain_.merge(baseState.value(entity), winning);
        if (!mergedValue && !isInvalidAggregate(mergedValue.error())) {
            return resolverPassOn(mergedValue.error());
        }
        if (mergedValue) {
            const ErasedConflictState seen = leadNode->record->base.with(entity, *mergedValue);
            const auto valid = domain_.validate(*mergedValue, seen);
            if (!valid && !isInvalidAggregate(valid.error())) {
                return resolverPassOn(valid.error());
            }
            if (valid) {
                track.value = *mergedValue;
                decision.mode = u"merged"_s;
            }
            refused = !valid;
        } else {
            refused = true;
        }
    }
    if (refused) {
        track.value = leadValue;
        decision.candidate = ops_[static_cast<std::size_t>(lead)].id;
        decision.mode = deletedSince ? u"live_revision"_s : u"complete_revision"_s;
    }
    return {};
}

Resolved<ResolverCutPtr> ConflictResolutionRun::cut(std::vector<int> indices, bool withResolution) {
    if (!indices.empty() && std::all_of(indices.begin(), indices.end(), [this](int index) {
            return ops_[static_cast<std::size_t>(index)].initial;
        })) {
        indices = initialIndices_;
    }
    const ResolverCutKey key = keyOf(indices);
    if (const auto known = memo_.find(key); known != memo_.end()) {
        if (!withResolution || known->second->resolution) {
            return known->second;
        }
        auto completed = std::make_shared<ResolverCut>(*known->second);
        auto resolution = buildResolution(indices, *completed);
        CORVEL_PROTOCOL_TRY(resolution);
        completed->resolution = std::move(*resolution);
        known->second = completed;
        return known->second;
    }
    if (!inFlight_.insert(key).second || inFlight_.size() > kResolverMaxCutsInFlight) {
        return conflictIntegrity({}, u"history_capacity"_s);
    }

    // One record per operation, in cut order. When the cut is a remembered one plus a single
    // operation that nothing else in it observes, every other operation's past, checks and
    // record are those it had there, so only the added operation needs its own.
    auto lead = leadCut(indices, key);
    ResolverRecordPtr leadRecord;
    std::vector<std::pair<int, ResolverRecordPtr>> recordsOfCut;
    if (lead) {
        const auto base = baseIn(lead->first, key, prefixesIn(key));
        CORVEL_PROTOCOL_TRY(base);
        auto record = recordOn(lead->first, *base);
        CORVEL_PROTOCOL_TRY(record);
        leadRecord = std::move(*record);
    } else {
        const std::vector<qsizetype> prefixInCut = prefixesIn(key);
        for (const int index : indices) {
            // An operation whose past and record are already settled has nothing to check.
            const ResolverOperation& op = ops_[static_cast<std::size_t>(index)];
            const ResolverRecordPtr& known = records_[static_cast<std::size_t>(index)];
            if (op.pastResolved && known && known->base.isSameObject(op.pastState) &&
                holdsWholePast(index, prefixInCut)) {
                recordsOfCut.emplace_back(index, known);
                continue;
            }
            const auto base = baseIn(index, key, prefixInCut);
            CORVEL_PROTOCOL_TRY(base);
            auto record = recordOn(index, *base);
            CORVEL_PROTOCOL_TRY(record);
            recordsOfCut.emplace_back(index, std::move(*record));
        }
        // The records may have resolved the cut without its newest operation on the way.
        lead = leadCut(indices, key);
        if (lead) {
            for (const auto& [index, record] : recordsOfCut) {
                if (index == lead->first) {
                    leadRecord = record;
                }
            }
        }
    }

    // One decision per entity. The remembered cut's decisions stand for every entity the added
    // operation does not touch.
    auto entry = std::make_shared<ResolverCut>();
    if (lead) {
        const int added = lead->first;
        const ResolverCut& previous = *lead->second;
        entry->tracks = previous.tracks;
        entry->merged = previous.merged;
        entry->seen = withSeen(previous.seen, added);
        QList<QString> touched = leadRecord->entities;
        std::sort(touched.begin(), touched.end());
        for (const QString& entity : touched) {
            auto track = std::make_shared<ResolverTrack>();
            const auto* known = previous.tracks.find(entity);
            track->candidates = std::make_shared<const ResolverCandidateNode>(
                added, leadRecord->values.value(entity), leadRecord,
                known != nullptr ? (*known)->candidates : ResolverCandidates());
            if (known != nullptr) {
                for (const int operation : (*known)->frontier) {
                    if (!observes(added, operation)) {
                        track->frontier.push_back(operation);
                    }
                }
            }
            track->frontier.push_back(added);
            std::sort(track->frontier.begin(), track->frontier.end(),
                      [this](int a, int b) { return compareStamp(a, b) < 0; });
            CORVEL_PROTOCOL_TRY(decide(entity, *track, indices));
            entry->merged = entry->merged.with(entity, track->value);
            entry->tracks = entry->tracks.with(entity, std::move(track));
        }
    } else {
        std::map<QString, std::vector<std::pair<int, ResolverRecordPtr>>> byEntity;
        for (const auto& [index, record] : recordsOfCut) {
            entry->seen = withSeen(entry->seen, index);
            for (const QString& entity : record->entities) {
                byEntity[entity].emplace_back(index, record);
            }
        }
        std::vector<std::pair<QString, std::shared_ptr<const ResolverTrack>>> tracks;
        ErasedConflictState::Entries merged;
        for (const auto& [entity, candidates] : byEntity) {
            auto track = std::make_shared<ResolverTrack>();
            for (const auto& [index, record] : candidates) {
                track->candidates = std::make_shared<const ResolverCandidateNode>(
                    index, record->values.value(entity), record, std::move(track->candidates));
                const bool superseded =
                    std::any_of(candidates.cbegin(), candidates.cend(), [&](const auto& other) {
                        return other.first != index && observes(other.first, index);
                    });
                if (!superseded) {
                    track->frontier.push_back(index);
                }
            }
            std::sort(track->frontier.begin(), track->frontier.end(),
                      [this](int a, int b) { return compareStamp(a, b) < 0; });
            CORVEL_PROTOCOL_TRY(decide(entity, *track, indices));
            merged.insert(entity, track->value);
            tracks.emplace_back(entity, std::move(track));
        }
        entry->tracks = ResolverTracks::fromSorted(tracks);
        entry->merged = ErasedConflictState(merged);
    }

    // Whole-state validation, and a repair from one of the cut's own revisions.
    ErasedConflictState state = entry->merged;
    if (const auto valid = validateClosure(state); !valid) {
        if (!isInvalidAggregate(valid.error())) {
            return resolverPassOn(valid.error());
        }
        std::set<QString> affected;
        DomainCheck checked;
        state.forEach([&](const QString& entity, const ResolverHandle& value) {
            if (!checked) {
                return;
            }
            const auto entityValid = domain_.validate(value, state);
            if (!entityValid) {
                if (!isInvalidAggregate(entityValid.error())) {
                    checked = std::unexpected(entityValid.error());
                    return;
                }
                affected.insert(entity);
            }
        });
        CORVEL_PROTOCOL_TRY(checked);
        std::vector<std::pair<QString, QList<QString>>> dependenciesOf;
        entry->tracks.forEach(
            [&](const QString& entity, const std::shared_ptr<const ResolverTrack>& track) {
                if (!checked) {
                    return;
                }
                QList<QString> gathered;
                for (const ResolverCandidateNode* node = track->candidates.get(); node != nullptr;
                     node = node->next.get()) {
                    if (node->value != nullptr) {
                        const auto dependencies = domain_.dependencies(node->value);
                        if (!dependencies) {
                            checked = std::unexpected(dependencies.error());
                            return;
                        }
                        gathered.append(*dependencies);
                    }
                }
                dependenciesOf.emplace_back(entity, std::move(gathered));
            });
        CORVEL_PROTOCOL_TRY(checked);
        // The spread reaches the same closure whatever order the entities are visited in.
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto& [entity, gathered] : dependenciesOf) {
                const bool touches =
                    affected.contains(entity) ||
                    std::any_of(gathered.cbegin(), gathered.cend(), [&](const QString& dependency) {
                        return affected.contains(dependency);
                    });
                if (!touches) {
                    continue;
                }
                grew = affected.insert(entity).second || grew;
                for (const QString& dependency : gathered) {
                    grew = affected.insert(dependency).second || grew;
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
            if (observedIn(head, key).size() + 1 == indices.size()) {
                continue;
            }
            const auto attempt = repairFrom(head, key, state, affected);
            if (!attempt) {
                if (isInvalidAggregate(attempt.error())) {
                    continue;
                }
                return resolverPassOn(attempt.error());
            }
            state = *attempt;
            entry->dependencyCandidate = ops_[static_cast<std::size_t>(head)].id;
            entry->repaired = std::move(affected);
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

    entry->state = state;
    if (withResolution) {
        auto resolution = buildResolution(indices, *entry);
        CORVEL_PROTOCOL_TRY(resolution);
        entry->resolution = std::move(*resolution);
    }
    inFlight_.erase(key);
    ResolverCutPtr stored = std::move(entry);
    memo_[key] = stored;
    return stored;
}

Resolved<ErasedConflictResolution> ConflictResolutionRun::buildResolution(
    const std::vector<int>& indices, const ResolverCut& cut) {
    const bool atomic = std::any_of(indices.begin(), indices.end(), [this](int index) {
        return ops_[static_cast<std::size_t>(index)].command;
    });
    const auto idOrNull = [](const QString& id) {
        return id.isNull() ? CanonicalValue() : CanonicalValue(id);
    };
    const QString& dependencyCandidate = cut.dependencyCandidate;

    CanonicalList outcomes;
    cut.tracks.forEach(
        [&](const QString& entity, const std::shared_ptr<const ResolverTrack>& track) {
            const ResolverDecision& decision = track->decision;
            const bool repaired = cut.repaired.contains(entity);
            CanonicalList frontier;
            for (const QString& id : decision.frontier) {
                frontier.append(id);
            }
            CanonicalList winners;
            for (const auto& [unit, operation] : decision.winners) {
                winners.append(CanonicalMap{{u"operation"_s, operation}, {u"unit"_s, unit}});
            }
            outcomes.append(CanonicalMap{
                {u"candidate"_s, idOrNull(repaired ? dependencyCandidate : decision.candidate)},
                {u"entity"_s, entity},
                {u"frontier"_s, frontier},
                {u"mode"_s, repaired ? u"dependency_revision"_s : decision.mode},
                {u"uncertain"_s, decision.uncertain},
                {u"winners"_s, winners},
            });
        });
    CanonicalList values;
    DomainCheck encoded;
    cut.state.forEach([&](const QString& entity, const ResolverHandle& value) {
        if (!encoded) {
            return;
        }
        CanonicalValue written;
        if (value != nullptr) {
            auto encoding = domain_.encode(value);
            if (!encoding) {
                encoded = std::unexpected(encoding.error());
                return;
            }
            written = std::move(*encoding);
        }
        values.append(CanonicalMap{{u"entity"_s, entity}, {u"value"_s, written}});
    });
    CORVEL_PROTOCOL_TRY(encoded);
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
    resolution.values = cut.state;
    resolution.aggregate = *frozen.toObject();
    if (captureOriginals_) {
        // In record order: the cut's operations by id, each with its entities in the order it
        // touched them.
        std::map<int, const ResolverRecord*> recordsOfCut;
        cut.tracks.forEach([&](const QString&, const std::shared_ptr<const ResolverTrack>& track) {
            for (const ResolverCandidateNode* node = track->candidates.get(); node != nullptr;
                 node = node->next.get()) {
                recordsOfCut.emplace(node->operation, node->record.get());
            }
        });
        for (const auto& [index, record] : recordsOfCut) {
            for (const QString& entity : record->entities) {
                resolution.originals.append({ops_[static_cast<std::size_t>(index)].operation,
                                             record->base.value(entity),
                                             record->values.value(entity)});
            }
        }
    }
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
