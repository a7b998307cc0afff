#pragma once

#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/reimbursements/reimbursement_source.h"

#include "corvel_base/json/json.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <expected>
#include <optional>

namespace corvel::domain {

enum class ReimbursementStatus {
    needsDetails,
    nothingOwed,
    outstanding,
    partlyPaid,
    paid,
    overpaid,
    yearEndCheck
};

// One person who paid (part of) the cost personally.
class ReimbursementFunding {
public:
    // "Invalid reimbursement funding"; a negative historic limit: "Invalid historic limit".
    static std::expected<ReimbursementFunding, DomainError> create(
        DomainId payerId, QString payerLabel, std::int64_t personallyFundedMinor,
        std::int64_t requestedMinor, std::optional<std::int64_t> legacyRequestLimitMinor = {});

    const DomainId& payerId() const { return payerId_; }
    const QString& payerLabel() const { return payerLabel_; }
    std::int64_t personallyFundedMinor() const { return personallyFundedMinor_; }
    std::int64_t requestedMinor() const { return requestedMinor_; }
    const std::optional<std::int64_t>& legacyRequestLimitMinor() const {
        return legacyRequestLimitMinor_;
    }

    friend bool operator==(const ReimbursementFunding&, const ReimbursementFunding&) = default;

private:
    ReimbursementFunding(DomainId payerId, QString payerLabel, std::int64_t personallyFundedMinor,
                         std::int64_t requestedMinor,
                         std::optional<std::int64_t> legacyRequestLimitMinor);

    DomainId payerId_;
    QString payerLabel_;
    std::int64_t personallyFundedMinor_;
    std::int64_t requestedMinor_;
    std::optional<std::int64_t> legacyRequestLimitMinor_;
};

// A reimbursement paid, money returned by the payer, or the reversal of either.
class ReimbursementPayment {
public:
    // "Invalid reimbursement payment"; a bad request snapshot: "Invalid payment request
    // snapshot".
    static std::expected<ReimbursementPayment, DomainError> create(
        DomainId id, DomainId operationId, DomainId payerId, std::optional<DomainId> reversesId,
        std::int64_t amountMinor, LocalDate date, Instant recordedAt, std::optional<QString> note,
        bool isReturn = false, std::optional<std::int64_t> requestedAtPaymentMinor = {});

    const DomainId& id() const { return id_; }
    const DomainId& operationId() const { return operationId_; }
    const DomainId& payerId() const { return payerId_; }
    const std::optional<DomainId>& reversesId() const { return reversesId_; }
    std::int64_t amountMinor() const { return amountMinor_; }
    const LocalDate& date() const { return date_; }
    const Instant& recordedAt() const { return recordedAt_; }
    const std::optional<QString>& note() const { return note_; }
    bool isReturn() const { return isReturn_; }
    const std::optional<std::int64_t>& requestedAtPaymentMinor() const {
        return requestedAtPaymentMinor_;
    }
    // + for a payment and for the reversal of a return, - for a return and for the reversal
    // of a payment.
    std::int64_t signedAmountMinor() const;

    friend bool operator==(const ReimbursementPayment&, const ReimbursementPayment&) = default;

private:
    ReimbursementPayment(DomainId id, DomainId operationId, DomainId payerId,
                         std::optional<DomainId> reversesId, std::int64_t amountMinor,
                         LocalDate date, Instant recordedAt, std::optional<QString> note,
                         bool isReturn, std::optional<std::int64_t> requestedAtPaymentMinor);

    DomainId id_;
    DomainId operationId_;
    DomainId payerId_;
    std::optional<DomainId> reversesId_;
    std::int64_t amountMinor_;
    LocalDate date_;
    Instant recordedAt_;
    std::optional<QString> note_;
    bool isReturn_;
    std::optional<std::int64_t> requestedAtPaymentMinor_;
};

// A later change of what is eligible and requested.
class ReimbursementCorrection {
public:
    // Any broken rule: "Invalid reimbursement correction".
    static std::expected<ReimbursementCorrection, DomainError> create(
        DomainId id, QString sourceFingerprint, QString note, std::int64_t eligibleMinor,
        std::int64_t requestedMinor, LocalDate date, Instant recordedAt);

