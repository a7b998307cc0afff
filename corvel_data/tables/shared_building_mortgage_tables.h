#pragma once

#include "corvel_data/tables/schema_step_support.h"

#include <QStringList>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// Shared-building configuration versions and the mortgage evidence tables: obligations, source
// records with every revision's input, category confirmations, command outcomes and the
// planning preference per property.
namespace shared_building_mortgage_tables {

using schema_steps::StepResult;

// Step 36: obligations and records (property targets only), the date index, revisions,
// confirmations, operations and their ten triggers. No rows are written.
StepResult applyMortgageMigration(sqlite::Connection& connection);
// Step 37: mortgage_property_preferences.
StepResult applyMortgagePlanningMigration(sqlite::Connection& connection);
// The mortgage half of step 55: obligations and records may target a shared building instead of
// a property. Rebuilds both tables (keeping every row, building_group_id NULL), restores their
// indexes and the triggers that name them, adds the building indexes and triggers, and ends with
// a foreign-key check. Guards: "building_mortgage_source_schema", "building_mortgage_foreign_keys".
StepResult extendMortgageBuildingTargets(sqlite::Connection& connection);
// Step 55 as a whole: the shared-building versions, the mortgage building targets, the Stage A
// building basis, the building rental-use proofs and the two Stage A trigger rewrites. The ladder
// turns foreign keys off around it and holds it in one transaction; this opens none.
StepResult applySharedBuildingMigration(sqlite::Connection& connection);

// Steps 36, 37 and 55 on a new database. Expects every table they reference to exist
// (portfolios, properties, property_groups, counterparty_directory_entries, the attachment
// tables, expenses, the Stage A and rental-use tables).
StepResult createSharedBuildingMortgageSchema(sqlite::Connection& connection);

}  // namespace shared_building_mortgage_tables
}  // namespace corvel::data
