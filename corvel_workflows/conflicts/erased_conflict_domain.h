#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"
#include "corvel_workflows/conflicts/conflict_failure.h"
#include "corvel_workflows/conflicts/conflict_state.h"

#include <QList>
#include <QMap>
#include <QString>

#include <set>

namespace corvel::workflows {

// A history domain with its value kind erased, as the resolver's one compiled algorithm calls
// it. ConflictResolver<V> builds it over a typed ConflictDomain<V>; the has* members say which
// optional capabilities the domain offers.
class ErasedConflictDomain {
public:
    using Handle = ErasedConflictState::Handle;
    using Change = sync::CanonicalMap;

    virtual ~ErasedConflictDomain() = default;

    virtual DomainResult<QString> entity(const Change& change) = 0;
    virtual DomainResult<Handle> apply(const Handle& base, const QList<Change>& changes) = 0;
    virtual DomainResult<bool> isDeletion(const QList<Change>& changes) = 0;
    virtual DomainCheck validate(const Handle& value, const ErasedConflictState& state) = 0;
    virtual DomainResult<Handle> merge(const Handle& base,
                                       const QMap<QString, Change>& winners) = 0;
    virtual DomainResult<QList<QString>> dependencies(const Handle& value) = 0;
    virtual QString calculationVersion() = 0;
    virtual DomainResult<sync::CanonicalMap> encode(const Handle& value) = 0;

    virtual bool hasSemanticUnits() const = 0;
    virtual DomainResult<QList<Change>> changedUnits(const Handle& before, const Handle& after,
                                                     const QList<Change>& changes) = 0;

    virtual bool hasDependencyRepair() const = 0;
    virtual DomainResult<bool> affectsDependency(const Change& change) = 0;
    virtual DomainResult<Handle> combineDependencyRevision(const Handle& current,
                                                           const Handle& revision) = 0;
    virtual QString dependencyPolicyVersion() = 0;

    virtual bool hasDependencyClosure() const = 0;
    virtual DomainResult<ErasedConflictState> preserveCompatibleRevisions(
        const ErasedConflictState& repaired, const ErasedConflictState& merged,
        const std::set<QString>& affected) = 0;

    virtual bool hasWholeClosure() const = 0;
    virtual DomainCheck validateClosure(const ErasedConflictState& state) = 0;

    virtual bool hasOriginalSelection() const = 0;
    virtual DomainResult<ErasedConflictState> selectOriginals(
        const ErasedConflictState& merged, const QList<sync::ProtocolOperation>& operations) = 0;
    virtual QString selectionPolicyVersion() = 0;
};

}  // namespace corvel::workflows
