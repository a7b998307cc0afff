#pragma once

#include "corvel_data/owner/canonical_replica_seed.h"
#include "corvel_data/replica/shared_expense_category_v1.h"
#include "corvel_data/replica/shared_portfolio_v1.h"
#include "corvel_data/replica/shared_settings_v1.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QList>

#include <expected>

namespace corvel::data {

// What a workspace database built from a replica starts from, in place of the rows the
// bootstrap would create with fresh ids: the replica's portfolio, its settings and its built-in
// expense categories, under the replica's ids. Custom categories come later with the rest of the
// replica. Immutable.
class CanonicalReplicaSeedV1 final : public CanonicalReplicaSeed {
public:
    // The seed of one portfolio's built-in set: the settings belong to the portfolio, every
    // category too, no two categories share an id, and the categories' built-in keys are exactly
    // the keys of the built-in catalogue, each once (a custom category counts as a key of its
    // own). Any breach is "replica_seed_identity_mismatch".
    static std::expected<CanonicalReplicaSeedV1, sync::SyncFailure> create(
        QList<SharedExpenseCategoryV1> categories, SharedPortfolioV1 portfolio,
        SharedSettingsV1 settings);

    const SharedPortfolioV1& portfolio() const { return portfolio_; }
    const SharedSettingsV1& settings() const { return settings_; }
    // In the order given.
    const QList<SharedExpenseCategoryV1>& categories() const { return categories_; }

    // In one transaction of the fresh database: requires every table but "schema_metadata" and
    // "migration_history" to be empty (else sync::SyncFailure "replica_seed_database_not_empty"),
    // then inserts the active portfolio row, its settings row with the device defaults of a new
    // workspace (locale "en-US", theme "system", backup reminder on) and one row per category.
    // A row the schema refuses throws its sqlite::SqliteError; on any failure nothing is written.
    void initialize(PortfolioDatabase& database) const override;

private:
    CanonicalReplicaSeedV1(QList<SharedExpenseCategoryV1> categories, SharedPortfolioV1 portfolio,
                           SharedSettingsV1 settings);

    QList<SharedExpenseCategoryV1> categories_;
    SharedPortfolioV1 portfolio_;
    SharedSettingsV1 settings_;
};

}  // namespace corvel::data
