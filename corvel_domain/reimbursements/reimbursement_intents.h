#pragma once

#include "corvel_base/text/enum_text.h"

#include "corvel_domain/audit/safe_audit_metadata.h"
#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/expenses/expense_enums.h"
#include "corvel_domain/expenses/record_text_rules.h"

#include <cstdint>
#include <expected>
#include <optional>

namespace corvel::domain {

// Whether a cost should be reimbursed, kept as audit events; each decode accepts exactly the map
// its metadata writes.

// Audit entity type "expense_reimbursement_intent".
class ExpenseReimbursementIntent {
public:
    // Revisions below 1: "expense_reimbursement_invalid".
    static std::expected<ExpenseReimbursementIntent, DomainError> create(
        std::int64_t intentRevision, std::int64_t sourceRevision, bool needsReimbursement);
    static std::expected<ExpenseReimbursementIntent, DomainError> decode(
        const MetadataEntries& metadata);

    std::int64_t intentRevision() const { return intentRevision_; }
    std::int64_t sourceRevision() const { return sourceRevision_; }
    bool needsReimbursement() const { return needsReimbursement_; }
    SafeAuditMetadata metadata() const;

    friend bool operator==(const ExpenseReimbursementIntent&,
                           const ExpenseReimbursementIntent&) = default;

private:
    ExpenseReimbursementIntent(std::int64_t intentRevision, std::int64_t sourceRevision,
                               bool needsReimbursement)
        : intentRevision_(intentRevision),
          sourceRevision_(sourceRevision),
          needsReimbursement_(needsReimbursement) {}

    std::int64_t intentRevision_;
    std::int64_t sourceRevision_;
    bool needsReimbursement_;
};

// Audit entity type "recurring_reimbursement_intent".
class RecurringReimbursementIntent {
public:
    // A revision below 1: "recurring_reimbursement_invalid".
    static std::expected<RecurringReimbursementIntent, DomainError> create(
        std::int64_t sourceRevision, bool needsReimbursement);
    static std::expected<RecurringReimbursementIntent, DomainError> decode(
        const MetadataEntries& metadata);

    std::int64_t sourceRevision() const { return sourceRevision_; }
    bool needsReimbursement() const { return needsReimbursement_; }
    SafeAuditMetadata metadata() const;

    friend bool operator==(const RecurringReimbursementIntent&,
                           const RecurringReimbursementIntent&) = default;

private:
    RecurringReimbursementIntent(std::int64_t sourceRevision, bool needsReimbursement)
        : sourceRevision_(sourceRevision), needsReimbursement_(needsReimbursement) {}

    std::int64_t sourceRevision_;
    bool needsReimbursement_;
};

enum class ExpenseReimbursementDefaultCategory { expenses, utilities };
base::EnumTextTable enumTextTable(ExpenseReimbursementDefaultCategory);

// Audit entity type "expense_reimbursement_default": the default answer for new costs.
class ExpenseReimbursementDefault {
public:
    // "expense_reimbursement_default_invalid" unless the revision is at least 1 and a target,
    // when given, is a property or property group with an id; a utilities default must be
    // limited to a property group, which is the only form its stored schema can hold.
    static std::expected<ExpenseReimbursementDefault, DomainError> create(
        std::int64_t preferenceRevision, bool needsReimbursement,
        ExpenseReimbursementDefaultCategory category,
        std::optional<ExpenseTargetKind> targetKind = std::nullopt,
        std::optional<DomainId> targetId = std::nullopt);
    static std::expected<ExpenseReimbursementDefault, DomainError> decode(
        const MetadataEntries& metadata);

    std::int64_t preferenceRevision() const { return preferenceRevision_; }
    bool needsReimbursement() const { return needsReimbursement_; }
    ExpenseReimbursementDefaultCategory category() const { return category_; }
    const std::optional<ExpenseTargetKind>& targetKind() const { return targetKind_; }
    const std::optional<DomainId>& targetId() const { return targetId_; }
    SafeAuditMetadata metadata() const;

    friend bool operator==(const ExpenseReimbursementDefault&,
                           const ExpenseReimbursementDefault&) = default;

private:
    ExpenseReimbursementDefault(std::int64_t preferenceRevision, bool needsReimbursement,
                                ExpenseReimbursementDefaultCategory category,
                                std::optional<ExpenseTargetKind> targetKind,
                                std::optional<DomainId> targetId)
        : preferenceRevision_(preferenceRevision),
          needsReimbursement_(needsReimbursement),
          category_(category),
          targetKind_(targetKind),
          targetId_(std::move(targetId)) {}

    std::int64_t preferenceRevision_;
    bool needsReimbursement_;
    ExpenseReimbursementDefaultCategory category_;
    std::optional<ExpenseTargetKind> targetKind_;
    std::optional<DomainId> targetId_;
};

}  // namespace corvel::domain
