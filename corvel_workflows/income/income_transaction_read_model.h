#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_engine/scalars/money.h"
#include "corvel_engine/time/local_date.h"
#include "corvel_engine/treatments/financial_treatment.h"
#include "corvel_workflows/income/manual_entry_review_state.h"
#include "corvel_workflows/income/manual_income_source.h"

#include <QString>

#include <optional>

namespace corvel::workflows {

// One saved income transaction as the income workflows show it.
struct IncomeTransactionReadModel {
    const domain::DomainId id;
    const domain::DomainId propertyId;
    const std::optional<domain::DomainId> adjustsTransactionId;
    // The label of an imported line.
    const std::optional<QString> displayLabel;
    // "net_payout", "accommodation", "cleaning_fee", "platform_fee", "other_income", "tax" or
    // "owner_contribution".
    const QString componentId;
    const engine::FinancialTreatment treatment;
    const engine::Money amount;
    const engine::LocalDate date;
    const ManualEntryReviewState reviewState;
    const ManualIncomeSource source;
    const bool archived;

    friend bool operator==(const IncomeTransactionReadModel&,
                           const IncomeTransactionReadModel&) = default;
};

}  // namespace corvel::workflows
