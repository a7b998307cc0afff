#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/mortgage/mortgage_category_amount.h"
#include "corvel_domain/mortgage/mortgage_enums.h"
#include "corvel_domain/mortgage/mortgage_record_input.h"
#include "corvel_domain/properties/property_cost_category_override.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace corvel::domain {

// A saved mortgage record as the repository answers it.
struct MortgageRecord {
    DomainId id;
    DomainId portfolioId;
    int revision;
    MortgageRecordState state;
    MortgageRecordInput input;
    Instant createdAt;
    Instant updatedAt;
    bool sourceAvailable = true;
    std::optional<QString> currentProviderName = {};
};

// A loan, tax account or insurance policy that mortgage costs belong to.
struct MortgageObligationRecord {
    DomainId id;
    DomainId portfolioId;
    std::optional<DomainId> propertyId;
    std::optional<DomainId> buildingGroupId;
    QString currencyCode;
    MortgageObligationKind kind;
    QString displayName;
    int version;
    Instant createdAt;
    Instant updatedAt;
    std::optional<Instant> archivedAt;
    std::optional<LocalDate> coverageStart;
    std::optional<LocalDate> coverageEnd;
    bool coverageReviewed;

    record_json::Read<MortgageTarget> target() const {
        return MortgageTarget::fromIds(buildingGroupId, propertyId);
    }
    // The listing, or the state error "mortgage_property_projection_required" for a building.
    record_json::Read<DomainId> singlePropertyId() const {
        if (!propertyId) {
            return std::unexpected(
                DomainError::format(QStringLiteral("mortgage_property_projection_required")));
        }
        return *propertyId;
    }
};

struct MortgageConfirmationRecord {
    DomainId id;
    DomainId recordId;
    int sourceRevision;
    MortgageCategoryAmount amount;
    Instant confirmedAt;
    bool isCurrent;
    QList<DomainId> supersedes;
};

// A saved record that duplicates an input, and whether the input must use it instead.
struct MortgageDuplicateMatch {
    MortgageRecord record;
    QString reason;
    bool mustUseExisting = false;
};

// Without a version: no loan exists yet for the statement, so the save creates it. With one:
// exactly one such loan exists and is expected at that version.
struct MortgageAutomaticLoanMatch {
    std::optional<int> version = {};

    static MortgageAutomaticLoanMatch existing(int version) { return {version}; }
    friend bool operator==(const MortgageAutomaticLoanMatch&,
                           const MortgageAutomaticLoanMatch&) = default;
};

struct SaveMortgageRecordCommand {
    DomainId portfolioId;
    DomainId requestId;
    Instant occurredAt;
    MortgageRecordInput input;
    std::optional<DomainId> id;
    std::optional<DomainId> proposedId = {};
    std::optional<int> expectedRevision;
    std::optional<MortgageAutomaticLoanMatch> automaticLoanMatch = {};
    bool requireMonthlyDuplicateReview = false;
    std::optional<QString> reviewedDuplicateFingerprint = {};
    QSet<DomainId> newAnnualPolicyIds = {};
    QSet<DomainId> sharedAnnualSourceRecordIds = {};
    QMap<PropertyCostCategory, PropertyCostCategoryOverride> costDefaultChanges = {};

    // A copy that asks the repository to re-check the duplicates the owner reviewed.
    SaveMortgageRecordCommand withMonthlyDuplicateReview(QString fingerprint) const {
        SaveMortgageRecordCommand copy = *this;
        copy.requireMonthlyDuplicateReview = true;
        copy.reviewedDuplicateFingerprint = std::move(fingerprint);
        return copy;
    }
};

struct SaveMortgageObligationCommand {
    DomainId portfolioId;
    DomainId requestId;
    std::optional<DomainId> propertyId;
    std::optional<DomainId> buildingGroupId;
    Instant occurredAt;
    QString currencyCode;
    QString displayName;
    MortgageObligationKind kind;
    std::optional<DomainId> id = {};
    std::optional<int> expectedVersion = {};
    bool archived = false;
    std::optional<LocalDate> coverageStart = {};
    std::optional<LocalDate> coverageEnd = {};
    bool coverageReviewed = false;
};

struct ConfirmMortgageRecordCommand {
    DomainId portfolioId;
    DomainId requestId;
    DomainId recordId;
    Instant occurredAt;
    int expectedRevision;
    QList<QString> categoryKeys;
    QMap<QString, QList<DomainId>> supersedes;
};

struct ChangeMortgageRecordStateCommand {
    DomainId portfolioId;
    DomainId requestId;
    DomainId recordId;
    Instant occurredAt;
    int expectedRevision;
    MortgageRecordState state;
};

}  // namespace corvel::domain
