#pragma once

#include "corvel_data/database/portfolio_database_gateway.h"
#include "corvel_data/migrations/portfolio_schema_migration.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_domain/contracts/services/storage_capacity_probe.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <QString>

#include <memory>
#include <variant>

namespace corvel::bench {

// The benchmarks measure the database, not the free-space check of the volume.
class BenchRoomProbe final : public domain::StorageCapacityProbe {
public:
    bool hasCapacityForDatabaseOpen() const override { return true; }
};

// A workspace file at `path` with the live workspace's connection settings (WAL, durable
// writes), opened through the gateway, which creates the schema and the active portfolio of a
// new file; null when it does not open.
inline std::unique_ptr<data::PortfolioDatabaseGateway> openBenchWorkspace(const QString& path) {
    data::PortfolioDatabaseOpenArguments arguments;
    arguments.connectionFactory = [path] {
        data::sqlite::OpenOptions options;
        options.journalMode = data::sqlite::JournalMode::Wal;
        options.synchronous = data::sqlite::Synchronous::Full;
        return data::sqlite::Connection::open(path, options);
    };
    arguments.idGenerator = std::make_shared<domain::DomainIdGenerator>();
    arguments.migrationStrategy = std::make_shared<data::PortfolioSchemaMigration>();
    arguments.capacityProbe = std::make_shared<BenchRoomProbe>();
    auto opened = data::PortfolioDatabaseGateway::open(std::move(arguments));
    auto* ready = std::get_if<data::PortfolioDatabaseReady>(&opened);
    if (ready == nullptr) {
        return nullptr;
    }
    return std::move(ready->gateway);
}

}  // namespace corvel::bench
