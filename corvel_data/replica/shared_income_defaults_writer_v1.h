#pragma once

#include "corvel_data/replica/shared_income_default_v1.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QList>

#include <expected>

namespace corvel::data {

class PortfolioPersistenceGateway;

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
};

}  // namespace corvel::data
