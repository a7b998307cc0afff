#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"
#include "corvel_workflows/conflicts/conflict_failure.h"
#include "corvel_workflows/conflicts/conflict_state.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <set>

namespace corvel::workflows {

// The rules of one record family's history under which the resolver merges concurrent
// operations. A value of kind V is the aggregate of one entity; a null pointer is the null value
// (absent or deleted). Change objects are the operations' change maps ("entity", "key", "unit",
// "action", "value", "blobs").
//
// A domain refuses with InvalidAggregate. It may keep state for the life of one resolution, so
// its members are not const; the same calls in the same order must give the same answers on
// every device.
template <typename V>
class ConflictDomain {
public:
    using Value = std::shared_ptr<const V>;
    using State = ConflictState<V>;
    using Change = sync::CanonicalMap;

    virtual ~ConflictDomain() = default;

    // The entity key of an included change; the changes of one aggregate share it.
    virtual DomainResult<QString> entity(const Change& change) = 0;
    // The entity's value after one operation's changes of it (in the operation's order) on top
    // of the base value.
    virtual DomainResult<Value> apply(const Value& base, const QList<Change>& changes) = 0;
    // Whether these changes delete the entity; apply must give null exactly then.
    virtual DomainResult<bool> isDeletion(const QList<Change>& changes) {
        static_cast<void>(changes);
        return false;
    }
    // Refuses a value (null included) that is not acceptable within the whole state.
    virtual DomainCheck validate(const Value& value, const State& state) = 0;
    // The merged value from the value at the merge base and the newest change of every unit
    // changed since (unit key -> change).
    virtual DomainResult<Value> merge(const Value& base, const QMap<QString, Change>& winners) = 0;
    // The entities whose validity this value depends on.
    virtual DomainResult<QList<QString>> dependencies(const V& value) = 0;
    virtual QString calculationVersion() = 0;
    // The value's canonical JSON form in the aggregate.
    virtual DomainResult<sync::CanonicalMap> encode(const V& value) = 0;
};

// A domain that competes on the units an operation really changed rather than on its changes.
template <typename V>
class SemanticConflictDomain {
public:
    using Value = std::shared_ptr<const V>;
    using Change = sync::CanonicalMap;

    virtual ~SemanticConflictDomain() = default;
    // The units this operation changed, as change objects of the same entity with distinct unit
    // keys.
    virtual DomainResult<QList<Change>> changedUnits(const Value& before, const Value& after,
                                                     const QList<Change>& changes) = 0;
};

// A domain whose merged state may be repaired from one of the history's own revisions.
template <typename V>
class DependencyConflictDomain {
public:
    using Value = std::shared_ptr<const V>;
    using Change = sync::CanonicalMap;

    virtual ~DependencyConflictDomain() = default;
    // Whether a change to an affected entity counts as a change of a dependency.
    virtual DomainResult<bool> affectsDependency(const Change& change) {
        static_cast<void>(change);
        return true;
    }
    // The value an affected entity takes when the state is repaired from a candidate revision.
    virtual DomainResult<Value> combineDependencyRevision(const Value& current,
                                                          const Value& revision) = 0;
    virtual QString dependencyPolicyVersion() = 0;
};

// A dependency domain that may adjust the repaired values of the affected entities.
template <typename V>
class DependencyClosureDomain {
public:
    using State = ConflictState<V>;

    virtual ~DependencyClosureDomain() = default;
    // Must return the repaired state's entity keys, and for every entity outside `affected` the
    // very value object of the repaired state.
    virtual DomainResult<State> preserveCompatibleRevisions(const State& repaired,
                                                            const State& merged,
                                                            const std::set<QString>& affected) = 0;
};

// A domain that validates a whole state at once, in place of validating each value.
template <typename V>
class WholeClosureConflictDomain {
public:
    using State = ConflictState<V>;

    virtual ~WholeClosureConflictDomain() = default;
    virtual DomainCheck validateClosure(const State& state) = 0;
};

// A domain that chooses, after the merge, which original of each entity the state keeps.
template <typename V>
class OriginalSelectionDomain {
public:
    using State = ConflictState<V>;

    virtual ~OriginalSelectionDomain() = default;
    // Must hold exactly the merged state's entity keys.
    virtual DomainResult<State> selectOriginals(
        const State& merged, const QList<sync::ProtocolOperation>& operations) = 0;
    virtual QString selectionPolicyVersion() = 0;
};

}  // namespace corvel::workflows
