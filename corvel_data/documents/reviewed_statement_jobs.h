#pragma once

#include "corvel_data/sqlite/connection.h"
#include "corvel_domain/core/domain_id.h"

#include <QSet>

namespace corvel::data::document_review_mapping {

// The jobs of the portfolio whose document the owner explicitly kept, in a confirmation batch,
// as the statement-only source of a mortgage statement, income payout, utility bill, receipt
// or platform annual report that still stands as confirmed: such jobs need no further review.
// Raises on any database error or an id that is not a canonical record id.
QSet<domain::DomainId> reviewedStatementJobs(sqlite::Connection& connection,
                                             const domain::DomainId& portfolioId);

}  // namespace corvel::data::document_review_mapping
