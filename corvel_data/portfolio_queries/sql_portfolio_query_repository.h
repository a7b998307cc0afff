#pragma once

#include "corvel_domain/contracts/persistence/portfolio_query_repository.h"

namespace corvel::data {

class PortfolioDatabase;

// The read-only repository of bounded paged queries over the workspace database: contributions
// and source records of a scope's properties in a period, and a portfolio's audit history. Pages
// hold at most 200 items in a fixed descending order (record date then id; occurred-at text then
// id), reached by keyset cursors, never offsets; a cursor is refused by every query but the one
// that made it ("repository_query_cursor_invalid"). Holds only the database; opens no
// transaction, so a page reads within whatever read its caller holds. Never throws.
class SqlPortfolioQueryRepository final : public domain::PortfolioQueryRepository {
public:
    static constexpr int pageSize = 200;

    explicit SqlPortfolioQueryRepository(PortfolioDatabase& database) : database_(&database) {}

    // Refusals, checked in this order: a period without an end or whose end is not after its
    // start ("repository_query_period_invalid"), a scope other than the portfolio that resolves
    // to no property ("repository_query_scope_empty"), then the cursor.
    domain::RepositoryQueryResult<domain::BoundedQueryPage<domain::ContributionProjection>>
    contributions(const domain::SourceRecordQuery& query) const override;
    // As contributions; an expense shared over several properties is one record.
    domain::RepositoryQueryResult<domain::BoundedQueryPage<domain::SourceRecordProjection>>
    sourceRecords(const domain::SourceRecordQuery& query) const override;
    // The portfolio's events, newest first. An event whose metadata breaks its policy is left
    // out of its page (its metadata never leaves the repository) and counted in the page's
    // omitted count; the cursor still moves past it, so the pages after it stay readable.
    domain::RepositoryQueryResult<domain::BoundedQueryPage<domain::AuditHistoryProjection>>
    auditHistory(const domain::DomainId& portfolioId,
                 const domain::BoundedQueryRequest& request) const override;

private:
    PortfolioDatabase* database_;
};

}  // namespace corvel::data
