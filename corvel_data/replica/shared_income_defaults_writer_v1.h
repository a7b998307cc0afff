#pragma once

#include "corvel_data/replica/income_default_removal_v1.h"
#include "corvel_data/replica/shared_income_default_v1.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QList>

#include <expected>

namespace corvel::data {

class PortfolioPersistenceGateway;
class SyncTransaction;

// Reads and writes a portfolio's fee schedules and fee preferences as replica values.
class SharedIncomeDefaultsWriterV1 {
public:
    // Every fee schedule and fee preference of the portfolio, read on the gateway's connection,
    // sorted by the unit key of their changes (so the order does not depend on the rows'
    // insertion order). A stored schedule's JSON is re-encoded canonically before it is decoded.
    // A stored row that breaks a rule is "invalid_shared_fee_schedule" or
    // "invalid_shared_fee_preference"; a schedule text that is not JSON is the reader's code
    // "invalid_json". Database failures are thrown as sqlite::SqliteError.
    static std::expected<QList<SharedIncomeDefaultV1>, sync::SyncFailure> capture(
        PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId);

    // Writes the complete list of the portfolio's income defaults inside the open transaction of
    // the gateway's database: each removal deletes the value it names, each default is written
    // with materialize, and the tables must then hold exactly `defaults`. A stored default that
    // is neither listed nor removed is refused rather than deleted. Throws sync::SyncFailure
    // ("transaction_ended", "wrong_projection_owner", "duplicate_income_default_identity",
    // "wrong_income_default_portfolio", "income_default_removal_requires_rebase",
    // "income_default_removal_requires_tombstone", "invalid_income_default_scope",
    // "income_defaults_materialization_mismatch"); statement failures pass as
    // sqlite::SqliteError. The caller's transaction rolls back whatever was written.
    static void materializeFamily(PortfolioPersistenceGateway& gateway,
                                  SyncTransaction& transaction, const domain::DomainId& portfolioId,
                                  const QList<SharedIncomeDefaultV1>& defaults,
                                  const QList<IncomeDefaultRemovalV1>& removals);

    // Inserts or replaces one income default after checking that its listing platform is a row
    // of the listing and portfolio (and, for a fee schedule, the platform "airbnb"). Throws as
    // materializeFamily does ("invalid_income_default_scope", "wrong_income_default_portfolio",
    // "transaction_ended", "wrong_projection_owner").
    static void materialize(PortfolioPersistenceGateway& gateway, SyncTransaction& transaction,
                            const domain::DomainId& portfolioId,
                            const SharedIncomeDefaultV1& value);
};

}  // namespace corvel::data
