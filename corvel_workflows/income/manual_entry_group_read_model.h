#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_workflows/income/income_transaction_read_model.h"
#include "corvel_workflows/income/manual_entry_review_state.h"
#include "corvel_workflows/income/manual_income_source.h"
#include "corvel_workflows/income/stay_read_model.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace corvel::workflows {

// A saved manual entry: the result of a save and the group of an activity row.
struct ManualEntryGroupReadModel {
    const domain::DomainId groupId;
    const domain::DomainId propertyId;
    // The largest authority revision of the stay and the incomes; at least 1.
    const std::int64_t version;
    const ManualEntryReviewState reviewState;
    const ManualIncomeSource source;
    const QList<IncomeTransactionReadModel> transactions;
    const std::optional<StayReadModel> stay;
    const domain::DomainId auditCorrelationId;

    friend bool operator==(const ManualEntryGroupReadModel&,
                           const ManualEntryGroupReadModel&) = default;
};

}  // namespace corvel::workflows
