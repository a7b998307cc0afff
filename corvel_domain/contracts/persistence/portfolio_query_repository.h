#pragma once

#include "corvel_domain/allocation/stage_a_allocation.h"
#include "corvel_domain/audit/audit_history_projection.h"
#include "corvel_domain/contracts/persistence/bounded_query_page.h"
#include "corvel_domain/contracts/persistence/bounded_query_request.h"
#include "corvel_domain/contracts/persistence/repository_query_result.h"
#include "corvel_domain/contracts/persistence/source_record_query.h"
#include "corvel_domain/core/domain_id.h"

namespace corvel::domain {

// Bounded paged reads over the workspace: pages in a fixed descending order with a cursor that
// is bound to the query that made it. Implementations never throw.
class PortfolioQueryRepository {
public:
    virtual ~PortfolioQueryRepository() = default;

    virtual RepositoryQueryResult<BoundedQueryPage<ContributionProjection>> contributions(
        const SourceRecordQuery& query) const = 0;
    virtual RepositoryQueryResult<BoundedQueryPage<SourceRecordProjection>> sourceRecords(
        const SourceRecordQuery& query) const = 0;
    virtual RepositoryQueryResult<BoundedQueryPage<AuditHistoryProjection>> auditHistory(
        const DomainId& portfolioId, const BoundedQueryRequest& request) const = 0;
};

}  // namespace corvel::domain
