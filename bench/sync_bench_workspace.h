#pragma once

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/migrations/portfolio_schema_migration.h"
#include "corvel_data/owner/desktop_sqlite_settings.h"
#include "corvel_data/sqlite/connection.h"

#include <QString>

#include <memory>
#include <stdexcept>

namespace corvel::data {

// A workspace database at `file` configured as the desktop configures its own; not yet opened
// to its schema.
inline std::unique_ptr<PortfolioDatabase> openSyncBenchWorkspace(const QString& file) {
    auto connection = sqlite::Connection::open(file, sqlite::OpenOptions{});
    if (!connection || !configureDesktopSqlite(*connection)) {
        throw std::runtime_error("cannot open the bench workspace");
    }
    return std::make_unique<PortfolioDatabase>(std::move(*connection),
                                               std::make_shared<PortfolioSchemaMigration>());
}

}  // namespace corvel::data
