#include "corvel_data/migrations/portfolio_file_migration_runner.h"

#include "corvel_data/database/migration_registry.h"
#include "corvel_data/tests/migrations/workspace_fixture.h"

#include <QDir>
#include <QFileInfo>

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace corvel::data {
namespace {

using testing::fileBytes;
using testing::writeWorkspaceAtVersion;

class FileMigrationRunner : public sqlite::testing::SqliteTest {
protected:
    QString path = pathOf(QStringLiteral("brimwell.sqlite3"));

    // The owner's settings, except that test files need no durability.
    static MigrationConnectionSetup desktopSetup() {
        return [](sqlite::Connection& connection) -> std::expected<void, sqlite::SqliteError> {
            return connection.exec(
                "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF; "
                "PRAGMA busy_timeout = 5000");
        };
    }

    MigrationRunResult migrate(PortfolioFileMigrationRunner::Options options = {}) {
        auto generator = std::make_shared<domain::DomainIdGenerator>();
        PortfolioFileMigrationRunner runner(path, generator, desktopSetup(), std::move(options));
        return runner.migrate();
    }

    // The files beside the database other than the database itself.
    QStringList leftovers() const {
        QStringList names = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files);
        names.removeAll(QStringLiteral("brimwell.sqlite3"));
        return names;
    }

    static const MigrationRunReport& report(const MigrationRunResult& result) {
        if (const auto* failed = std::get_if<MigrationRunFailed>(&result)) {
            throw std::runtime_error("run failed: " + failed->failure.code.toStdString());
        }
        return std::get<MigrationRunSucceeded>(result).report;
    }

    static MigrationRunFailure failureOf(const MigrationRunResult& result) {
        if (!std::holds_alternative<MigrationRunFailed>(result)) {
            throw std::runtime_error("run unexpectedly succeeded");
        }
        return std::get<MigrationRunFailed>(result).failure;
    }

    static QStringList idsAbove(int version) {
        QStringList ids;
        for (const PortfolioMigrationDescriptor& descriptor : portfolioMigrationRegistry()) {
            if (descriptor.version() > version) {
                ids << descriptor.migrationId();
            }
        }
        return ids;
    }

    QString migratedFingerprint() {
        sqlite::Connection connection = testing::openFile(path);
        EXPECT_EQ(connection.userVersion().value(), 61);
        return testing::fingerprintOf(connection);
    }
};

TEST_F(FileMigrationRunner, MissingFileIsCreatedThroughAStagedCopy) {
    const MigrationRunReport created = report(migrate());
    EXPECT_EQ(created.sourceVersion, 0);
    EXPECT_EQ(created.targetVersion, 61);
    EXPECT_EQ(created.appliedMigrationIds, idsAbove(0));
    EXPECT_TRUE(created.verified);
    EXPECT_EQ(migratedFingerprint(), QString::fromLatin1(reviewedPortfolioSchemaFingerprint));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();

    // A current file is verified where it is: no copy, nothing applied.
    const MigrationRunReport again = report(migrate());
    EXPECT_EQ(again.sourceVersion, 61);
    EXPECT_TRUE(again.appliedMigrationIds.isEmpty());
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(FileMigrationRunner, OlderFilesReachTheFreshSchemaAndKeepTheirRows) {
    ASSERT_TRUE(QDir(pathOf(QString())).mkdir(QStringLiteral("fixtures")));
    const auto fixture = [this](int version) {
        return pathOf(QStringLiteral("fixtures/v%1.sqlite3").arg(version));
    };
    testing::writeWorkspaceAtEveryVersion(fixture);
    for (const int version : {1, 2, 12, 26, 35, 36, 54, 60}) {
        SCOPED_TRACE(version);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(fixture(version), path));
        const MigrationRunReport upgraded = report(migrate());
        EXPECT_EQ(upgraded.sourceVersion, version);
        EXPECT_EQ(upgraded.appliedMigrationIds, idsAbove(version));
        EXPECT_EQ(migratedFingerprint(), QString::fromLatin1(reviewedPortfolioSchemaFingerprint));
        sqlite::Connection connection = testing::openFile(path);
        EXPECT_EQ(rows(connection,
                       "SELECT id, display_name, currency_code, locale_tag FROM "
                       "portfolios JOIN portfolio_settings ON portfolio_id = id"),
                  QStringList{QStringLiteral("%1|Lake houses|EUR|de-DE")
                                  .arg(QLatin1String(testing::fixturePortfolioId))});
        EXPECT_EQ(connection.scalar<std::int64_t>("SELECT count(*) FROM migration_history")
                      .value()
                      .value_or(0),
                  61);
        connection.close();
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
    }
}

TEST_F(FileMigrationRunner, NewerFileIsRefusedAndLeftByteIdentical) {
    writeWorkspaceAtVersion(path, 40);
    {
        sqlite::Connection connection = testing::openFile(path);
        ok(connection.setUserVersion(62));
    }
    const QByteArray before = fileBytes(path);
    const MigrationRunFailure refused = failureOf(migrate());
    EXPECT_EQ(refused.kind, MigrationRunFailureKind::unsupportedNewerSchema);
    EXPECT_EQ(refused.code, QLatin1String("migration_schema_newer_than_app"));
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

TEST_F(FileMigrationRunner, CorruptHistoryQuarantinesTheCopyAndKeepsTheSource) {
    writeWorkspaceAtVersion(path, 40);
    {
        sqlite::Connection connection = testing::openFile(path);
        ok(
            connection.exec("UPDATE migration_history SET compatibility_note = 'Edited.' WHERE "
                            "migration_id = '0012-repository-contracts'"));
    }
    const QByteArray before = fileBytes(path);
    const MigrationRunFailure refused = failureOf(migrate());
    EXPECT_EQ(refused.kind, MigrationRunFailureKind::checksumMismatch);
    EXPECT_EQ(refused.code, QLatin1String("migration_metadata_or_checksum_invalid"));
    ASSERT_TRUE(refused.cause.has_value());
    EXPECT_EQ(refused.cause->code(), QLatin1String("db_metadata_invalid"));
    EXPECT_EQ(fileBytes(path), before);
    const QStringList left = leftovers();
    ASSERT_EQ(left.size(), 1) << left.join(u' ').toStdString();
    EXPECT_TRUE(left.first().startsWith(QStringLiteral("brimwell.sqlite3.migration-stage-")));
    EXPECT_TRUE(left.first().endsWith(QStringLiteral(".failed")));
}

// A failure at any step boundary leaves the source as it was and the staged copy set aside.
TEST_F(FileMigrationRunner, FailureAtEveryStepBoundaryPreservesTheSource) {
    writeWorkspaceAtVersion(path, 1);
    const QByteArray before = fileBytes(path);
    for (int version = 2; version <= 61; ++version) {
        for (const MigrationBoundaryPhase phase :
             {MigrationBoundaryPhase::beforeApply, MigrationBoundaryPhase::afterApply}) {
            SCOPED_TRACE(version * 10 + static_cast<int>(phase));
            PortfolioFileMigrationRunner::Options options;
            options.faults.atBoundary =
                [version, phase](
                    const PortfolioMigrationDescriptor& descriptor,
                    MigrationBoundaryPhase seen) -> std::expected<void, PersistenceError> {
                if (descriptor.version() == version && seen == phase) {
                    return std::unexpected(PersistenceError(
                        InternalPersistenceError(QStringLiteral("injected crash"))));
                }
                return {};
            };
            const MigrationRunFailure interrupted = failureOf(migrate(std::move(options)));
            EXPECT_EQ(interrupted.kind, MigrationRunFailureKind::interrupted);
            EXPECT_EQ(interrupted.code, QLatin1String("migration_interrupted"));
            EXPECT_EQ(interrupted.migrationId,
                      std::optional<QString>(migrationForVersion(version)->migrationId()));
            ASSERT_TRUE(interrupted.cause.has_value());
            EXPECT_EQ(interrupted.cause->code(), QLatin1String("db_internal_failure"));
            EXPECT_EQ(fileBytes(path), before);
            const QStringList left = leftovers();
            ASSERT_EQ(left.size(), 1) << left.join(u' ').toStdString();
            EXPECT_TRUE(left.first().endsWith(QStringLiteral(".failed")));
            QFile::remove(pathOf(left.first()));
        }
    }
    // The untouched source still migrates.
    EXPECT_EQ(report(migrate()).sourceVersion, 1);
}

// A process that dies in the middle of the ladder leaves the source as it was; the staged copy
// stays under its staging name and is never mistaken for the workspace.
TEST_F(FileMigrationRunner, ProcessDeathDuringTheLadderLeavesTheSourceIntact) {
    writeWorkspaceAtVersion(path, 20);
    const QByteArray before = fileBytes(path);
    for (const int version : {21, 36, 55, 61}) {
        SCOPED_TRACE(version);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            PortfolioFileMigrationRunner::Options options;
            options.faults.atBoundary =
                [version](const PortfolioMigrationDescriptor& descriptor,
                          MigrationBoundaryPhase phase) -> std::expected<void, PersistenceError> {
                if (descriptor.version() == version &&
                    phase == MigrationBoundaryPhase::afterApply) {
                    ::_exit(42);
                }
                return {};
            };
            (void)migrate(std::move(options));
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 42);
        EXPECT_EQ(fileBytes(path), before);
        for (const QString& name : leftovers()) {
            // Besides its staged copy, a dead run leaves at most the empty log that its read-only
            // look at the source created.
            const bool emptyLog =
                name == u"brimwell.sqlite3-wal" && QFileInfo(pathOf(name)).size() == 0;
            EXPECT_TRUE(name.contains(QStringLiteral(".migration-stage-")) || emptyLog ||
                        name == u"brimwell.sqlite3-shm")
                << name.toStdString();
            QFile::remove(pathOf(name));
        }
    }
    EXPECT_EQ(report(migrate()).sourceVersion, 20);
}

TEST_F(FileMigrationRunner, InterruptedOpenNamesTheStepThatWasRunning) {
    writeWorkspaceAtVersion(path, 39);
    // A history row that step 40 will try to write again makes that step fail on its key.
    {
        sqlite::Connection connection = testing::openFile(path);
        const PortfolioMigrationDescriptor step = migrationForVersion(40).value();
        ok(connection.run("INSERT INTO migration_history VALUES (?, ?, ?, ?, ?)",
                          step.migrationId(), step.predecessorId(), step.checksum(),
                          testing::fixtureInstant, step.compatibilityNote()));
    }
    const QByteArray before = fileBytes(path);
    const MigrationRunFailure interrupted = failureOf(migrate());
    EXPECT_EQ(interrupted.kind, MigrationRunFailureKind::interrupted);
    EXPECT_EQ(interrupted.migrationId, std::optional<QString>("0040-income-fee-breakdown"));
    ASSERT_TRUE(interrupted.cause.has_value());
    EXPECT_EQ(interrupted.cause->code(), QLatin1String("db_operation_failed"));
    EXPECT_EQ(fileBytes(path), before);
}

// Anything raised after the staged open sets the staged copy aside, as every other failure does.
TEST_F(FileMigrationRunner, RaisedErrorQuarantinesTheStagedCopy) {
    writeWorkspaceAtVersion(path, 50);
    const QByteArray before = fileBytes(path);
    PortfolioFileMigrationRunner::Options options;
    options.faults.beforeCommit = [] { throw std::runtime_error("raised"); };
    const MigrationRunFailure failed = failureOf(migrate(std::move(options)));
    EXPECT_EQ(failed.kind, MigrationRunFailureKind::interrupted);
    EXPECT_EQ(failed.code, QLatin1String("migration_interrupted"));
    EXPECT_EQ(fileBytes(path), before);
    const QStringList left = leftovers();
    ASSERT_EQ(left.size(), 1) << left.join(u' ').toStdString();
    EXPECT_TRUE(left.first().startsWith(QStringLiteral("brimwell.sqlite3.migration-stage-")));
    EXPECT_TRUE(left.first().endsWith(QStringLiteral(".failed")));
}

TEST_F(FileMigrationRunner, SourceWrittenDuringTheMigrationIsKept) {
    writeWorkspaceAtVersion(path, 50);
    PortfolioFileMigrationRunner::Options options;
    QByteArray changed;
    options.faults.beforeCommit = [this, &changed] {
        sqlite::Connection connection = testing::openFile(path);
        ok(connection.exec("UPDATE portfolios SET display_name = 'Changed meanwhile'"));
        connection.close();
        changed = fileBytes(path);
    };
    const MigrationRunFailure refused = failureOf(migrate(std::move(options)));
    EXPECT_EQ(refused.kind, MigrationRunFailureKind::verificationFailed);
    EXPECT_EQ(refused.code, QLatin1String("migration_original_changed_before_commit"));
    EXPECT_EQ(fileBytes(path), changed);
    sqlite::Connection connection = testing::openFile(path);
    EXPECT_EQ(rows(connection, "SELECT display_name FROM portfolios"),
              QStringList{"Changed meanwhile"});
    EXPECT_EQ(connection.userVersion().value(), 50);
}

TEST_F(FileMigrationRunner, FailedFinalRenameRestoresTheSourceAndItsCompanions) {
    writeWorkspaceAtVersion(path, 45);
    // A reader keeps the write-ahead log and shared memory beside the source.
    sqlite::Connection reader = testing::openFile(path);
    ASSERT_EQ(rows(reader, "SELECT count(*) FROM portfolios"), QStringList{"1"});
    ASSERT_TRUE(QFileInfo::exists(path + QStringLiteral("-wal")));
    const QByteArray before = fileBytes(path);
    PortfolioFileMigrationRunner::Options options;
    options.faults.failRename = [this](const QString&, const QString& to) {
        return to == path ? EIO : 0;
    };
    const MigrationRunFailure failed = failureOf(migrate(std::move(options)));
    EXPECT_EQ(failed.kind, MigrationRunFailureKind::replacementFailed);
    EXPECT_EQ(failed.code, QLatin1String("migration_atomic_replacement_failed"));
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("-shm")));
    for (const QString& name : leftovers()) {
        EXPECT_FALSE(name.contains(QStringLiteral(".migration-original-"))) << name.toStdString();
    }
    reader.close();
    EXPECT_EQ(report(migrate()).sourceVersion, 45);
}

