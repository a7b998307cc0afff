#pragma once

#include "corvel_domain/counterparties/counterparty_enums.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/expenses/expense_target_snapshot.h"
#include "corvel_domain/core/instant.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::domain {

// Where a contact applies.
class CounterpartyApplicability {
public:
    explicit CounterpartyApplicability(CounterpartyApplicabilityKind kind,
                                       std::optional<DomainId> targetRefId = std::nullopt,
                                       QList<DomainId> selectedPropertyIds = {},
                                       QList<DomainId> resolvedPropertyIds = {});

    CounterpartyApplicabilityKind kind() const { return kind_; }
    // The property or property group of the property and propertyGroup kinds.
    const std::optional<DomainId>& targetRefId() const { return targetRefId_; }
    const QList<DomainId>& selectedPropertyIds() const { return selectedPropertyIds_; }
    // The listings covered at read time.
    const QList<DomainId>& resolvedPropertyIds() const { return resolvedPropertyIds_; }

    friend bool operator==(const CounterpartyApplicability&,
                           const CounterpartyApplicability&) = default;

private:
    CounterpartyApplicabilityKind kind_;
    std::optional<DomainId> targetRefId_;
    QList<DomainId> selectedPropertyIds_;
    QList<DomainId> resolvedPropertyIds_;
};

struct CounterpartyAlias {
    const DomainId id;
    // As typed.
    const QString displayValue;
    // Used for matching.
    const QString normalizedValue;
    const int normalizationVersion;

    friend bool operator==(const CounterpartyAlias&, const CounterpartyAlias&) = default;
};

class CounterpartyRecord {
public:
    CounterpartyRecord(DomainId id, DomainId portfolioId, QString displayName,
                       QString normalizedName, CounterpartyKind kind,
                       CounterpartyApplicability applicability, QList<CounterpartyAlias> aliases,
                       QList<DomainId> eligibleCategoryIds, std::int64_t version,
                       QString provenance, Instant createdAt, Instant updatedAt,
                       std::optional<Instant> archivedAt);

    const DomainId& id() const { return id_; }
    const DomainId& portfolioId() const { return portfolioId_; }
    const QString& displayName() const { return displayName_; }
    const QString& normalizedName() const { return normalizedName_; }
    CounterpartyKind kind() const { return kind_; }
    const CounterpartyApplicability& applicability() const { return applicability_; }
    // In the given order.
    const QList<CounterpartyAlias>& aliases() const { return aliases_; }
    // Sorted and distinct.
    const QList<DomainId>& eligibleCategoryIds() const { return eligibleCategoryIds_; }
    std::int64_t version() const { return version_; }
    // "user" or "migration".
    const QString& provenance() const { return provenance_; }
    const Instant& createdAt() const { return createdAt_; }
    const Instant& updatedAt() const { return updatedAt_; }
    const std::optional<Instant>& archivedAt() const { return archivedAt_; }

    friend bool operator==(const CounterpartyRecord&, const CounterpartyRecord&) = default;

private:
    DomainId id_;
    DomainId portfolioId_;
    QString displayName_;
    QString normalizedName_;
    CounterpartyKind kind_;
    CounterpartyApplicability applicability_;
    QList<CounterpartyAlias> aliases_;
    QList<DomainId> eligibleCategoryIds_;
    std::int64_t version_;
    QString provenance_;
    Instant createdAt_;
    Instant updatedAt_;
    std::optional<Instant> archivedAt_;
};

class CounterpartySaveRequest {
public:
    CounterpartySaveRequest(DomainId portfolioId, std::optional<DomainId> id,
                            std::int64_t expectedVersion, CounterpartyKind kind,
                            QString displayName, QList<QString> aliases,
                            QList<DomainId> eligibleCategoryIds,
                            CounterpartyApplicability applicability);

