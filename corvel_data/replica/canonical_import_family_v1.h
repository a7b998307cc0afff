#pragma once

#include <functional>

namespace corvel::data {

class PortfolioPersistenceGateway;
class SharedImportsV1;
class SyncTransaction;

// Writes a target import family into the four import tables of its portfolio inside the caller's
// open sync transaction, in an order that the tables' triggers accept at every step: new batches
// go in pending, every active mapping is archived before any mapping goes in, a new row with a
// mapping goes in while that mapping alone is active, rows that gain a link are ready while the
// records the links name are written (through `writeLinkedRecords`) and the links go in, then the
// rows take their committed statuses, the batches commit, the rows take their final statuses, the
// batches roll back, and the mappings take their final states. Nothing is ever deleted. The target
// must extend the stored family (SharedImportsV1::changesSince); every check of identity and
// listing runs before the first write; the family is read back at the end and must equal the
// target.
class CanonicalImportFamilyV1 {
public:
    // A link that the current state of its record would refuse goes in only while the transaction
    // carries a historical financial load (HistoricalFinancialLoadV1::current), with the link
    // guard suspended for that insert alone. Throws sync::SyncFailure:
    // "transaction_ended", "wrong_projection_owner", the codes of changesSince, a capture failure
    // of the stored family, "import_identity_collision", "import_missing_property",
    // "import_missing_linked_record", "import_expense_authority_requires_rebase",
    // "import_historical_expense_source_invalid", "import_historical_row_source_invalid",
    // "import_cancellation_history_requires_rebase", "import_cancellation_source_invalid",
    // "import_digest_mismatch", the load's own failures, and whatever `writeLinkedRecords`
    // throws; a trigger's abort is not caught. The caller rolls its transaction back on any of
    // them.
    void materialize(PortfolioPersistenceGateway& gateway, SyncTransaction& transaction,
                     const SharedImportsV1& family,
                     const std::function<void()>& writeLinkedRecords) const;
};

}  // namespace corvel::data
