#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/effective_date_period.h"
#include "corvel_domain/expenses/expense_enums.h"
#include "corvel_domain/expenses/expense_target_snapshot.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/recurring/recurring_enums.h"

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::domain {

// Values crossing the recurring-expense repository boundary. The repository checks them; the
// values only carry them. Lists are held by value, so later changes to a caller's list never
// reach a record.

struct RecurringExpenseOccurrenceRecord {
    const DomainId id;
    const DomainId portfolioId;
    const DomainId templateId;
    const std::int64_t templateVersion;
    const QString templateFingerprint;
    const LocalDate dueDate;
    const QString scheduleSemanticsVersion;
    const QString timezoneId;
    const DomainId categoryId;
    const RecurringAmountMode amountMode;
    // Absent for a variable amount.
    const std::optional<std::int64_t> amountMinor;
    const std::optional<std::int64_t> confirmedAmountMinor;
    const QString currencyCode;
    const ExpenseTreatmentKind treatmentSuggestion;
    const ReceiptExpectation documentationExpectation;
    const RecurringServicePeriodRule servicePeriodRule;
    const std::optional<LocalDate> serviceStartDate;
    const std::optional<LocalDate> serviceEndDate;
    const ExpenseTargetSnapshot target;
    // The target's listings when the occurrence was generated.
    const QList<DomainId> membershipPropertyIds;
    const ExpenseAllocationState allocationState;
    const std::optional<QString> allocationMethod;
    const std::optional<QString> allocationMethodVersion;
    const std::optional<QString> allocationInputsJson;
    const RecurringConfirmationMode confirmationMode;
    const std::optional<QString> vendorLabel;
    const std::optional<QString> notes;
    const RecurringOccurrenceStatus status;
    // Joined in by the repository from the linked contact; never written back. May be left out.
    const std::optional<QString> currentContactName = std::nullopt;
    const QString idempotencyKey;
    const std::optional<DomainId> expenseId;
    const std::optional<DomainId> stageAAllocationId;
    const std::optional<DomainId> stageBResultId;
    // Why the occurrence is held in blockedReview.
    const std::optional<QString> reviewReasonCode;
    const Instant createdAt;
    const Instant updatedAt;
    const std::optional<Instant> confirmedAt;
    const std::optional<Instant> skippedAt;
    const std::optional<Instant> cancelledAt;
};

struct RecurringOccurrenceDraftRecord {
    const DomainId occurrenceId;
    const DomainId portfolioId;
    const std::int64_t version;
    const QString fingerprint;
    const LocalDate expenseDate;
    const DomainId categoryId;
    const std::optional<std::int64_t> amountMinor;
    const QString currencyCode;
    const ExpenseTreatmentKind treatmentSuggestion;
    const ReceiptExpectation documentationExpectation;
    const std::optional<LocalDate> serviceStartDate;
    const std::optional<LocalDate> serviceEndDate;
    const ExpenseTargetSnapshot target;
    const QList<DomainId> membershipPropertyIds;
    const ExpenseAllocationState allocationState;
    const std::optional<QString> allocationMethod;
    const std::optional<QString> allocationMethodVersion;
    const std::optional<QString> allocationInputsJson;
    const std::optional<QString> vendorLabel;
    const std::optional<QString> notes;
    const Instant createdAt;
    const Instant updatedAt;
    // Set when the draft was turned into an expense.
    const std::optional<Instant> finalizedAt;
};

struct RecurringOccurrenceDraftInput {
    const LocalDate expenseDate;
    const DomainId categoryId;
    const std::optional<std::int64_t> amountMinor;
    const QString currencyCode;
    const ExpenseTreatmentKind treatmentSuggestion;
    const ReceiptExpectation documentationExpectation;
    const std::optional<LocalDate> serviceStartDate;
    const std::optional<LocalDate> serviceEndDate;
    const ExpenseTargetSnapshot target;
    const QList<DomainId> membershipPropertyIds;
    const ExpenseAllocationState allocationState;
    const std::optional<QString> allocationMethod;
    const std::optional<QString> allocationMethodVersion;
    const std::optional<QString> allocationInputsJson;
    const std::optional<QString> vendorLabel;
    const std::optional<QString> notes;
};

struct RecurringOccurrenceQuery {
    const DomainId portfolioId;
    // Applies to the due date.
    const EffectiveDatePeriod period;
    const QSet<RecurringOccurrenceStatus> statuses;
};

struct RecurringTemplateInput {
    const DomainId categoryId;
    const RecurringCadence cadence;
    const int cadenceInterval;
    const QString scheduleSemanticsVersion;
    // The single time zone of the target's listings.
    const QString timezoneId;
    const LocalDate startDate;
    const std::optional<LocalDate> endDate;
    const LocalDate nextDueDate;
    const RecurringAmountMode amountMode;
    // Absent for a variable amount.
    const std::optional<std::int64_t> amountMinor;
    const QString currencyCode;
    const ExpenseTreatmentKind treatmentSuggestion;
    const ReceiptExpectation documentationExpectation;
    const RecurringServicePeriodRule servicePeriodRule;
    const ExpenseTargetSnapshot target;
    const ExpenseAllocationState allocationState;
    // "equal" or "retained_shared" for a shared target; absent for a single listing.
    const std::optional<QString> allocationMethod;
    const std::optional<QString> allocationMethodVersion;
    const std::optional<QString> allocationInputsJson;
    // Always requireConfirmation for a variable amount.
    const RecurringConfirmationMode confirmationMode;
    const std::optional<QString> vendorLabel;
    const std::optional<QString> notes;
};

}  // namespace corvel::domain
