#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_workflows/income/income_activity_read_port.h"

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace corvel::data {
class SqlImportRepository;
class SqlIncomeRepository;
}  // namespace corvel::data

namespace corvel::domain {
class PortfolioQueryRepository;
}

namespace corvel::workflows {

// One batch of a portfolio's import history, as much as the activity labels need.
struct IncomeActivityImportHistoryEntry {
    QString batchId;
    QString sourceProfileId;
    bool committed = false;
};

// Reads the portfolio's import history; none when the read is refused.
using IncomeActivityImportHistory =
    std::function<std::optional<QList<IncomeActivityImportHistoryEntry>>(
        const domain::DomainId& portfolioId)>;

// The import history as the import repository keeps it; the repository must outlive the result.
IncomeActivityImportHistory importRepositoryHistory(const data::SqlImportRepository& imports);

// The activity rows built from the income repository's period reads, the query repository's
// audit history and source records (for archived and historical records), and the import
// history (for the label of the CSV import a row came from). Built by a workspace for one
// transaction; the repositories and the map must outlive it. After a successful query every
// returned row's group is in the map, under its group id text.
//
// A refused income, stay or night read is `unexpectedLocalFailure` with the refusal's own
// retryable flag; a stored value that does not decode (a treatment missing from the catalogue,
// an unknown currency) is `unexpectedLocalFailure`, not retryable.
class RepositoryIncomeActivityReadPort final : public IncomeActivityReadPort {
public:
    RepositoryIncomeActivityReadPort(data::SqlIncomeRepository& income,
                                     const domain::PortfolioQueryRepository& queries,
                                     IncomeActivityImportHistory importHistory,
                                     std::map<QString, ManualEntryGroupReadModel>& groups);

    IncomeWorkflowResult<QList<IncomeActivityRow>> queryIncomeActivity(
        const IncomeActivityQuery& query) override;

private:
    data::SqlIncomeRepository* income_;
    const domain::PortfolioQueryRepository* queries_;
    IncomeActivityImportHistory importHistory_;
    std::map<QString, ManualEntryGroupReadModel>* groups_;
};

}  // namespace corvel::workflows
