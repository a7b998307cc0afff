#pragma once

#include "corvel_base/text/enum_text.h"

#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"

#include <QString>
#include <QStringView>

#include <expected>
#include <optional>
#include <utility>

namespace corvel::domain {

// Stored by value name.
enum class TaxReadinessState { notStarted, inProgress, readyForReview, reviewed };
enum class TaxChecklistState { expected, received, missing, notApplicable };
enum class TaxAllocationReviewState { pending, reviewed, needsCorrection };

QString taxReadinessStateName(TaxReadinessState state);
std::optional<TaxReadinessState> taxReadinessStateFromName(QStringView name);
QString taxChecklistStateName(TaxChecklistState state);
std::optional<TaxChecklistState> taxChecklistStateFromName(QStringView name);
QString taxAllocationReviewStateName(TaxAllocationReviewState state);
std::optional<TaxAllocationReviewState> taxAllocationReviewStateFromName(QStringView name);

// Wire texts "portfolio", "property_group", "property".
enum class TaxOrganizationScopeKind { portfolio, propertyGroup, property };

QString taxOrganizationScopeKindWireName(TaxOrganizationScopeKind kind);
namespace tax_organization_scope_kind {
// The value whose wire text equals the text exactly, else nullopt.
std::optional<TaxOrganizationScopeKind> fromWireName(QStringView text);
}  // namespace tax_organization_scope_kind

// The scope of a tax organisation view: the portfolio, or one property group or property.
class TaxOrganizationScope {
public:
    static TaxOrganizationScope portfolio();
    static TaxOrganizationScope propertyGroup(DomainId groupId);
    static TaxOrganizationScope property(DomainId propertyId);
    // Argument error ("targetId") when the target does not fit the kind: the portfolio has
    // none, the other kinds need one.
    static std::expected<TaxOrganizationScope, DomainError> create(
        TaxOrganizationScopeKind kind, std::optional<DomainId> targetId);

    TaxOrganizationScopeKind kind() const { return kind_; }
    const std::optional<DomainId>& targetId() const { return targetId_; }
    // The kind's wire text, ":" and the target id text, or "all" without a target.
    QString stableKey() const;

    friend bool operator==(const TaxOrganizationScope&, const TaxOrganizationScope&) = default;

private:
    TaxOrganizationScope(TaxOrganizationScopeKind kind, std::optional<DomainId> targetId)
        : kind_(kind), targetId_(std::move(targetId)) {}

    TaxOrganizationScopeKind kind_;
    std::optional<DomainId> targetId_;
};

// When a tax document is expected and due; each date may be absent.
class TaxExpectedPeriod {
public:
    // Argument error ("expectedEndExclusive") when start and end are both present and the end
    // is not after the start.
    static std::expected<TaxExpectedPeriod, DomainError> create(
        std::optional<LocalDate> expectedStart, std::optional<LocalDate> expectedEndExclusive,
        std::optional<LocalDate> dueDate);

    const std::optional<LocalDate>& expectedStart() const { return expectedStart_; }
    const std::optional<LocalDate>& expectedEndExclusive() const { return expectedEndExclusive_; }
    const std::optional<LocalDate>& dueDate() const { return dueDate_; }

    friend bool operator==(const TaxExpectedPeriod&, const TaxExpectedPeriod&) = default;

private:
    TaxExpectedPeriod(std::optional<LocalDate> expectedStart,
                      std::optional<LocalDate> expectedEndExclusive,
                      std::optional<LocalDate> dueDate)
        : expectedStart_(std::move(expectedStart)),
          expectedEndExclusive_(std::move(expectedEndExclusive)),
          dueDate_(std::move(dueDate)) {}

    std::optional<LocalDate> expectedStart_;
    std::optional<LocalDate> expectedEndExclusive_;
    std::optional<LocalDate> dueDate_;
};

// One per portfolio and tax year.
class TaxYearRecord {
public:
    struct Fields {
        DomainId id;
        DomainId portfolioId;
        int taxYear = 0;
        std::optional<QString> notes{};
        TaxReadinessState readinessState = TaxReadinessState::notStarted;
        Instant createdAt;
        Instant updatedAt;
        std::optional<Instant> archivedAt{};
    };
    explicit TaxYearRecord(Fields fields) : fields_(std::move(fields)) {}
    const Fields& fields() const { return fields_; }

private:
    Fields fields_;
};

class TaxChecklistItemRecord {
public:
    struct Fields {
        DomainId id;
        DomainId taxYearRecordId;
        // Unique within the year.
        QString stableItemId{};
        QString displayLabel{};
        std::optional<QString> expectedDocumentKindId{};
        TaxChecklistState state = TaxChecklistState::expected;
        std::optional<DomainId> linkedAttachmentId{};
        Instant createdAt;
        Instant updatedAt;
        std::optional<Instant> archivedAt{};
    };
    explicit TaxChecklistItemRecord(Fields fields) : fields_(std::move(fields)) {}
    const Fields& fields() const { return fields_; }

private:
    Fields fields_;
};

// One review per tax year, record kind and record.
class TaxAllocationReviewRecord {
public:
    struct Fields {
        DomainId id;
        DomainId taxYearRecordId;
        // Which kind of record is reviewed.
        QString recordKindId{};
        DomainId recordId;
        TaxAllocationReviewState state = TaxAllocationReviewState::pending;
        std::optional<QString> notes{};
        Instant createdAt;
        Instant updatedAt;
        std::optional<Instant> archivedAt{};
    };
    explicit TaxAllocationReviewRecord(Fields fields) : fields_(std::move(fields)) {}
    const Fields& fields() const { return fields_; }

private:
    Fields fields_;
};

base::EnumTextTable enumTextTable(TaxReadinessState);
base::EnumTextTable enumTextTable(TaxChecklistState);
base::EnumTextTable enumTextTable(TaxAllocationReviewState);
base::EnumTextTable enumTextTable(TaxOrganizationScopeKind);

}  // namespace corvel::domain
