#pragma once

#include "corvel_domain/analysis_configuration_models/date_tag_records.h"
#include "corvel_domain/analysis_configuration_models/local_metric_target_record.h"
#include "corvel_domain/contracts/persistence/analysis_configuration_result.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/management_scope/management_scope_descriptor.h"

#include <QList>

#include <optional>

namespace corvel::data {

class PortfolioDatabase;

// The read side of the analysis configuration: local metric targets, date tags and their
// assignments to days. Holds only the database; never writes and never throws. Argument
// refusals are invalidInput before any read; a refusal by the schema is conflict
// "analysis_configuration_conflict"; every other failure is persistence with the classified
// code ("db_metadata_invalid" for a stored row that breaks a rule of the store, such as a
// selected-properties scope; "db_internal_failure" for a value that does not parse). A list is
// never returned in part.
class SqlAnalysisConfigurationRepository {
public:
    template <typename T>
    using Result = domain::AnalysisConfigurationResult<T>;

    explicit SqlAnalysisConfigurationRepository(PortfolioDatabase& database)
        : database_(&database) {}

    // Archived targets too; nullopt when the portfolio has no such target.
    Result<std::optional<domain::LocalMetricTargetRecord>> targetById(
        const domain::DomainId& portfolioId, const domain::DomainId& targetId) const;
    // The active targets stored for exactly this scope, whatever their period, by metric,
    // dimension kind, dimension key, start date and id. Only the portfolio, a group or a
    // property: any other scope is "target_scope_query_invalid".
    Result<QList<domain::LocalMetricTargetRecord>> targetsForScope(
        const domain::DomainId& portfolioId, const domain::ManagementScopeDescriptor& scope) const;
    // Archived tags too; nullopt when the portfolio has no such tag.
    Result<std::optional<domain::DateTagRecord>> dateTagById(const domain::DomainId& portfolioId,
                                                             const domain::DomainId& tagId) const;
    // Every tag, archived ones too, by lower-cased name, stable id and id.
    Result<QList<domain::DateTagRecord>> dateTags(const domain::DomainId& portfolioId) const;
    // Every assignment on a day from start up to the exclusive end, archived ones and those of
    // archived tags too, for every scope; by day, tag and id. An end not after the start is
    // "date_tag_query_invalid".
    Result<QList<domain::DateTagAssignmentRecord>> dateTagAssignments(
        const domain::DomainId& portfolioId, const domain::LocalDate& start,
        const domain::LocalDate& endExclusive) const;

private:
    PortfolioDatabase* database_;
};

}  // namespace corvel::data
