#pragma once

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/migrations/portfolio_schema_migration.h"
#include "corvel_data/owner/desktop_sqlite_settings.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tests/sqlite/sqlite_test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace corvel::data::testing {

inline sqlite::Connection openDesktopConnection(const QString& path) {
    auto connection = sqlite::Connection::open(path);
    if (!connection) {
        throw std::runtime_error(connection.error().toString().toStdString());
    }
    if (auto set = configureDesktopSqlite(*connection); !set) {
        throw std::runtime_error(set.error().toString().toStdString());
    }
    return std::move(*connection);
}

// Each test gets its own copy of one schema-61 workspace file that the desktop created (WAL,
// no rows but the metadata and history), made once per test suite.
class FreshWorkspaceTest : public sqlite::testing::SqliteTest {
protected:
    static void SetUpTestSuite() {
        templateDir_ = std::make_unique<QTemporaryDir>();
        PortfolioDatabase database(openDesktopConnection(templatePath()),
                                   std::make_shared<PortfolioSchemaMigration>());
        if (!database.ensureOpen()) {
            throw std::runtime_error("creating the schema-61 file failed");
        }
        database.close();
    }

    static void TearDownTestSuite() { templateDir_.reset(); }

    // A copy of the fresh file named `name` in this test's directory.
    QString freshCopy(const QString& name = QStringLiteral("brimwell.sqlite3")) const {
        const QString path = pathOf(name);
        if (!QFile::copy(templatePath(), path)) {
            throw std::runtime_error("copying the fresh file failed");
        }
        return path;
    }

private:
    static QString templatePath() { return templateDir_->filePath("fresh.sqlite3"); }

    inline static std::unique_ptr<QTemporaryDir> templateDir_;
};

}  // namespace corvel::data::testing
