#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/effective_date_period.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/expenses/expense_enums.h"
#include "corvel_domain/expenses/expense_target_snapshot.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::domain {

// Who changes expenses and when: the correlation id is fresh per workflow change and becomes
// the audit correlation id; the time is used for created, updated and audit times.
struct ExpenseMutationContext {
    const DomainId portfolioId;
    const DomainId correlationId;
    const Instant occurredAt;
};

// The workflow trims, upper-cases and blanks-to-none every text before building a command;
// the repository checks the rules.
struct CreateExpenseCommand {
    const ExpenseMutationContext context;
    const DomainId categoryId;
    const QList<DomainId> utilityServiceIds;
    const std::optional<QString> utilityBillNumber;
    const std::optional<QString> receiptSelectionJson;
    const LocalDate expenseDate;
    const std::optional<LocalDate> paidInFullDate;
    const std::optional<EffectiveDatePeriod> servicePeriod;
    const std::int64_t originalAmountMinor;
    const QString originalCurrencyCode;
    const ExpenseSourceKind sourceKind;
    const std::optional<QString> sourceKey;
    const std::optional<QString> sourceFingerprint;
    const std::optional<QString> importLinkKey;
    const std::optional<QString> vendorLabel;
    const std::optional<QString> notes;
    const ReceiptExpectation receiptExpectation;
    const ExpenseReviewState reviewState;
    const ExpenseTreatmentKind treatmentKind;
    const ExpenseTargetSnapshot target;
    const ExpenseAllocationState allocationState;
};

// Never touches amount, currency, target or allocation state: those go through the authority
// preview and replacement.
struct UpdateExpenseDetailsCommand {
    const ExpenseMutationContext context;
    const DomainId expenseId;
    const DomainId categoryId;
    // None keeps the stored list.
    const std::optional<QList<DomainId>> utilityServiceIds;
    const std::optional<QString> utilityBillNumber;
    const bool replaceUtilityBillNumber;
    const std::optional<QString> receiptSelectionJson;
    const bool replaceReceiptSelectionJson;
    const LocalDate expenseDate;
    const std::optional<LocalDate> paidInFullDate;
    const bool replacePaidInFullDate;
    const std::optional<EffectiveDatePeriod> servicePeriod;
    const std::optional<QString> vendorLabel;
    const std::optional<QString> notes;
    const ReceiptExpectation receiptExpectation;
    const ExpenseReviewState reviewState;
    const ExpenseTreatmentKind treatmentKind;
};

struct PreviewExpenseAuthorityChangeCommand {
    const DomainId portfolioId;
    const DomainId expenseId;
    const std::int64_t originalAmountMinor;
    const QString originalCurrencyCode;
    const ExpenseTargetSnapshot target;
    const ExpenseAllocationState allocationState;
};

struct ExpenseAuthorityPreview {
    const QString previewToken;
};

struct ReplaceExpenseAuthorityCommand {
    const ExpenseMutationContext context;
    const DomainId expenseId;
    const std::int64_t expectedAuthorityRevision;
    const QString previewToken;
    const std::int64_t originalAmountMinor;
    const QString originalCurrencyCode;
    const ExpenseTargetSnapshot target;
    const ExpenseAllocationState allocationState;
};

// No stay unlinks the expense.
struct ReplaceExpenseStayLinkCommand {
    const ExpenseMutationContext context;
    const DomainId expenseId;
    const std::int64_t expectedLinkVersion;
    const std::optional<DomainId> stayId;
};

struct ArchiveExpenseCommand {
    const ExpenseMutationContext context;
    const DomainId expenseId;
};

}  // namespace corvel::domain
