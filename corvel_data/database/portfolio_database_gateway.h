#pragma once

#include "corvel_data/analysis_configuration/sql_analysis_configuration_repository.h"
#include "corvel_data/configuration_history/sql_configuration_history_repository.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/database/portfolio_startup_repairs.h"
#include "corvel_data/documents/sql_document_repository.h"
#include "corvel_data/expenses/sql_expense_repository.h"
#include "corvel_data/income/sql_income_repository.h"
#include "corvel_data/lifecycle/sql_lifecycle_repository.h"
#include "corvel_data/portfolio_queries/sql_portfolio_query_repository.h"
#include "corvel_data/property_use/sql_property_use_repository.h"
#include "corvel_data/repositories/sql_audit_event_repository.h"
#include "corvel_data/repositories/sql_portfolio_repository.h"
#include "corvel_data/repositories/sql_property_scope_repository.h"
#include "corvel_domain/contracts/persistence/persistence_failure.h"
#include "corvel_domain/contracts/services/storage_capacity_probe.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <expected>
#include <functional>
#include <memory>
#include <variant>

namespace corvel::data {

class PortfolioDatabaseGateway;

struct PortfolioDatabaseOpenArguments {
    // Empty: the system clock.
    PortfolioDatabase::Clock clock;
    // Called once; opens the caller's file with the caller's connection set-up. The gateway
    // never chooses a file.
    std::function<std::expected<sqlite::Connection, sqlite::SqliteError>()> connectionFactory;
    // Shared by every repository that creates records.
    std::shared_ptr<domain::DomainIdGenerator> idGenerator;
    // Creates schema 61 or upgrades an older file.
    std::shared_ptr<PortfolioMigrationStrategy> migrationStrategy;
    // Asked before anything is opened; usually a VolumeStorageCapacityProbe on the folder
    // that holds the file.
    std::shared_ptr<const domain::StorageCapacityProbe> capacityProbe;
    // Empty: the file has no import records to repair (a copy opened only to be checked).
    std::shared_ptr<PortfolioStartupRepairs> startupRepairs;
    MigrationBoundaryObserver migrationBoundaryObserver;
};

struct PortfolioDatabaseReady {
    std::unique_ptr<PortfolioDatabaseGateway> gateway;
};

struct PortfolioDatabaseOpenFailed {
    domain::PersistenceFailure failure;
};

using PortfolioDatabaseOpenResult =
    std::variant<PortfolioDatabaseReady, PortfolioDatabaseOpenFailed>;

// The single schema_metadata row: one row, singleton 1, schema 61, contract "1.0.0" and the
// checksum of the last migration. "metadata_cardinality" or "metadata_content"; reads only.
std::expected<void, PersistenceError> verifyPortfolioSchemaMetadata(sqlite::Connection& connection);

// The one way into a workspace database: open checks and bootstraps the file and hands out
// the repositories, all bound to the same database; run (of the interface) is the unit of
// work. Used from one thread at a time, like its connection.
class PortfolioDatabaseGateway final : public PortfolioPersistenceGateway {
public:
    // Never throws. After the migration strategy has brought the file to schema 61, verifies
    // the metadata row, the migration history and the migration objects; then, in one
    // transaction, bootstraps the active portfolio with its settings and built-in expense
    // categories, runs the start-up repairs and checks every foreign key, and commits only
    // when that check passes, so a refused file keeps none of the open's writes (only what
    // the migration strategy itself committed). On failure the connection is closed.
    static PortfolioDatabaseOpenResult open(PortfolioDatabaseOpenArguments arguments);

    PortfolioDatabaseGateway(const PortfolioDatabaseGateway&) = delete;
    PortfolioDatabaseGateway& operator=(const PortfolioDatabaseGateway&) = delete;

    PortfolioDatabase& database() override { return *database_; }
    domain::DomainIdGenerator& idGenerator() override { return *idGenerator_; }
    const SqlPortfolioRepository& portfolios() const override { return portfolios_; }
    const SqlAuditEventRepository& auditEvents() const override { return auditEvents_; }
    SqlPropertyScopeRepository& scopes() override { return scopes_; }
    SqlPropertyUseRepository& propertyUse() override { return propertyUse_; }
    SqlExpenseRepository& expenses() override { return expenses_; }
    SqlIncomeRepository& income() override { return income_; }
    SqlConfigurationHistoryRepository& configurationHistory() override {
        return configurationHistory_;
    }
    SqlDocumentRepository& documents() override { return documents_; }
    SqlLifecycleRepository& lifecycle() override { return lifecycle_; }
    const SqlAnalysisConfigurationRepository& analysisConfiguration() const override {
        return analysisConfiguration_;
    }
    const SqlPortfolioQueryRepository& queries() const override { return queries_; }

    // Closes the connection; the gateway and its repositories must not be used afterwards.
    void dispose() { database_->close(); }

protected:
    std::expected<void, PersistenceError> runInTransaction(
        const std::function<std::expected<void, PersistenceError>()>& body) override;

private:
    PortfolioDatabaseGateway(std::unique_ptr<PortfolioDatabase> database,
                             std::shared_ptr<domain::DomainIdGenerator> idGenerator);

    std::unique_ptr<PortfolioDatabase> database_;
    std::shared_ptr<domain::DomainIdGenerator> idGenerator_;
    SqlPortfolioRepository portfolios_;
    SqlAuditEventRepository auditEvents_;
    SqlPropertyScopeRepository scopes_;
    SqlPropertyUseRepository propertyUse_;
    SqlExpenseRepository expenses_;
    SqlIncomeRepository income_;
    SqlConfigurationHistoryRepository configurationHistory_;
    SqlDocumentRepository documents_;
    SqlLifecycleRepository lifecycle_;
    SqlAnalysisConfigurationRepository analysisConfiguration_;
    SqlPortfolioQueryRepository queries_;
};

}  // namespace corvel::data
