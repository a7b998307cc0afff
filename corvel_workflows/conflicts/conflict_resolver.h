#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"
#include "corvel_workflows/conflicts/conflict_domain.h"
#include "corvel_workflows/conflicts/conflict_failure.h"
#include "corvel_workflows/conflicts/conflict_result.h"
#include "corvel_workflows/conflicts/erased_conflict_domain.h"

#include <QList>

#include <functional>
#include <memory>
#include <stdexcept>

namespace corvel::workflows {

// Selects the changes of an operation that belong to a resolver's domain.
using ConflictIncludes = std::function<bool(const sync::CanonicalMap& change)>;

struct ErasedConflictOriginal {
    sync::ProtocolOperation operation;
    ErasedConflictState::Handle before;
    ErasedConflictState::Handle after;
};

struct ErasedConflictResolution {
    ErasedConflictState values;
    sync::CanonicalMap aggregate;
    QList<ErasedConflictOriginal> originals;
    QString digest;
};

// The one merge algorithm behind every ConflictResolver<V>.
std::expected<ErasedConflictResolution, ConflictFailure> resolveErasedConflicts(
    ErasedConflictDomain& domain, const ConflictIncludes& includes, bool captureOriginals,
    const QList<sync::ProtocolOperation>& operations);

template <typename V>
class ErasedConflictDomainOf final : public ErasedConflictDomain {
public:
    explicit ErasedConflictDomainOf(ConflictDomain<V>& domain)
        : domain_(domain),
          semantic_(dynamic_cast<SemanticConflictDomain<V>*>(&domain)),
          dependency_(dynamic_cast<DependencyConflictDomain<V>*>(&domain)),
          closure_(dynamic_cast<DependencyClosureDomain<V>*>(&domain)),
          whole_(dynamic_cast<WholeClosureConflictDomain<V>*>(&domain)),
          selection_(dynamic_cast<OriginalSelectionDomain<V>*>(&domain)) {}

    DomainResult<QString> entity(const Change& change) override { return domain_.entity(change); }
    DomainResult<Handle> apply(const Handle& base, const QList<Change>& changes) override {
        return erase(domain_.apply(typed(base), changes));
    }
    DomainResult<bool> isDeletion(const QList<Change>& changes) override {
        return domain_.isDeletion(changes);
    }
    DomainCheck validate(const Handle& value, const ErasedConflictState& state) override {
        return domain_.validate(typed(value), ConflictState<V>(state));
    }
    DomainResult<Handle> merge(const Handle& base, const QMap<QString, Change>& winners) override {
        return erase(domain_.merge(typed(base), winners));
    }
    DomainResult<QList<QString>> dependencies(const Handle& value) override {
        return domain_.dependencies(*typed(value));
    }
    QString calculationVersion() override { return domain_.calculationVersion(); }
    DomainResult<sync::CanonicalMap> encode(const Handle& value) override {
        return domain_.encode(*typed(value));
    }

    bool hasSemanticUnits() const override { return semantic_ != nullptr; }
    DomainResult<QList<Change>> changedUnits(const Handle& before, const Handle& after,
                                             const QList<Change>& changes) override {
        return require(semantic_)->changedUnits(typed(before), typed(after), changes);
    }

    bool hasDependencyRepair() const override { return dependency_ != nullptr; }
    DomainResult<bool> affectsDependency(const Change& change) override {
        return require(dependency_)->affectsDependency(change);
    }
    DomainResult<Handle> combineDependencyRevision(const Handle& current,
                                                   const Handle& revision) override {
        return erase(
            require(dependency_)->combineDependencyRevision(typed(current), typed(revision)));
    }
    QString dependencyPolicyVersion() override {
        return require(dependency_)->dependencyPolicyVersion();
    }

    bool hasDependencyClosure() const override { return closure_ != nullptr; }
    DomainResult<ErasedConflictState> preserveCompatibleRevisions(
        const ErasedConflictState& repaired, const ErasedConflictState& merged,
        const std::set<QString>& affected) override {
        auto preserved = require(closure_)->preserveCompatibleRevisions(
            ConflictState<V>(repaired), ConflictState<V>(merged), affected);
        if (!preserved) {
            return std::unexpected(std::move(preserved).error());
        }
        return preserved->erased();
    }

