#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_workflows/income/income_local_date_range.h"
#include "corvel_workflows/income/income_workflow_result.h"
#include "corvel_workflows/income/manual_entry_group_read_model.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::workflows {

// The income of some rental listings over a range of days, as the activity list asks for it.
// The filters and the flag are carried for the callers, which pass them empty and true; the
// read port applies none of them.
struct IncomeActivityQuery {
    const domain::DomainId portfolioId;
    const QList<domain::DomainId> propertyIds;
    const IncomeLocalDateRange range;
    const QList<QString> reviewStates = {};
    const QList<QString> sourceKinds = {};
    const QList<QString> componentIds = {};
    const QList<QString> qualityCodes = {};
    const bool includeArchived = true;
};

// The CSV import every record of a row came from.
struct IncomeActivityImportBatch {
    // "Airbnb CSV import" or "CSV import".
    const QString label;

    friend bool operator==(const IncomeActivityImportBatch&,
                           const IncomeActivityImportBatch&) = default;
};

// One row of the activity list: a stay with its incomes, a group of standalone incomes, or an
// archived record whose detail is gone.
struct IncomeActivityRow {
    const ManualEntryGroupReadModel group;
    // What needs attention: "stay_lifecycle_review_required", "income_components_missing",
    // "record_review_required", "audit_correlation_unavailable", "historical_detail_limited".
    const QList<QString> qualityCodes;
    // "adjustment_linked", "archived_historical".
    const QList<QString> inclusionCodes;
    const std::optional<IncomeActivityImportBatch> importBatch;

    friend bool operator==(const IncomeActivityRow&, const IncomeActivityRow&) = default;
};

class IncomeActivityReadPort {
public:
    virtual ~IncomeActivityReadPort() = default;

    // Success `manualEntryGroupUpdated` with the rows; a refused read `unexpectedLocalFailure`.
    virtual IncomeWorkflowResult<QList<IncomeActivityRow>> queryIncomeActivity(
        const IncomeActivityQuery& query) = 0;
};

}  // namespace corvel::workflows
