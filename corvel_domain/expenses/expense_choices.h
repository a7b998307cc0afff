#pragma once

#include "corvel_domain/audit/safe_audit_metadata.h"
#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/expenses/expense_record.h"
#include "corvel_domain/expenses/record_text_rules.h"

#include <QString>

#include <cstdint>
#include <expected>
#include <optional>

namespace corvel::domain {

// Per-expense choices kept as "settingsUpdated" audit events rather than columns. Each decode
// accepts exactly the map its metadata writes and never guesses.

// The lower-case SHA-256 hex of the compact JSON array of the fields whose change voids a
// full-cost confirmation (target ids sorted, so their order does not matter).
QString expenseFullCostFingerprint(const ExpenseRecord& expense);

// Audit entity type "expense_full_rental_cost".
class ExpenseFullCost {
public:
    // Throws ArgumentError ("sourceRevision" / "newFingerprint") when the revision is below 1
    // or the fingerprint is not 64 lower-case hex digits.
    ExpenseFullCost(std::int64_t sourceRevision, QString newFingerprint, bool entirelyRental);

    static ExpenseFullCost fromRecord(const ExpenseRecord& expense, bool entirelyRental = true);
    // "Invalid full expense amount confirmation" for anything but the exact written map.
    static std::expected<ExpenseFullCost, DomainError> decode(const MetadataEntries& metadata);

    std::int64_t sourceRevision() const { return sourceRevision_; }
    const QString& newFingerprint() const { return newFingerprint_; }
    bool entirelyRental() const { return entirelyRental_; }

    // Still valid for the expense as it is now: same revision and fingerprint, confirmed and
    // not archived.
    bool appliesTo(const ExpenseRecord& expense) const;
    SafeAuditMetadata metadata() const;

    friend bool operator==(const ExpenseFullCost&, const ExpenseFullCost&) = default;

private:
    std::int64_t sourceRevision_;
    QString newFingerprint_;
    bool entirelyRental_;
};

// Audit entity type "expense_payment_details": how much of the bill has been paid so far.
class ExpensePaymentDetails {
public:
    // Any broken rule: "expense_payment_details_invalid".
    static std::expected<ExpensePaymentDetails, DomainError> create(
        std::int64_t revision, std::int64_t sourceRevision, std::int64_t expenseTotalMinor,
        QString currencyCode, std::optional<std::int64_t> paidMinor);
    static std::expected<ExpensePaymentDetails, DomainError> decode(
        const MetadataEntries& metadata);

    std::int64_t revision() const { return revision_; }
    std::int64_t sourceRevision() const { return sourceRevision_; }
    std::int64_t expenseTotalMinor() const { return expenseTotalMinor_; }
    const QString& currencyCode() const { return currencyCode_; }
    const std::optional<std::int64_t>& paidMinor() const { return paidMinor_; }
    // Absent while the paid amount is unknown.
    std::optional<std::int64_t> remainingMinor() const;

    SafeAuditMetadata metadata() const;

    friend bool operator==(const ExpensePaymentDetails&, const ExpensePaymentDetails&) = default;

private:
    ExpensePaymentDetails(std::int64_t revision, std::int64_t sourceRevision,
                          std::int64_t expenseTotalMinor, QString currencyCode,
                          std::optional<std::int64_t> paidMinor);

    std::int64_t revision_;
    std::int64_t sourceRevision_;
    std::int64_t expenseTotalMinor_;
    QString currencyCode_;
    std::optional<std::int64_t> paidMinor_;
};

// Audit entity type "expense_receipt_group": one receipt split into category expenses.
class ExpenseReceiptGroupCommit {
public:
    // Any broken rule: "Invalid receipt group commit.".
    static std::expected<ExpenseReceiptGroupCommit, DomainError> create(std::int64_t recordCount,
                                                                        QString newFingerprint);
    // Structural failures: "Unsupported receipt group commit.".
    static std::expected<ExpenseReceiptGroupCommit, DomainError> decode(
        const MetadataEntries& metadata);

    std::int64_t recordCount() const { return recordCount_; }
    const QString& newFingerprint() const { return newFingerprint_; }

    SafeAuditMetadata metadata() const;

    friend bool operator==(const ExpenseReceiptGroupCommit&,
                           const ExpenseReceiptGroupCommit&) = default;

private:
    ExpenseReceiptGroupCommit(std::int64_t recordCount, QString newFingerprint)
        : recordCount_(recordCount), newFingerprint_(std::move(newFingerprint)) {}

    std::int64_t recordCount_;
    QString newFingerprint_;
};

// The metadata of a value whose entries always pass the audit policy; a refusal here is a
// programming error.
SafeAuditMetadata safeMetadataOf(const MetadataEntries& entries);

}  // namespace corvel::domain