    bool hasWholeClosure() const override { return whole_ != nullptr; }
    DomainCheck validateClosure(const ErasedConflictState& state) override {
        return require(whole_)->validateClosure(ConflictState<V>(state));
    }

    bool hasOriginalSelection() const override { return selection_ != nullptr; }
    DomainResult<ErasedConflictState> selectOriginals(
        const ErasedConflictState& merged,
        const QList<sync::ProtocolOperation>& operations) override {
        auto selected = require(selection_)->selectOriginals(ConflictState<V>(merged), operations);
        if (!selected) {
            return std::unexpected(std::move(selected).error());
        }
        return selected->erased();
    }
    QString selectionPolicyVersion() override {
        return require(selection_)->selectionPolicyVersion();
    }

private:
    static std::shared_ptr<const V> typed(const Handle& value) {
        return std::static_pointer_cast<const V>(value);
    }
    static DomainResult<Handle> erase(DomainResult<std::shared_ptr<const V>> value) {
        if (!value) {
            return std::unexpected(std::move(value).error());
        }
        return Handle(std::move(*value));
    }
    template <typename Capability>
    static Capability* require(Capability* capability) {
        if (capability == nullptr) {
            throw std::logic_error("conflict domain capability called without being offered");
        }
        return capability;
    }

    ConflictDomain<V>& domain_;
    SemanticConflictDomain<V>* semantic_;
    DependencyConflictDomain<V>* dependency_;
    DependencyClosureDomain<V>* closure_;
    WholeClosureConflictDomain<V>* whole_;
    OriginalSelectionDomain<V>* selection_;
};

// Merges all operations of one record family under the family's history domain into one state
// and one canonical resolution record, the same on every device whatever order the operations
// came in. Keeps nothing between calls of resolve; the domain may keep state for one call.
// A domain offers a capability by also deriving from its interface (SemanticConflictDomain<V>,
// DependencyConflictDomain<V>, ...).
template <typename V>
class ConflictResolver {
public:
    // `includes` selects the changes of this domain; `captureOriginals` asks for every
    // (operation, before, after) triple of the resolved cut.
    ConflictResolver(std::shared_ptr<ConflictDomain<V>> domain, ConflictIncludes includes,
                     bool captureOriginals)
        : domain_(std::move(domain)),
          includes_(std::move(includes)),
          captureOriginals_(captureOriginals) {
        if (!domain_ || !includes_) {
            throw std::invalid_argument("a conflict resolver needs a domain and an includes test");
        }
    }

    // Plain operations, batch members or coalesced commands, in any order; one id given twice
    // counts once. Fails with a ConflictIntegrity, a format failure of the protocol, or whatever
    // the domain fails with outside the points where the merge handles its refusals.
    std::expected<ConflictResult<V>, ConflictFailure> resolve(
        const QList<sync::ProtocolOperation>& operations) const {
        ErasedConflictDomainOf<V> erased(*domain_);
        auto resolution = resolveErasedConflicts(erased, includes_, captureOriginals_, operations);
        if (!resolution) {
            return std::unexpected(std::move(resolution).error());
        }
        QList<ValidatedConflictOriginal<V>> originals;
        originals.reserve(resolution->originals.size());
        for (const ErasedConflictOriginal& original : resolution->originals) {
            originals.append({original.operation,
                              std::static_pointer_cast<const V>(original.before),
                              std::static_pointer_cast<const V>(original.after)});
        }
        return ConflictResult<V>(ConflictState<V>(resolution->values),
                                 std::move(resolution->aggregate), std::move(originals),
                                 std::move(resolution->digest));
    }

private:
    std::shared_ptr<ConflictDomain<V>> domain_;
    ConflictIncludes includes_;
    bool captureOriginals_;
};

}  // namespace corvel::workflows
