#pragma once

#include "corvel_data/replica/mortgage_payloads_v1.h"
#include "corvel_data/replica/mortgage_preference_removal_v1.h"
#include "corvel_data/replica/shared_mortgages_v1.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QList>

#include <expected>

namespace corvel::data {

class PortfolioPersistenceGateway;
class SyncTransaction;

// Reads the mortgage family of one portfolio from the workspace database and writes a family
// back. Holds no state.
class CanonicalMortgageFamilyV1 {
public:
    // Every row of the six mortgage tables of the portfolio as its value, then the family built
    // from them. Stored texts pass unchanged, so a row whose instant, date or JSON text is not in
    // the value's exact form fails with that entity decoder's own code; a cross-record breach
    // fails with the family's code. Reads in the caller's transaction, if any; writes nothing.
    // A database failure is thrown as the database layer's error.
    static std::expected<SharedMortgagesV1, sync::SyncFailure> capture(
        PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId,
        const MortgageInputCheck& check);

    // Brings the six mortgage tables of the family's portfolio to exactly `family` inside the
    // caller's open transaction on the gateway's database. The family must move the stored one
    // forward (`removals` are the preferences the applied changes delete); every reference it
    // makes is checked before the first write (MortgageRowsV1::relationships), and a key held by
    // another portfolio is refused. Only new or changed values are written: obligations and
    // record roots step through every version or revision between the stored and the target
    // one, as the tables' triggers demand; rows are deleted only for the removals. The records
    // must then read through the mortgage repository, and the tables must read back as
    // `family`. Throws sync::SyncFailure: "transaction_ended", "wrong_projection_owner", a
    // capture failure of the stored family, the codes of changesSince, those of
    // MortgageRowsV1::relationships, "mortgage_identity_collision",
    // "mortgage_obligation_receipt_requires_rebase", "mortgage_canonical_validation_failed" or
    // "mortgage_digest_mismatch"; malformed stored payloads are thrown as
    // sync::ProtocolFormatError and statement failures (the triggers' aborts included) as
    // sqlite::SqliteError. The caller's transaction rolls back whatever was written.
    static void materialize(PortfolioPersistenceGateway& gateway, SyncTransaction& transaction,
                            const SharedMortgagesV1& family,
                            const QList<MortgagePreferenceRemovalV1>& removals,
                            const MortgageInputCheck& check);
};

}  // namespace corvel::data
