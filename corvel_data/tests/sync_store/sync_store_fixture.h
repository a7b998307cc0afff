#pragma once

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/migrations/portfolio_schema_migration.h"
#include "corvel_data/owner/desktop_sqlite_settings.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sync_store/clock_commit.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_identity.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_data/sync_store/trust_sync_authority.h"
#include "corvel_data/tests/sync_store/sync_test_trust.h"

#include <QFile>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace corvel::data::testing {

inline QString hexOf(char digit) {
    return QString(64, QChar::fromLatin1(digit));
}

// A real workspace database at schema 61 per test (a copy of one made once per process) and
// the store attached to it.
class SyncStoreTest : public ::testing::Test {
private:
    QTemporaryDir directory_;

protected:
    void SetUp() override { ASSERT_TRUE(QFile::copy(templateDatabase(), path())); }

    QString path() const { return directory_.filePath(QStringLiteral("workspace.sqlite3")); }

    // This desktop: member 0 of the test group.
    SyncIdentity identity() const {
        const TrustMember self = authority->member(0);
        return SyncIdentity::create(self.key.device(), authority->environment(), self.origin)
            .value();
    }

    // The desktop's own connection set-up; `adjust` runs after it.
    std::unique_ptr<PortfolioDatabase> openDatabase(
        const std::function<void(sqlite::Connection&)>& adjust = {}) {
        return openDatabaseAt(path(), adjust);
    }

    std::unique_ptr<SyncStore> attach(PortfolioDatabase& database,
                                      std::optional<SyncIdentity> as = std::nullopt) {
        return SyncStore::attach({}, authority, files,
                                 std::make_shared<TestOriginClock>(authority, 0), database,
                                 as.value_or(identity()));
    }

    static std::unique_ptr<PortfolioDatabase> openDatabaseAt(
        const QString& file, const std::function<void(sqlite::Connection&)>& adjust = {}) {
        sqlite::OpenOptions options;
        options.mode = sqlite::OpenMode::ReadWrite;
        auto connection = sqlite::Connection::open(file, options);
        if (!connection || !configureDesktopSqlite(*connection)) {
            throw std::runtime_error("cannot open the test workspace");
        }
        if (adjust) {
            adjust(*connection);
        }
        return std::make_unique<PortfolioDatabase>(std::move(*connection),
                                                   std::make_shared<PortfolioSchemaMigration>());
    }

    // The whole content of a database as SQLite reads it: every schema row and every row of
    // every table, with storage classes, and the user version.
    static QStringList dump(sqlite::Connection& connection) {
        QStringList lines;
        lines << QStringLiteral("user_version=%1").arg(connection.userVersion().value_or(-1));
        const QList<SqlRow> objects = selectRows(
            connection, "SELECT type,name,tbl_name,sql FROM sqlite_master ORDER BY rowid");
        for (const SqlRow& object : objects) {
            lines << object.values.first().toString() + u'|' + object.text(u"name") + u'|' +
                         object.text(u"sql");
            if (object.text(u"type") != QStringLiteral("table")) {
                continue;
            }
            const QByteArray table = object.text(u"name").toUtf8();
            for (const SqlRow& row :
                 selectRows(connection, "SELECT * FROM \"" + table + "\" ORDER BY rowid")) {
                QStringList cells;
                for (const QVariant& value : row.values) {
                    cells << (value.isNull()
                                  ? QStringLiteral("NULL")
                                  : QString::fromLatin1(value.typeName()) + u':' +
                                        (value.typeId() == QMetaType::QByteArray
                                             ? QString::fromLatin1(value.toByteArray().toHex())
                                             : value.toString()));
                }
                lines << table + u'>' + cells.join(u'|');
            }
        }
        return lines;
    }

    std::shared_ptr<TestTrustAuthority> authority = std::make_shared<TestTrustAuthority>();
    std::shared_ptr<TestBlobFiles> files =
        std::make_shared<TestBlobFiles>(directory_.filePath(QStringLiteral("blobs")));

    // A workspace database file at schema 61 without any journal table, made once per process.
    static QString templateDatabase() {
        static const QString file = [] {
            static QTemporaryDir directory;
            const QString made = directory.filePath(QStringLiteral("template.sqlite3"));
            sqlite::OpenOptions options;
            auto connection = sqlite::Connection::open(made, options);
            if (!connection || !configureDesktopSqlite(*connection)) {
                throw std::runtime_error("cannot create the template workspace");
            }
            PortfolioDatabase database(std::move(*connection),
                                       std::make_shared<PortfolioSchemaMigration>());
            if (!database.ensureOpen()) {
                throw std::runtime_error("cannot create the template workspace schema");
            }
            // One file without a write-ahead log, so that a copy is the whole database.
            if (!database.connection().exec("PRAGMA wal_checkpoint(TRUNCATE)") ||
                !database.connection().setJournalMode(sqlite::JournalMode::Delete)) {
                throw std::runtime_error("cannot checkpoint the template workspace");
            }
            database.close();
            return made;
        }();
        return file;
    }
};

// The fixture with its workspace opened and a store attached to it: the default store of
// `attach` unless a fixture attaches its own.
class AttachedStoreTest : public SyncStoreTest {
protected:
    void SetUp() override {
        SyncStoreTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        database = openDatabase();
        store = attachStore(*database);
    }

    virtual std::unique_ptr<SyncStore> attachStore(PortfolioDatabase& on) { return attach(on); }

    std::unique_ptr<PortfolioDatabase> database;
    std::unique_ptr<SyncStore> store;
};

}  // namespace corvel::data::testing