    const DomainId& portfolioId() const { return portfolioId_; }
    // None for a new contact.
    const std::optional<DomainId>& id() const { return id_; }
    std::int64_t expectedVersion() const { return expectedVersion_; }
    CounterpartyKind kind() const { return kind_; }
    const QString& displayName() const { return displayName_; }
    const QList<QString>& aliases() const { return aliases_; }
    const QList<DomainId>& eligibleCategoryIds() const { return eligibleCategoryIds_; }
    const CounterpartyApplicability& applicability() const { return applicability_; }

    friend bool operator==(const CounterpartySaveRequest&,
                           const CounterpartySaveRequest&) = default;

private:
    DomainId portfolioId_;
    std::optional<DomainId> id_;
    std::int64_t expectedVersion_;
    CounterpartyKind kind_;
    QString displayName_;
    QList<QString> aliases_;
    QList<DomainId> eligibleCategoryIds_;
    CounterpartyApplicability applicability_;
};

// What an owner record says about its contact.
struct CounterpartyReferenceDraft {
    const DomainId portfolioId;
    const CounterpartyOwnerKind ownerKind;
    const DomainId ownerId;
    // Present exactly when the decision is directory.
    const std::optional<DomainId> counterpartyId;
    const CounterpartyKind kind;
    const QString committedDisplayName;
    // The name read from a document and the owner's correction of it.
    const std::optional<QString> originalCandidate;
    const std::optional<QString> correctedCandidate;
    const CounterpartyDecision decision;
    const CounterpartyReferenceMatchBasis matchBasis;

    friend bool operator==(const CounterpartyReferenceDraft&,
                           const CounterpartyReferenceDraft&) = default;
};

// One entry of an owner's append-only reference history; the newest createdAt is current,
// ties broken by the larger id.
struct CounterpartyReferenceRecord {
    const DomainId id;
    const CounterpartyReferenceDraft draft;
    const Instant createdAt;
    const Instant updatedAt;

    friend bool operator==(const CounterpartyReferenceRecord&,
                           const CounterpartyReferenceRecord&) = default;
};

// The current entry of one owner's history: the newest createdAt, ties broken by the larger id;
// nullopt for an empty history.
std::optional<CounterpartyReferenceRecord> currentCounterpartyReference(
    const QList<CounterpartyReferenceRecord>& history);

struct CounterpartyRelatedRecord {
    const DomainId id;
    const CounterpartyRelatedKind kind;
    const QString title;
    const QString date;
    const QString property;
    const bool archived;

    friend bool operator==(const CounterpartyRelatedRecord&,
                           const CounterpartyRelatedRecord&) = default;
};

// What deleting a contact would touch.
struct CounterpartyImpact {
    const int referenceCount;
    // At most one per kind and id, newest date first.
    const QList<CounterpartyRelatedRecord> relatedRecords;
    // References not shown as related records, within 0 and the reference count.
    const int hiddenReferenceCount;

    // The hidden count is the reference count minus the related rows read, kept within 0 and
    // the reference count.
    static CounterpartyImpact create(int referenceCount,
                                     QList<CounterpartyRelatedRecord> relatedRecords,
                                     int relatedRowsRead);

    friend bool operator==(const CounterpartyImpact&, const CounterpartyImpact&) = default;
};

// The answer to matching a typed name; counterparty and basis are present when matched.
struct CounterpartyMatch {
    const CounterpartyMatchState state;
    const std::optional<CounterpartyRecord> counterparty = std::nullopt;
    const std::optional<CounterpartyMatchBasis> basis = std::nullopt;

    // A match on the given normalized name: canonicalExact when it is the contact's own
    // normalized name, else approvedAliasExact.
    static CounterpartyMatch matched(CounterpartyRecord counterparty,
                                     const QString& normalizedName);
    // Any other state, without contact or basis; throws ArgumentError ("state") for matched.
    static CounterpartyMatch withoutMatch(CounterpartyMatchState state);

    friend bool operator==(const CounterpartyMatch&, const CounterpartyMatch&) = default;
};

}  // namespace corvel::domain
