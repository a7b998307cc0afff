#pragma once

#include "corvel_data/database/portfolio_database_gateway.h"
#include "corvel_data/migrations/portfolio_schema_migration.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_domain/contracts/services/storage_capacity_probe.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <QFileInfo>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

namespace corvel::data::testing {

// A workspace file opened through the gateway in WAL mode, as the application opens it (a new
// file gets the schema and the active portfolio); `synchronous` relaxes durability where a test
// does not need it; `repairs` run at the open as the application's do. Throws when the workspace
// does not open.
inline std::unique_ptr<PortfolioDatabaseGateway> openTestWorkspace(
    const QString& file, std::optional<sqlite::Synchronous> synchronous = std::nullopt,
    std::shared_ptr<PortfolioStartupRepairs> repairs = nullptr) {
    PortfolioDatabaseOpenArguments arguments;
    arguments.connectionFactory = [file, synchronous] {
        sqlite::OpenOptions options;
        options.journalMode = sqlite::JournalMode::Wal;
        if (synchronous) {
            options.synchronous = *synchronous;
        }
        return sqlite::Connection::open(file, options);
    };
    arguments.idGenerator = std::make_shared<domain::DomainIdGenerator>();
    arguments.migrationStrategy = std::make_shared<PortfolioSchemaMigration>();
    arguments.capacityProbe =
        std::make_shared<domain::VolumeStorageCapacityProbe>(QFileInfo(file).absolutePath(), 1);
    arguments.startupRepairs = std::move(repairs);
    auto opened = PortfolioDatabaseGateway::open(std::move(arguments));
    auto* ready = std::get_if<PortfolioDatabaseReady>(&opened);
    if (ready == nullptr) {
        throw std::runtime_error("the workspace did not open");
    }
    return std::move(ready->gateway);
}

}  // namespace corvel::data::testing
