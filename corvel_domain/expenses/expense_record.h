#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/effective_date_period.h"
#include "corvel_domain/expenses/expense_enums.h"
#include "corvel_domain/expenses/expense_target_snapshot.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::domain {

// A saved expense as the expense repository returns it. The repository and the database
// enforce its rules; the value only carries them. Fields are const so a record never changes.
struct ExpenseRecord {
    const DomainId id;
    const DomainId portfolioId;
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
    // Joined in by the repository from the linked contact; never written back.
    const std::optional<QString> currentContactName;
    const std::optional<QString> notes;
    const ReceiptExpectation receiptExpectation;
    const ExpenseReviewState reviewState;
    const ExpenseTreatmentKind treatmentKind;
    const ExpenseTargetSnapshot target;
    const ExpenseAllocationState allocationState;
    // Raised by exactly one on each replacement of amount, currency, target or allocation.
    const std::int64_t authorityRevision;
    const Instant createdAt;
    const Instant updatedAt;
    const std::optional<Instant> archivedAt;
};

// One version of the append-only link between an expense and a stay.
struct ExpenseStayLinkRecord {
    const DomainId id;
    const DomainId portfolioId;
    const DomainId expenseId;
    const std::optional<DomainId> stayId;
    const ExpenseStayLinkState state;
    const std::int64_t linkVersion;
    const std::int64_t sourceStayAuthorityRevision;
    const DomainId correlationId;
    const Instant occurredAt;
};

}  // namespace corvel::domain
