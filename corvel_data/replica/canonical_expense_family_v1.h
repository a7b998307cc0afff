#pragma once

#include "corvel_data/replica/shared_expenses_v1.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <expected>
#include <functional>

namespace corvel::data {

class PortfolioPersistenceGateway;
class SyncTransaction;

// Reads the expense family of a portfolio from `expenses` and `expense_stay_links` and writes a
// family back into them. Holds no state.
class CanonicalExpenseFamilyV1 {
public:
    // The portfolio's family, read on the gateway's connection. A stored row that breaks a value
    // rule is "invalid_expense_value"; a family that breaks a snapshot rule carries the
    // snapshot's code; nothing is skipped. Database failures are thrown as sqlite::SqliteError.
    static std::expected<SharedExpensesV1, sync::SyncFailure> capture(
        PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId);

    // Writes `family` inside the open transaction of the gateway's database, after checking that
    // it moves forward from the stored family and that every parent row it needs is there.
    // Archived parents are lifted for the write and archived again with their exact instant.
    // Expenses are written in two passes, committed ones first as "required", with
    // `materializeAllocations` (when given) between them to write their allocations; link
    // versions are only added. The tables must read back as `family`. Throws sync::SyncFailure
    // (the codes of changesSince, "expense_categories_unavailable",
    // "expense_identity_collision", "expense_parent_missing", "expense_utility_services_invalid",
    // "expense_portfolio_missing", "expense_stay_parent_missing",
    // "expense_authority_requires_rebase", "expense_digest_mismatch", "transaction_ended",
    // "wrong_projection_owner"); statement failures pass as sqlite::SqliteError. The caller's
    // transaction rolls back whatever was written.
    static void materialize(PortfolioPersistenceGateway& gateway, SyncTransaction& transaction,
                            const SharedExpensesV1& family,
                            const std::function<void()>& materializeAllocations = {});
};

}  // namespace corvel::data
