#pragma once

#include "corvel_data/replica/shared_metric_target_v1.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QList>

#include <expected>

namespace corvel::data {

class PortfolioPersistenceGateway;
class SyncTransaction;

// Reads and writes the local metric targets of a portfolio as replica values. Holds no state.
class SharedMetricTargetWriterV1 {
public:
    // Every target of the portfolio in ascending id order, read on the gateway's connection. A
    // stored row that breaks a value rule is "invalid_metric_target_content"; nothing is skipped.
    // Database failures are thrown as sqlite::SqliteError.
    static std::expected<QList<SharedMetricTargetV1>, sync::SyncFailure> capture(
        PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId);

    // Writes the complete list of the portfolio's targets inside the open transaction of the
    // gateway's database. Targets are never removed; a stored target may only get its end date
    // once and change its archive instant. Throws sync::SyncFailure ("transaction_ended",
    // "wrong_projection_owner", "wrong_metric_target_portfolio", "duplicate_metric_target",
    // "metric_target_interval_conflict", "incomplete_metric_target_history",
    // "immutable_metric_target", "metric_target_history_requires_rebase"); statement failures
    // pass as sqlite::SqliteError. The caller's transaction rolls back whatever was written.
    static void materialize(PortfolioPersistenceGateway& gateway, SyncTransaction& transaction,
                            const domain::DomainId& portfolioId,
                            const QList<SharedMetricTargetV1>& targets);
};

}  // namespace corvel::data
