#pragma once

#include "corvel_data/replica/shared_income_value_v1.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QList>

#include <expected>

namespace corvel::data {

class SyncTransaction;
namespace sqlite {
class Connection;
}

// The stored rows of the seven income tables of one portfolio, as the capture queries return
// them: plain data that can be handed to another thread.
struct IncomeNativeRows {
    QList<SqlRow> stays;
    QList<SqlRow> incomeTransactions;
    QList<SqlRow> stayNightlyValues;
    QList<SqlRow> adjustmentNightlyValues;
    QList<SqlRow> stayExtensions;
    QList<SqlRow> incomeExtensions;
    QList<SqlRow> operationReceipts;
};

// The whole income state of one portfolio as replica values, sorted by entity key in code-unit
// order and checked as a whole: no two values of one key, every value in the portfolio, every
// extension and night on its parent, adjustments and duplicates on a matching original, payout
// breakdowns agreeing with their transaction, and no source key, fingerprint, request or night
// claimed twice. Exists only once checked; immutable.
class SharedIncomeFamilyV1 {
public:
    // Sorts and checks the values; the first broken rule, in entity-key order, decides the code:
    // "duplicate_income_identity", "income_portfolio_mismatch", "income_parent_missing",
    // "income_request_collision", "income_original_mismatch", "income_duplicate_mismatch",
    // "income_payout_mismatch", "income_adjustment_mismatch", "income_nightly_collision",
    // "income_active_nightly_mismatch", "income_stay_mismatch", "income_source_collision", or
    // the payout breakdown reader's format message for a breakdown it refuses.
    static std::expected<SharedIncomeFamilyV1, sync::SyncFailure> create(
        domain::DomainId portfolioId, QList<SharedIncomeValueV1> values);
    // Decodes every row with decodeIncomeNativeRowV1 (stays first, receipts last) and builds the
    // family. Pure: it touches nothing but its inputs, so it may run on any thread.
    static std::expected<SharedIncomeFamilyV1, sync::SyncFailure> decodeRows(
        domain::DomainId portfolioId, const IncomeNativeRows& rows);
    // Reads the portfolio's rows with one query per table (nights through the portfolio's stays
    // and transactions) and builds the family. Only reads. Failures as decodeRows; SQLite
    // failures are thrown as sqlite::SqliteError.
    static std::expected<SharedIncomeFamilyV1, sync::SyncFailure> capture(
        sqlite::Connection& connection, const domain::DomainId& portfolioId);
    // The same inside an open sync transaction; its failures are thrown as it throws them.
    static std::expected<SharedIncomeFamilyV1, sync::SyncFailure> capture(
        SyncTransaction& transaction, const domain::DomainId& portfolioId);
    static IncomeNativeRows captureRows(sqlite::Connection& connection,
                                        const domain::DomainId& portfolioId);

    const domain::DomainId& portfolioId() const { return portfolioId_; }
    const QList<SharedIncomeValueV1>& values() const { return values_; }

    // The change of every value that is new or differs from `previous` (the same portfolio's
    // earlier family), in entity-key order; empty for an unchanged family. Income history only
    // grows: "income_portfolio_mismatch" for another portfolio, "income_removal_requires_tombstone"
    // when a value of `previous` is missing, "income_history_requires_rebase" when one changed an
    // identity field; the first such value of `previous` decides. Pure.
    std::expected<sync::CanonicalList, sync::SyncFailure> changesSince(
        const SharedIncomeFamilyV1& previous) const;

private:
    SharedIncomeFamilyV1(domain::DomainId portfolioId, QList<SharedIncomeValueV1> values);

    domain::DomainId portfolioId_;
    QList<SharedIncomeValueV1> values_;
};

}  // namespace corvel::data
