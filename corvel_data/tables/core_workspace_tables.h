#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/tables/table_descriptor.h"

#include <QString>

#include <expected>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// The five tables every workspace database starts from: the schema metadata row, the
// migration history, the portfolios, their settings and the append-only audit events.
namespace core_workspace_tables {

const TableDescriptor& schemaMetadataRows();
const TableDescriptor& migrationHistoryRows();
const TableDescriptor& portfolioRows();
const TableDescriptor& portfolioSettingsRows();
const TableDescriptor& auditEventRows();

// The settings table of the oldest files: portfolio_id, currency_code, locale_tag,
// first_day_of_week, created_at, updated_at with their checks only.
const TableDescriptor& schemaOnePortfolioSettingsRows();

// CREATE [UNIQUE] INDEX statements.
inline constexpr char portfoliosOneActiveIndex[] =
    "CREATE UNIQUE INDEX portfolios_one_active ON portfolios (is_active) WHERE is_active = 1";
inline constexpr char auditEventsCorrelationIndex[] =
    "CREATE INDEX audit_events_correlation ON audit_events (correlation_id)";
inline constexpr char auditEventsPortfolioTimeIndex[] =
    "CREATE INDEX audit_events_portfolio_time ON audit_events (portfolio_id, occurred_at)";
// Created with IF NOT EXISTS: the repository-contract step and fresh creation both make it.
inline constexpr char auditRepositoryHistoryIndex[] =
    "CREATE INDEX IF NOT EXISTS audit_repository_history ON audit_events (portfolio_id, "
    "occurred_at DESC, id DESC)";

inline constexpr char auditEventsRejectUpdateTrigger[] =
    "CREATE TRIGGER audit_events_reject_update BEFORE UPDATE ON audit_events BEGIN SELECT "
    "RAISE(ABORT, 'audit_events_append_only'); END";
inline constexpr char auditEventsRejectDeleteTrigger[] =
    "CREATE TRIGGER audit_events_reject_delete BEFORE DELETE ON audit_events BEGIN SELECT "
    "RAISE(ABORT, 'audit_events_append_only'); END";

// Creates both append-only triggers of audit_events. Opens no transaction.
std::expected<void, PersistenceError> createAppendOnlyTriggers(sqlite::Connection& connection);

// Rebuilds the five core tables to their current definitions, keeping every row (upgrade from
// schema 1, and the canonicalisation of files found at schema 2). The audit triggers are
// dropped and left for the caller to create again. Runs statement by statement and opens no
// transaction: the caller decides.
std::expected<void, PersistenceError> upgradeAuditEventsActionConstraint(
    sqlite::Connection& connection);

}  // namespace core_workspace_tables
}  // namespace corvel::data
