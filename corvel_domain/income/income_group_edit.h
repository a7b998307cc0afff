#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/income/income_enums.h"
#include "corvel_domain/income/income_group_detail_record.h"
#include "corvel_domain/income/income_payout_breakdown.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::domain {

struct IncomeGroupMetadataEdit {
    const std::optional<ManualIncomeSourceSubtype> sourceKind;
    const std::optional<QString> sourceLabel;
    const std::optional<QString> externalReference;
    const std::optional<QString> notes;
    // The listing platform of the chosen source.
    const std::optional<DomainId> platformId;

    friend bool operator==(const IncomeGroupMetadataEdit&,
                           const IncomeGroupMetadataEdit&) = default;
};

struct IncomeAdditionalComponentEdit {
    const IncomeComponentKind componentKind;
    // "platform_fee", "pass_through_liability", "owner_contribution" or the group's income
    // treatment.
    const QString treatment;
    const std::int64_t amountMinor;
    const LocalDate transactionDate;

    friend bool operator==(const IncomeAdditionalComponentEdit&,
                           const IncomeAdditionalComponentEdit&) = default;
};

struct IncomeTransactionEditInput {
    const DomainId transactionId;
    // The version the user saw.
    const std::int64_t version;
    const DomainId propertyId;
    const LocalDate transactionDate;
    const std::int64_t amount;
    const QString treatment;
    const bool replacePayoutBreakdown;
    const std::optional<IncomePayoutBreakdown> payoutBreakdown;

    friend bool operator==(const IncomeTransactionEditInput&,
                           const IncomeTransactionEditInput&) = default;
};

struct IncomeStayEditInput {
    const DomainId stayId;
    // The stay's authorityRevision the user saw.
    const std::int64_t version;
    const DomainId propertyId;
    const LocalDate checkIn;
    const LocalDate checkOut;
    const StayLifecycleKind lifecycle;

    friend bool operator==(const IncomeStayEditInput&, const IncomeStayEditInput&) = default;
};

struct PreviewIncomeGroupEditCommand {
    const std::optional<IncomeGroupMetadataEdit> metadataEdit;
    const QList<IncomeAdditionalComponentEdit> additionalComponents;
    const bool stayReviewOnly;
    const bool acceptOverlappingStays;
    const DomainId portfolioId;
    const DomainId groupId;
    const std::int64_t expectedRevision;
    const QList<IncomeTransactionEditInput> transactionEdits;
    const std::optional<IncomeStayEditInput> stayEdit;
    const IncomeEditNightlyResolution nightlyResolution;
};

// What an edit touches. Both placement flags are set together when the stay's dates, listing
// or lifecycle change or a transaction moves to another listing.
class IncomeGroupEditImpact {
public:
    IncomeGroupEditImpact(LocalDate firstDateBefore, LocalDate lastDateBefore,
                          LocalDate firstDateAfter, LocalDate lastDateAfter, bool placementChanged,
                          bool nightlyResolutionRequired, const QList<QString>& relations);

    const LocalDate& firstDateBefore() const { return firstDateBefore_; }
    const LocalDate& lastDateBefore() const { return lastDateBefore_; }
    const LocalDate& firstDateAfter() const { return firstDateAfter_; }
    const LocalDate& lastDateAfter() const { return lastDateAfter_; }
    bool stayPlacementChanged() const { return placementChanged_; }
    bool derivedResultsAffected() const { return placementChanged_; }
    // The stay's nightly breakdown is complete and its dates, listing or an accommodation
    // amount change.
    bool nightlyResolutionRequired() const { return nightlyResolutionRequired_; }
    // Sorted and distinct.
    const QList<QString>& relations() const { return relations_; }

    friend bool operator==(const IncomeGroupEditImpact&, const IncomeGroupEditImpact&) = default;

private:
    LocalDate firstDateBefore_;
    LocalDate lastDateBefore_;
    LocalDate firstDateAfter_;
    LocalDate lastDateAfter_;
    bool placementChanged_;
    bool nightlyResolutionRequired_;
    QList<QString> relations_;
};

class IncomeGroupEditPreview {
public:
    // Keeps the blocking codes distinct and computes the fingerprint over the request, the
    // group's source revision and the sorted blocking codes.
    static IncomeGroupEditPreview create(const PreviewIncomeGroupEditCommand& request,
                                         QList<IncomeStayEditInput> otherAffectedStays,
                                         IncomeGroupDetailRecord current,
                                         IncomeGroupEditImpact impact, QString sourceRevision,
                                         const QList<QString>& blockingCodes);

