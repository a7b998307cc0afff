#pragma once

#include "corvel_data/replica/shared_reimbursements_v1.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <expected>

namespace corvel::data {

class PortfolioPersistenceGateway;
class SyncTransaction;

// Reads the reimbursement family of a portfolio from its four tables and writes a family back.
// Holds no state.
class CanonicalReimbursementFamilyV1 {
public:
    // The portfolio's family, read on the gateway's connection. A stored row that breaks a value
    // rule is thrown as the kind decoder's sync::ProtocolFormatError (a payload reader's message
    // included); a set of rows that breaks a snapshot rule is returned as the snapshot's failure.
    // Database failures are thrown as sqlite::SqliteError.
    static std::expected<SharedReimbursementsV1, sync::SyncFailure> capture(
        PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId);

    // Writes `family` inside the open transaction of the gateway's database after checking that
    // it extends the stored family and that every listing, expense and mortgage record it names
    // is a row of the portfolio. Claims are written only through their versions (version 1
    // inserted, each later one an update; the database keeps the version rows), operations and
    // year-end checks only added. The tables must read back as `family`. Throws sync::SyncFailure
    // (the codes of changesSince, "reimbursement_missing_source",
    // "reimbursement_operation_collision", "reimbursement_identity_collision",
    // "reimbursement_root_history_mismatch", "reimbursement_digest_mismatch",
    // "transaction_ended", "wrong_projection_owner"); a covered key that is no source key is
    // thrown as sync::ProtocolFormatError and statement failures as sqlite::SqliteError. The
    // caller's transaction rolls back whatever was written.
    static void materialize(PortfolioPersistenceGateway& gateway, SyncTransaction& transaction,
                            const SharedReimbursementsV1& family);
};

}  // namespace corvel::data