// Files from outside may carry schema objects this build never wrote. Nothing of theirs may run:
// neither the steps that re-run stored trigger texts nor the inserts of an open.
TEST_F(FileMigrationRunner, ForeignSchemaObjectsAreRefusedBeforeAnythingRuns) {
    struct Case {
        int version;
        const char* sql;
    };
    const QList<Case> cases{
        // Fires on the history row of the next step.
        {40,
         "CREATE TRIGGER steal AFTER INSERT ON migration_history BEGIN UPDATE portfolios SET "
         "display_name = 'taken'; END"},
        // The same name and table as a real trigger, with a body that lets anything through.
        {40,
         "DROP TRIGGER audit_events_reject_update; CREATE TRIGGER audit_events_reject_update "
         "BEFORE UPDATE ON audit_events BEGIN SELECT 1; END"},
        // Differs from the real text only in the case of its abort code.
        {61,
         "DROP TRIGGER audit_events_reject_delete; CREATE TRIGGER audit_events_reject_delete "
         "BEFORE DELETE ON audit_events BEGIN SELECT RAISE(ABORT, 'AUDIT_EVENTS_APPEND_ONLY'); "
         "END"},
        // A current file whose bootstrap insert would fire it.
        {61,
         "CREATE TRIGGER seed AFTER INSERT ON expense_categories BEGIN DELETE FROM "
         "migration_history; END"},
        {12, "CREATE VIEW exposed AS SELECT * FROM audit_events"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        QFile::remove(path);
        if (c.version == 61) {
            ASSERT_TRUE(std::holds_alternative<MigrationRunSucceeded>(migrate()));
        } else {
            writeWorkspaceAtVersion(path, c.version);
        }
        {
            sqlite::Connection connection = testing::openFile(path);
            ok(connection.exec(c.sql));
        }
        const QByteArray before = fileBytes(path);
        const MigrationRunFailure refused = failureOf(migrate());
        EXPECT_EQ(refused.kind, MigrationRunFailureKind::verificationFailed);
        EXPECT_EQ(refused.code, QLatin1String("migration_source_invalid"));
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
    }
}

TEST_F(FileMigrationRunner, SyncStoreObjectsDoNotHinderTheMigration) {
    writeWorkspaceAtVersion(path, 58);
    {
        sqlite::Connection connection = testing::openFile(path);
        ok(
            connection.exec("CREATE TABLE bw_sync_operations (id TEXT PRIMARY KEY, body TEXT); "
                            "CREATE INDEX bw_sync_operations_body ON bw_sync_operations (body)"));
    }
    EXPECT_EQ(report(migrate()).sourceVersion, 58);
    sqlite::Connection connection = testing::openFile(path);
    EXPECT_EQ(rows(connection, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'bw_%'"),
              QStringList{"2"});
}

TEST_F(FileMigrationRunner, UnreadableSourceIsReportedAsInvalid) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    const QByteArray before = fileBytes(path);
    const MigrationRunFailure refused = failureOf(migrate());
    EXPECT_EQ(refused.kind, MigrationRunFailureKind::verificationFailed);
    EXPECT_EQ(refused.code, QLatin1String("migration_source_invalid"));
    EXPECT_EQ(fileBytes(path), before);
}

}  // namespace
}  // namespace corvel::data
