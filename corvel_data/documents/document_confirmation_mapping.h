#pragma once

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/sql_value.h"
#include "corvel_domain/document_processing/document_confirmation_records.h"

namespace corvel::data::confirmation_mapping {

// Rows of the confirmation tables (every column under its SQL name, as SELECT * gives it) as
// their records. A value that does not convert or a record the domain refuses is raised as an
// internal persistence error, so the operation that read it fails as a whole.
domain::DocumentConfirmationRecord confirmationFromRow(const ResultRow& row);
domain::DocumentRecordLinkRecord recordLinkFromRow(const ResultRow& row);
domain::DocumentConfirmationBatchDecisionRecord decisionFromRow(const ResultRow& row);
domain::DocumentConfirmationBatchIntentRecord intentFromRow(const ResultRow& row);

// The stored batch of that row with its decisions and its intents, each by creation time then
// id: the order in which the batch wrote them.
domain::DocumentConfirmationBatchRecord batchFromRow(sqlite::Connection& connection,
                                                     const ResultRow& row);

}  // namespace corvel::data::confirmation_mapping
