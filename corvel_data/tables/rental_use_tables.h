#pragma once

#include "corvel_data/tables/schema_step_support.h"
#include "corvel_data/tables/table_descriptor.h"

#include <QString>
#include <QStringList>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// Stage B: the rental-use share of a property's part of a cost, the nights it counted, the
// building proof of a shared-building basis, the user's rented-night overrides, and the triggers
// on neighbouring tables that flag committed results stale when a source changes.
namespace rental_use_tables {

using schema_steps::StepResult;

const TableDescriptor& rentalUseAllocationResultRows();
const TableDescriptor& rentalUseResultSourceStayRows();

// The seven declared index statements, in catalog order.
QStringList declaredIndexStatements();

// The four result and three source indexes with IF NOT EXISTS.
StepResult createRentalUseIndexes(sqlite::Connection& connection);
// The twelve result and source triggers in their first forms (a counted night needs a nightly
// value; no stay lifecycle yet; stay staleness watches the nightly version and archiving).
StepResult createRentalUseTriggers(sqlite::Connection& connection);
StepResult dropRentalUseTriggers(sqlite::Connection& connection);
// Step 20: the rented-night override versions with their indexes and triggers.
StepResult applyRentedNightOverridePersistenceMigration(sqlite::Connection& connection);
// Step 46: nights supported by confirmed, completed stay dates alone. Guards
// "rental_use_date_column_guard" and "rental_use_date_commit_guard".
StepResult applyRentalUseStayDatesMigration(sqlite::Connection& connection);
// The proof table of step 55 with its three triggers (the rest of step 55 is the shared-building
// group's).
StepResult createBuildingRentalUseProofs(sqlite::Connection& connection);
// Step 60: booked stays count like completed ones; committed night-based results that overlap a
// booked stay become stale at `now` (a canonical instant). Guard "rental_use_booked_night_guard".
StepResult applyRentalUseBookedNightsMigration(sqlite::Connection& connection, const QString& now);

// The group on a new database, except the proof table of step 55: declared tables and indexes,
// the triggers, steps 20, 46 and 60. Expects portfolios, properties, property_use_profiles,
// stays, stay_nightly_values, stay_record_extensions, expenses and
// expense_property_allocations to exist.
StepResult createRentalUseSchema(sqlite::Connection& connection, const QString& now);

}  // namespace rental_use_tables
}  // namespace corvel::data
