#pragma once

namespace corvel::data {

class PortfolioPersistenceGateway;
class SharedIncomeFamilyV1;
class SyncTransaction;

// Writes a target income family into the seven income tables of its portfolio inside the caller's
// open sync transaction. It never deletes: the target must extend the stored family (the rules of
// SharedIncomeFamilyV1::changesSince). Every check runs before the first write: no key may belong
// to a row of another portfolio, every listing must lie in the portfolio with the value's currency,
// and the listings, platforms and import batches a payout breakdown names must lie in the
// portfolio. The writes then go in an order that the tables' triggers accept at every step: stays
// are written incomplete, narrowed to each new night in turn while its nightly value goes in,
// restored, and set to their final state last; transactions stay unarchived until the end so that
// duplicates of archived lines can be written. Unchanged extensions and existing nightly values
// and receipts are never touched. Finally the family is read back and must equal the target.
class SharedIncomeWriterV1 {
public:
    // Throws sync::SyncFailure: "transaction_ended", "wrong_projection_owner",
    // "income_portfolio_mismatch", "income_removal_requires_tombstone",
    // "income_history_requires_rebase", "income_identity_collision",
    // "income_property_requires_resolution", "income_reference_requires_resolution",
    // "income_projection_mismatch", or a capture failure of the stored family; a payout text that
    // is no breakdown object throws sync::ProtocolFormatError. A trigger's abort is not caught.
    // The caller rolls its transaction back on any of them.
    void materialize(PortfolioPersistenceGateway& gateway, SyncTransaction& transaction,
                     const SharedIncomeFamilyV1& family) const;
};

}  // namespace corvel::data
