#pragma once

#include "corvel_data/replica/shared_expense_category_v1.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QList>

#include <expected>

namespace corvel::data {

class PortfolioPersistenceGateway;
class SyncTransaction;

// Reads and writes the expense category values of one portfolio. Stateless.
class SharedExpenseCategoryWriterV1 {
public:
    // Every category of the portfolio, archived ones included, sorted by id text.
    // "expense_category_capture_failed" when the repository read fails; a stored row that is no
    // valid value gives "invalid_expense_category".
    static std::expected<QList<SharedExpenseCategoryV1>, sync::SyncFailure> capture(
        PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId);

    // Makes `expense_categories` hold exactly `categories` for the portfolio, inside the open
    // transaction. Categories are never removed and their identity never changes: only the
    // name, order, archive and modified instants of a stored category may differ. Every check
    // runs before the first write; a category whose content is already stored is not written.
    // Throws sync::SyncFailure: "transaction_ended", "wrong_projection_owner",
    // "invalid_expense_category_set" (a repeated id or another portfolio's category),
    // "duplicate_expense_category_builtin", "expense_category_removal_requires_tombstone",
    // "expense_category_identity_changed", "expense_category_identity_collision" (the id belongs
    // to another portfolio), or a failure of capture; database errors pass through.
    static void materialize(PortfolioPersistenceGateway& gateway, SyncTransaction& transaction,
                            const domain::DomainId& portfolioId,
                            const QList<SharedExpenseCategoryV1>& categories);

    // Inserts the category's row, every column from its content, inside the open transaction.
    static void insertRow(SyncTransaction& transaction, const SharedExpenseCategoryV1& category);
};

}  // namespace corvel::data
