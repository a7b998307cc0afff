#pragma once

#include "corvel_base/text/enum_text.h"

#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/local_date.h"

#include "corvel_base/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <optional>

namespace corvel::domain {

enum class ReimbursementSourceKind { expense, monthlyMortgage, annualCost };
enum class ReimbursementCostType {
    expense,
    utility,
    mortgageInterest,
    escrow,
    principal,
    propertyTax,
    homeownersInsurance,
    mortgageInsurance,
    otherYearlyCost
};

std::optional<ReimbursementSourceKind> reimbursementSourceKindFromName(QStringView name);
std::optional<ReimbursementCostType> reimbursementCostTypeFromName(QStringView name);

// The checked sum of every reimbursement amount: exact, and refused with "Reimbursement amount
// exceeds supported range" outside the signed 64-bit range.
std::expected<std::int64_t, DomainError> reimbursementSum(const QList<std::int64_t>& amounts);

// Identifies one reimbursable share of a cost; its value text joins stored claims to freshly
// built sources.
class ReimbursementSourceKey {
public:
    // A component that is not wholly [a-z][a-z0-9_]{0,63}: "Invalid reimbursement component".
    static std::expected<ReimbursementSourceKey, DomainError> create(DomainId portfolioId,
                                                                     DomainId sourceId,
                                                                     DomainId propertyId,
                                                                     ReimbursementSourceKind kind,
                                                                     QString component);
    static std::expected<ReimbursementSourceKey, DomainError> fromJson(
        const base::JsonObject& object);

    const DomainId& portfolioId() const { return portfolioId_; }
    const DomainId& sourceId() const { return sourceId_; }
    const DomainId& propertyId() const { return propertyId_; }
    ReimbursementSourceKind kind() const { return kind_; }
    const QString& component() const { return component_; }
    // portfolio id / kind name / source id / property id / component.
    QString value() const;

    base::JsonObject toJson() const;

    friend bool operator==(const ReimbursementSourceKey&, const ReimbursementSourceKey&) = default;

private:
    ReimbursementSourceKey(DomainId portfolioId, DomainId sourceId, DomainId propertyId,
                           ReimbursementSourceKind kind, QString component);

    DomainId portfolioId_;
    DomainId sourceId_;
    DomainId propertyId_;
    ReimbursementSourceKind kind_;
    QString component_;
};

// One explained step from a base amount to a result, shown next to a source.
struct ReimbursementCalculation {
    const QString label;
    const QString currency;
    const std::int64_t baseMinor;
    const std::int64_t resultMinor;
    const QStringList explanation;
};

// Inputs of a reimbursement source, in declaration order.
struct ReimbursementSourceFields {
    ReimbursementSourceKey key;
    QString fingerprint;
    QString title;
    QString propertyLabel;
    QStringList equivalentFingerprints = {};
    LocalDate date;
    QString currency;
    std::optional<std::int64_t> totalMinor = std::nullopt;
    std::optional<std::int64_t> eligibleMinor = std::nullopt;
    std::optional<std::int64_t> paidLimitMinor = std::nullopt;
    bool sharedFundingRequired = false;
    std::optional<QString> detailsReason = std::nullopt;
    QList<ReimbursementCalculation> calculations = {};
    bool included = false;
    bool active = false;
    bool supportingOnly = false;
    ReimbursementCostType costType = ReimbursementCostType::expense;
};

// One cost that may be reimbursed, as one listing sees it.
class ReimbursementSource {
public:
    static std::expected<ReimbursementSource, DomainError> create(ReimbursementSourceFields fields);

    const ReimbursementSourceKey& key() const { return f_.key; }
    const QString& fingerprint() const { return f_.fingerprint; }
    const QString& title() const { return f_.title; }
    const QString& propertyLabel() const { return f_.propertyLabel; }
    // Insertion order, without repeats.
    const QStringList& equivalentFingerprints() const { return f_.equivalentFingerprints; }
    const LocalDate& date() const { return f_.date; }
    const QString& currency() const { return f_.currency; }
    const std::optional<std::int64_t>& totalMinor() const { return f_.totalMinor; }
    const std::optional<std::int64_t>& eligibleMinor() const { return f_.eligibleMinor; }
    const std::optional<std::int64_t>& paidLimitMinor() const { return f_.paidLimitMinor; }
    bool sharedFundingRequired() const { return f_.sharedFundingRequired; }
    const std::optional<QString>& detailsReason() const { return f_.detailsReason; }
    const QList<ReimbursementCalculation>& calculations() const { return f_.calculations; }
    bool included() const { return f_.included; }
    bool active() const { return f_.active; }
    bool supportingOnly() const { return f_.supportingOnly; }
    ReimbursementCostType costType() const { return f_.costType; }

    bool matchesFingerprint(const QString& fingerprint) const;
    // Absent without an eligible amount; else the paid limit when it is smaller.
    std::optional<std::int64_t> effectiveLimitMinor() const;
    bool canReviewFunding() const;
    bool canSetUp() const;

private:
    explicit ReimbursementSource(ReimbursementSourceFields fields) : f_(std::move(fields)) {}

    ReimbursementSourceFields f_;
};

bool isReimbursementFingerprint(QStringView text);

base::EnumTextTable enumTextTable(ReimbursementSourceKind);
base::EnumTextTable enumTextTable(ReimbursementCostType);

}  // namespace corvel::domain