    const DomainId& id() const { return id_; }
    const QString& sourceFingerprint() const { return sourceFingerprint_; }
    const QString& note() const { return note_; }
    std::int64_t eligibleMinor() const { return eligibleMinor_; }
    std::int64_t requestedMinor() const { return requestedMinor_; }
    const LocalDate& date() const { return date_; }
    const Instant& recordedAt() const { return recordedAt_; }

    friend bool operator==(const ReimbursementCorrection&,
                           const ReimbursementCorrection&) = default;

private:
    ReimbursementCorrection(DomainId id, QString sourceFingerprint, QString note,
                            std::int64_t eligibleMinor, std::int64_t requestedMinor, LocalDate date,
                            Instant recordedAt);

    DomainId id_;
    QString sourceFingerprint_;
    QString note_;
    std::int64_t eligibleMinor_;
    std::int64_t requestedMinor_;
    LocalDate date_;
    Instant recordedAt_;
};

struct ReimbursementClaimFields {
    DomainId id;
    ReimbursementSourceKey key;
    std::int64_t version;
    QString sourceFingerprint;
    QString currency;
    std::int64_t reviewedEligibleMinor;
    Instant reviewedAt;
    LocalDate sourceDate;
    QString sourceTitle;
    QString propertyLabel;
    ReimbursementCostType costType;
    QList<ReimbursementFunding> funding;
    QList<ReimbursementPayment> payments = {};
    QList<ReimbursementCorrection> corrections = {};
    std::optional<QString> reviewNote = std::nullopt;
    bool sharedFundingReviewed = false;
    bool amountsOnly = false;
};

// The whole history of one claim; every version re-checks every invariant, so an existing
// claim is always consistent.
class ReimbursementClaim {
public:
    static std::expected<ReimbursementClaim, DomainError> create(ReimbursementClaimFields fields);
    static std::expected<ReimbursementClaim, DomainError> fromJson(const base::JsonObject& object);

    const DomainId& id() const { return f_.id; }
    const ReimbursementSourceKey& key() const { return f_.key; }
    std::int64_t version() const { return f_.version; }
    const QString& sourceFingerprint() const { return f_.sourceFingerprint; }
    const QString& currency() const { return f_.currency; }
    std::int64_t reviewedEligibleMinor() const { return f_.reviewedEligibleMinor; }
    const Instant& reviewedAt() const { return f_.reviewedAt; }
    const LocalDate& sourceDate() const { return f_.sourceDate; }
    const QString& sourceTitle() const { return f_.sourceTitle; }
    const QString& propertyLabel() const { return f_.propertyLabel; }
    ReimbursementCostType costType() const { return f_.costType; }
    const QList<ReimbursementFunding>& funding() const { return f_.funding; }
    const QList<ReimbursementPayment>& payments() const { return f_.payments; }
    const QList<ReimbursementCorrection>& corrections() const { return f_.corrections; }
    const std::optional<QString>& reviewNote() const { return f_.reviewNote; }
    bool sharedFundingReviewed() const { return f_.sharedFundingReviewed; }
    bool amountsOnly() const { return f_.amountsOnly; }

    // The sums are checked at construction, so reading them never overflows.
    std::int64_t baseRequestedMinor() const;
    std::int64_t requestedMinor() const;
    std::int64_t paidMinor() const;
    std::int64_t outstandingMinor() const;
    std::int64_t returnDueMinor() const;
    std::int64_t fundedMinor() const;
    QList<ReimbursementPayment> activePayments() const;
    std::int64_t paidTo(const DomainId& payerId) const;

    std::expected<ReimbursementClaim, DomainError> append(
        const QList<ReimbursementPayment>& payments) const;
    std::expected<ReimbursementClaim, DomainError> corrected(
        const ReimbursementCorrection& correction) const;

    static std::optional<std::int64_t> correctionLimit(const ReimbursementSource& source);
    bool matches(const ReimbursementSource& source) const;
    ReimbursementStatus statusFor(const std::optional<ReimbursementSource>& source) const;

    base::JsonObject toJson() const;

    friend bool operator==(const ReimbursementClaim& a, const ReimbursementClaim& b) {
        return a.toJson() == b.toJson();
    }

private:
    explicit ReimbursementClaim(ReimbursementClaimFields fields) : f_(std::move(fields)) {}

    ReimbursementClaimFields f_;
};

}  // namespace corvel::domain
