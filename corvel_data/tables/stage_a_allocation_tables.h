#pragma once

#include "corvel_data/tables/schema_step_support.h"
#include "corvel_data/tables/table_descriptor.h"

#include <QString>
#include <QStringList>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// Stage A: the per-property shares of an expense that targets several properties, the immutable
// memberships they were resolved against, and the building basis of a shared-building split.
namespace stage_a_allocation_tables {

using schema_steps::StepResult;

const TableDescriptor& expensePropertyAllocationRows();
const TableDescriptor& allocationMembershipSnapshotRows();

// The five declared index statements, in catalog order.
QStringList declaredIndexStatements();

// The five indexes with IF NOT EXISTS, share rows then snapshots.
StepResult createStageAAllocationIndexes(sqlite::Connection& connection);
// The three share-row triggers, the three snapshot triggers and
// expenses_validate_committed_allocation, in their first forms: the snapshot check without the
// retained-shared alternative, the membership check without the building-area alternative, and
// the commit check without the building exclusion.
StepResult createStageAAllocationTriggers(sqlite::Connection& connection);
// Step 22: the snapshot check with the retained-shared alternative.
StepResult applySharedTargetSnapshotMigration(sqlite::Connection& connection);

// The building half of step 55 that belongs to these tables: the basis table with its three
// triggers, and (once the proof table exists) the two trigger rewrites, guarded by the fragments
// "building_allocation_trigger_shape" and "building_membership_trigger_shape".
StepResult createBuildingAllocationBasis(sqlite::Connection& connection);
StepResult rewriteTriggersForBuildingBasis(sqlite::Connection& connection);

// The group on a new database up to (not including) step 55: declared tables and indexes, the
// triggers and step 22. Expects portfolios, properties, property_group_memberships and expenses
// to exist.
StepResult createStageAAllocationSchema(sqlite::Connection& connection);

}  // namespace stage_a_allocation_tables
}  // namespace corvel::data
