#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/tables/sql_value.h"
#include "corvel_domain/income/income_booking_metadata.h"
#include "corvel_domain/income/income_enums.h"
#include "corvel_domain/income/income_transaction_record.h"
#include "corvel_domain/income/stay_record.h"

#include <QString>

#include <expected>
#include <optional>

// The income repository's reads of stays, income transactions and nightly values: the select
// lists that join a record with its extension row, and the plain functions that turn one result
// row into a domain record. The functions read columns by name, never query, write or cache, and
// ignore columns they do not know, so a query may add columns after a projection. A result row
// holds one value per column name: a query must not select another column under a name the
// projection uses.
namespace corvel::data {

// Every column of `stays` (under its own name), then the extension columns under the prefix
// "extension_"; select them FROM stayProjectionFrom. A stay without extension row maps with the
// defaults of stayFromQuery; a row that lacks an extension column altogether fails to map.
inline constexpr char stayProjectionColumns[] =
    "s.*, x.lifecycle_state AS extension_lifecycle_state, "
    "x.manual_source_kind AS extension_manual_source_kind, "
    "x.request_id AS extension_request_id, "
    "x.manual_entry_group_id AS extension_manual_entry_group_id, "
    "x.source_label AS extension_source_label, "
    "x.external_reference AS extension_external_reference, "
    "x.audit_correlation_id AS extension_audit_correlation_id, "
    "x.notes AS extension_notes, "
    "x.reference_label AS extension_reference_label, "
    "x.authority_revision AS extension_authority_revision, "
    "x.booking_metadata_json AS extension_booking_metadata_json ";
inline constexpr char stayProjectionFrom[] =
    "FROM stays s LEFT JOIN stay_record_extensions x ON x.stay_id = s.id ";

// Every column of `income_transactions`, then the extension columns under the prefix
// "extension_"; select them FROM incomeProjectionFrom.
inline constexpr char incomeProjectionColumns[] =
    "i.*, x.entry_kind AS extension_entry_kind, "
    "x.adjusts_transaction_id AS extension_adjusts_transaction_id, "
    "x.duplicated_from_transaction_id AS extension_duplicated_from_transaction_id, "
    "x.financial_treatment_id AS extension_financial_treatment_id, "
    "x.manual_source_kind AS extension_manual_source_kind, "
    "x.request_id AS extension_request_id, "
    "x.manual_entry_group_id AS extension_manual_entry_group_id, "
    "x.source_label AS extension_source_label, "
    "x.external_reference AS extension_external_reference, "
    "x.audit_correlation_id AS extension_audit_correlation_id, "
    "x.notes AS extension_notes, "
    "x.reference_label AS extension_reference_label, "
    "x.authority_revision AS extension_authority_revision, "
    "x.payout_breakdown_json AS extension_payout_breakdown_json, "
    "x.booking_metadata_json AS extension_booking_metadata_json ";
inline constexpr char incomeProjectionFrom[] =
    "FROM income_transactions i LEFT JOIN income_record_extensions x ON "
    "x.income_transaction_id = i.id ";

// What a mapper gives back: the record, or why a stored value does not convert (a missing
// column, a NULL where a value is required, an identifier, date or instant that does not parse,
// a stored name outside its enumeration, JSON that does not decode or that its domain type
// refuses). The detail names the column, then the conversion's own message or code, such as
// "id: Invalid canonical UUIDv7 domain ID." or "extension_booking_metadata_json:
// booking_metadata_version". A refused row is no record: the repository operation that read it
// fails as a whole.
template <typename T>
using IncomeRowRead = std::expected<T, InternalPersistenceError>;

// A row of the stay projection. Without extension row: lifecycle reviewRequired, authority
// revision 1, every other extension field absent. A lifecycle code that no member has is
// reviewRequired, a manual source code that no member has is none; neither is a failure.
IncomeRowRead<domain::StayRecord> stayFromQuery(const ResultRow& row);

// A row of the income projection. Without extension row: entry kind standard, treatment
// "unknown_review_required", revision 1, no breakdown, no booking metadata. An entry kind that
// names no member fails; a service start without end fails.
IncomeRowRead<domain::IncomeTransactionRecord> incomeFromQuery(const ResultRow& row);

// A row of `stay_nightly_values` (its own columns, no join).
IncomeRowRead<domain::StayNightlyValueRecord> nightlyFromQuery(const ResultRow& row);

// A row of `income_adjustment_nightly_values` (its own columns, no join).
IncomeRowRead<domain::IncomeAdjustmentNightlyValueRecord> adjustmentNightlyFromQuery(
    const ResultRow& row);

// None when extension_booking_metadata_json is NULL; else the JSON object read as
// IncomeBookingMetadata with its version, date and reference checks.
IncomeRowRead<std::optional<domain::IncomeBookingMetadata>> bookingMetadataFromQuery(
    const ResultRow& row);

// The member whose stored code equals the text; none for none or an unknown code.
std::optional<domain::ManualIncomeSourceSubtype> manualSourceSubtype(
    const std::optional<QString>& code);

}  // namespace corvel::data
