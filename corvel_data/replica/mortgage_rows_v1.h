#pragma once

#include "corvel_data/replica/shared_mortgage_value_v1.h"
#include "corvel_data/replica/shared_mortgages_v1.h"

namespace corvel::data {

class SyncTransaction;

// The statements that put mortgage values into their tables, and the checks of a target family
// against the rest of the workspace database. Table and column names come from the value's kind,
// never from received text; every value is bound as an argument.
class MortgageRowsV1 {
public:
    // An obligation or record root as a new row; any other kind is "invalid_mortgage_root".
    static void insertRoot(SyncTransaction& transaction, const SharedMortgageValueV1& value);
    // The row of the obligation or root's id set to the value; "invalid_mortgage_root" for any
    // other kind. The database refuses anything but a step of one version or revision.
    static void updateRoot(SyncTransaction& transaction, const SharedMortgageValueV1& value);
    // A revision, confirmation or operation receipt as a new row, or a preference upserted (an
    // existing row keeps its portfolio); any other kind is "invalid_mortgage_history".
    static void insertHistory(SyncTransaction& transaction, const SharedMortgageValueV1& value);
    // Every listing, building, provider, obligation, estimate basis, use profile, building
    // configuration and document that the family names must exist in the database or the family
    // as the record needs it, and no two current confirmations of one cost may overlap. Reads
    // only. Throws sync::SyncFailure: "mortgage_target_invalid", "mortgage_building_missing",
    // "mortgage_property_missing", "mortgage_provider_missing",
    // "mortgage_obligation_scope_mismatch", "mortgage_estimate_source_missing",
    // "mortgage_estimate_confirmation_missing", "mortgage_rental_profile_missing",
    // "mortgage_building_configuration_missing", "mortgage_source_document_missing",
    // "mortgage_source_document_mismatch" or "mortgage_current_confirmation_overlap"; a stored
    // building payload beyond the payload bound is thrown as sync::ProtocolFormatError.
    static void relationships(SyncTransaction& transaction, const SharedMortgagesV1& family);
};

}  // namespace corvel::data
