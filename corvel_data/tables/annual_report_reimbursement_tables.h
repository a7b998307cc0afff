#pragma once

#include "corvel_data/tables/schema_step_support.h"

#include <QStringList>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// Versioned, append-only JSON documents whose identity columns are tied to the JSON by CHECK
// constraints: platform annual report revisions with the attachment revisions they were read
// from, reimbursement claims with their version history and settlement operations, and the
// year-end reimbursement checks.
namespace annual_report_reimbursement_tables {

using schema_steps::StepResult;

// The statements of steps 53, 54 and 56, in the order they run. They use plain CREATE, so each
// step runs once on a database that lacks its tables.
QStringList reimbursementStatements();
QStringList reimbursementYearEndStatements();
QStringList platformAnnualStatements();

StepResult applyReimbursementMigration(sqlite::Connection& connection);
StepResult applyReimbursementYearEndMigration(sqlite::Connection& connection);
StepResult applyPlatformAnnualMigration(sqlite::Connection& connection);

// Steps 53, 54 and 56 on a new database. Expects portfolios, properties, expenses,
// mortgage_records and the attachment tables to exist.
StepResult createAnnualReportReimbursementSchema(sqlite::Connection& connection);

}  // namespace annual_report_reimbursement_tables
}  // namespace corvel::data
