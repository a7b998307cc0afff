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

// The code a call failed with, or "ok".
inline QString syncOutcome(const std::function<void()>& call) {
    try {
        call();
        return QStringLiteral("ok");
    } catch (const sync::SyncFailure& failure) {
        return failure.code;
    } catch (const sync::ProtocolFormatError& failure) {
        return QStringLiteral("format:") + failure.code;
    } catch (const sqlite::SqliteError& failure) {
        return QStringLiteral("sqlite:") + failure.message();
    } catch (const std::exception& failure) {
        return QStringLiteral("error:") + QString::fromUtf8(failure.what());
    }
}

inline QString hexOf(char digit) {
    return QString(64, QChar::fromLatin1(digit));
}

// The trust state as the store asks it, for tests of the store core: a fixed membership, the
// peers the test sets and an optional current dataset. It verifies no signature, so every
// verification refuses.
class StoreCoreAuthority final : public TrustSyncAuthority {
public:
    QString currentMembership() override { return hexOf('d'); }
    QSet<QString> activePeers() override {
        std::lock_guard lock(mutex);
        return peers;
    }
    void requireCurrentDataset(const QString& generation) override {
        std::lock_guard lock(mutex);
        if (currentDataset && *currentDataset != generation) {
            failSync("dataset_replacement_required");
        }
    }
    void verifyClock(const sync::CanonicalMap&) override { failSync("clock_not_authorized"); }
    void verifyClockProof(const sync::CanonicalMap&) override { failSync("clock_not_authorized"); }
    void verifyCheckpoint(const QString&, const QByteArray&) override {
        failSync("checkpoint_not_authorized");
    }
    void verifyOperation(const sync::CanonicalMap&) override {
        failSync("operation_not_authorized");
    }
    void verifyDatasetOperation(const sync::CanonicalMap&, const sync::CanonicalMap&) override {
        failSync("operation_not_authorized");
    }
    QString verifyReplacement(const sync::CanonicalMap&) override {
        failSync("dataset_proposal_unauthorized");
    }

    std::mutex mutex;
    QSet<QString> peers;
    std::optional<QString> currentDataset;
};

class StoreCoreFiles final : public VerifiedBlobFiles {
public:
    bool hasVerifiedBytes(const QString&) override { return false; }
};

class StoreCoreClock final : public OriginSyncClock {
public:
    ClockCommit next(const std::optional<sync::CanonicalMap>&,
                     const std::optional<sync::CanonicalMap>&) override {
        failSync("clock_calibration_required");
    }
};

// A real workspace database at schema 61 per test (a copy of one made once per process) and
// the store attached to it.
class SyncStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QFile::copy(templateDatabase(), path())); }

    QString path() const { return directory_.filePath(QStringLiteral("workspace.sqlite3")); }

    SyncIdentity identity() const {
        return SyncIdentity::create(hexOf('1'), hexOf('2'), hexOf('3')).value();
    }

    // The desktop's own connection set-up; `adjust` runs after it.
    std::unique_ptr<PortfolioDatabase> openDatabase(
        const std::function<void(sqlite::Connection&)>& adjust = {}) {
        return openDatabaseAt(path(), adjust);
    }

    std::unique_ptr<SyncStore> attach(PortfolioDatabase& database,
                                      std::optional<SyncIdentity> as = std::nullopt) {
        return SyncStore::attach({}, authority, std::make_shared<StoreCoreFiles>(),
                                 std::make_shared<StoreCoreClock>(), database,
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

    std::shared_ptr<StoreCoreAuthority> authority = std::make_shared<StoreCoreAuthority>();

private:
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

    QTemporaryDir directory_;
};

}  // namespace corvel::data::testing