    // The lower-case hex SHA-256 that a commit must match; the repository rebuilds it from the
    // same request to detect a stale preview.
    static QString fingerprintOf(const PreviewIncomeGroupEditCommand& request,
                                 const QString& sourceRevision,
                                 const QList<QString>& blockingCodes);

    const std::optional<IncomeGroupMetadataEdit>& metadataEdit() const { return metadataEdit_; }
    const QList<IncomeAdditionalComponentEdit>& additionalComponents() const {
        return additionalComponents_;
    }
    bool stayReviewOnly() const { return stayReviewOnly_; }
    bool acceptOverlappingStays() const { return acceptOverlappingStays_; }
    const QList<IncomeStayEditInput>& otherAffectedStays() const { return otherAffectedStays_; }
    const IncomeGroupDetailRecord& current() const { return current_; }
    const QList<IncomeTransactionEditInput>& transactionEdits() const {
        return transactionEdits_;
    }
    const std::optional<IncomeStayEditInput>& stayEdit() const { return stayEdit_; }
    IncomeEditNightlyResolution nightlyResolution() const { return nightlyResolution_; }
    const IncomeGroupEditImpact& impact() const { return impact_; }
    const QString& sourceRevision() const { return sourceRevision_; }
    const QList<QString>& blockingCodes() const { return blockingCodes_; }
    const QString& fingerprint() const { return fingerprint_; }

    friend bool operator==(const IncomeGroupEditPreview&, const IncomeGroupEditPreview&) = default;

private:
    IncomeGroupEditPreview(const PreviewIncomeGroupEditCommand& request,
                           QList<IncomeStayEditInput> otherAffectedStays,
                           IncomeGroupDetailRecord current, IncomeGroupEditImpact impact,
                           QString sourceRevision, QList<QString> blockingCodes,
                           QString fingerprint);

    std::optional<IncomeGroupMetadataEdit> metadataEdit_;
    QList<IncomeAdditionalComponentEdit> additionalComponents_;
    bool stayReviewOnly_;
    bool acceptOverlappingStays_;
    QList<IncomeStayEditInput> otherAffectedStays_;
    IncomeGroupDetailRecord current_;
    QList<IncomeTransactionEditInput> transactionEdits_;
    std::optional<IncomeStayEditInput> stayEdit_;
    IncomeEditNightlyResolution nightlyResolution_;
    IncomeGroupEditImpact impact_;
    QString sourceRevision_;
    QList<QString> blockingCodes_;
    QString fingerprint_;
};

struct CommitIncomeGroupEditCommand {
    const IncomeGroupEditPreview preview;
    // The repository records its receipt under this id; a repeat answers the stored result.
    const DomainId operationId;
    const DomainId auditCorrelationId;
    const Instant occurredAt;
};

struct PreviewIncomeGroupLifecycleCommand {
    const DomainId portfolioId;
    const DomainId groupId;
    const std::int64_t expectedRevision;
    const IncomeGroupLifecycleOperation operation;
};

class IncomeGroupLifecyclePreview {
public:
    // Adds the "audit_event" impact and, when there are nightly values, the "stay_nightly"
    // impact to the group's own, sorts them, keeps the blocking codes distinct and computes
    // the fingerprint.
    static IncomeGroupLifecyclePreview create(IncomeGroupDetailRecord current,
                                              IncomeGroupLifecycleOperation operation,
                                              QString sourceRevision,
                                              const QList<QString>& blockingCodes);

    const IncomeGroupDetailRecord& current() const { return current_; }
    IncomeGroupLifecycleOperation operation() const { return operation_; }
    const QString& sourceRevision() const { return sourceRevision_; }
    const QList<IncomeLinkedImpact>& linkedImpacts() const { return linkedImpacts_; }
    const QList<QString>& blockingCodes() const { return blockingCodes_; }
    const QString& fingerprint() const { return fingerprint_; }

    friend bool operator==(const IncomeGroupLifecyclePreview&,
                           const IncomeGroupLifecyclePreview&) = default;

private:
    IncomeGroupLifecyclePreview(IncomeGroupDetailRecord current,
                                IncomeGroupLifecycleOperation operation, QString sourceRevision,
                                QList<IncomeLinkedImpact> linkedImpacts,
                                QList<QString> blockingCodes, QString fingerprint);

    IncomeGroupDetailRecord current_;
    IncomeGroupLifecycleOperation operation_;
    QString sourceRevision_;
    QList<IncomeLinkedImpact> linkedImpacts_;
    QList<QString> blockingCodes_;
    QString fingerprint_;
};

struct CommitIncomeGroupLifecycleCommand {
    const IncomeGroupLifecyclePreview preview;
    const DomainId operationId;
    const DomainId auditCorrelationId;
    const Instant occurredAt;
};

}  // namespace corvel::domain
