#pragma once

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/migrations/portfolio_schema_migration.h"
#include "corvel_data/owner/desktop_sqlite_settings.h"
#include "corvel_data/sqlite/connection.h"

#include <QHash>
#include <QString>
#include <QTemporaryDir>

#include <functional>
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

// The workspace file for `rows`, made once in `directory` and kept in `made`: opened to its
// schema, filled by `fill`, then closed as one file without a write-ahead log, so that a copy is
// the whole database.
inline QString syncBenchTemplate(QHash<int, QString>& made, const QTemporaryDir& directory,
                                 int rows, const std::function<void(PortfolioDatabase&)>& fill) {
    const auto found = made.constFind(rows);
    if (found != made.constEnd()) {
        return *found;
    }
    const QString file = directory.filePath(QStringLiteral("journal-%1.sqlite3").arg(rows));
    {
        auto database = openSyncBenchWorkspace(file);
        if (!database->ensureOpen()) {
            throw std::runtime_error("cannot create the bench workspace schema");
        }
        fill(*database);
        (void)database->connection().exec("PRAGMA wal_checkpoint(TRUNCATE)");
        (void)database->connection().setJournalMode(sqlite::JournalMode::Delete);
        database->close();
    }
    made.insert(rows, file);
    return file;
}

}  // namespace corvel::data
