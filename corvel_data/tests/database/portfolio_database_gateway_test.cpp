#include "corvel_data/database/portfolio_database_gateway.h"
#include "corvel_data/database/migration_history_verification.h"
#include "corvel_data/database/migration_object_verification.h"
#include "corvel_data/tests/database/sqlite3_shell.h"
#include "corvel_data/tests/database/workspace_schema_fixture.h"
#include "corvel_data/tests/sqlite/sqlite_test_support.h"
#include "test_support/qt_test_printers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <utility>

namespace corvel::data {
namespace {

using domain::Instant;

// The reason a file fails verification, in the gateway's order; "ok" when it passes.
QString verificationReason(sqlite::Connection& connection) {
    const auto reason = [](const std::expected<void, PersistenceError>& result) {
        if (result) {
            return QString();
        }
        if (const auto* corrupt = std::get_if<CorruptPortfolioMetadata>(&result.error())) {
            return corrupt->code();
        }
        return QStringLiteral("not a metadata failure");
    };
    for (const QString& code :
         {reason(verifyPortfolioSchemaMetadata(connection)),
          reason(verifyPortfolioMigrationHistory(connection)),
          reason(verifyPortfolioMigrationObjects(
              connection, QString::fromLatin1(testing::confirmationTriggerSql)))}) {
        if (!code.isEmpty()) {
            return code;
        }
    }
    return QStringLiteral("ok");
}

class GatewayTest : public sqlite::testing::SqliteTest {
protected:
    const Instant openInstant = Instant::fromMicrosecondsSinceEpoch(1740837909000000);
    std::shared_ptr<testing::VerifiableSchemaStrategy> strategy =
        std::make_shared<testing::VerifiableSchemaStrategy>();
    std::int64_t minimumFreeBytes = 1;
    int factoryCalls = 0;
    std::shared_ptr<PortfolioStartupRepairs> repairs;
    MigrationBoundaryObserver observer;

    QString file() const { return pathOf(QStringLiteral("brimwell.sqlite3")); }

    PortfolioDatabaseOpenResult openGateway() {
        PortfolioDatabaseOpenArguments arguments;
        arguments.clock = [this] { return openInstant; };
        arguments.connectionFactory = [this] {
            ++factoryCalls;
            sqlite::OpenOptions options;
            options.journalMode = sqlite::JournalMode::Wal;
            options.synchronous = sqlite::Synchronous::Full;
            return sqlite::Connection::open(file(), options);
        };
        arguments.idGenerator = std::make_shared<domain::DomainIdGenerator>();
        arguments.migrationStrategy = strategy;
        arguments.capacityProbe = std::make_shared<domain::VolumeStorageCapacityProbe>(
            pathOf(QString()), minimumFreeBytes);
        arguments.startupRepairs = repairs;
        arguments.migrationBoundaryObserver = observer;
        return PortfolioDatabaseGateway::open(std::move(arguments));
    }

    std::unique_ptr<PortfolioDatabaseGateway> openReady() {
        auto result = openGateway();
        if (auto* failed = std::get_if<PortfolioDatabaseOpenFailed>(&result)) {
            ADD_FAILURE() << failed->failure.code().toStdString();
            return nullptr;
        }
        return std::move(std::get<PortfolioDatabaseReady>(result).gateway);
    }

    static QString failureOf(const PortfolioDatabaseOpenResult& result) {
        if (const auto* failed = std::get_if<PortfolioDatabaseOpenFailed>(&result)) {
            return failed->failure.code();
        }
        return QStringLiteral("ready");
    }

    // A workspace created and closed again, so that the file alone holds everything.
    void createWorkspace() {
        QFile::remove(file());
        auto gateway = openReady();
        ASSERT_TRUE(gateway);
        gateway->dispose();
    }

    QByteArray fileBytes() const {
        QFile handle(file());
        EXPECT_TRUE(handle.open(QIODevice::ReadOnly));
        return handle.readAll();
    }

    void shell(const QString& sql) {
        const testing::ShellOutcome outcome = testing::runSqliteShell(file(), sql);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.errorText.toStdString();
    }

    sqlite::Connection other() { return open(QStringLiteral("brimwell.sqlite3")); }

    sqlite::Connection readOnly() {
        sqlite::OpenOptions options;
        options.mode = sqlite::OpenMode::ReadOnly;
        return open(QStringLiteral("brimwell.sqlite3"), options);
    }
};

TEST_F(GatewayTest, ANewFileIsCreatedBootstrappedAndSeededOnce) {
    auto gateway = openReady();
    ASSERT_TRUE(gateway);
    auto& db = gateway->database().connection();
    EXPECT_EQ(db.userVersion().value(), 61);
    EXPECT_EQ(rows(db,
                   "SELECT singleton_id, schema_version, contract_version, created_at FROM "
                   "schema_metadata"),
              QStringList{"1|61|1.0.0|2025-03-01T14:05:09.000Z"});
    EXPECT_EQ(rows(db,
                   "SELECT count(*), count(DISTINCT applied_at), min(applied_at) FROM "
                   "migration_history"),
              QStringList{"61|1|2025-03-01T14:05:09.000Z"});
    EXPECT_EQ(rows(db, "SELECT display_name, is_active, created_at, archived_at FROM portfolios"),
              QStringList{"My Portfolio|1|2025-03-01T14:05:09.000Z|NULL"});
    EXPECT_EQ(rows(db,
                   "SELECT region_code, currency_code, locale_tag, default_time_zone_id, "
                   "first_day_of_week, default_date_range_preset_id, theme_preference_id, "
                   "backup_reminder_enabled, default_saved_comparison_id, "
                   "workspace_preferences_json, created_at = updated_at FROM portfolio_settings"),
              QStringList{"US|USD|en-US|America/Chicago|7|year_to_date|system|1|NULL|NULL|1"});
    EXPECT_EQ(rows(db,
                   "SELECT actor_kind, action_kind, entity_type, entity_id = portfolio_id, "
                   "correlation_id NOT IN (id, portfolio_id), occurred_at, metadata_json FROM "
                   "audit_events"),
              QStringList{"application|portfolioCreated|portfolio|1|1|2025-03-01T14:05:09.000Z|{"
                          "\"schema_version\":\"61\",\"source_kind\":\"bootstrap\"}"});
    EXPECT_EQ(rows(db, "SELECT count(*), count(DISTINCT id) FROM expense_categories"),
              QStringList{"27|27"});
    EXPECT_EQ(rows(db,
                   "SELECT built_in_key, origin, display_name, display_order, receipt_expectation, "
                   "allowed_treatments_json, created_at FROM expense_categories WHERE "
                   "built_in_key IN ('cleaning', 'utility_bundle', 'mortgage_interest', "
                   "'platform_fees', 'furniture_equipment_review', 'owner_personal', "
                   "'other_review_required') ORDER BY display_order"),
              (QStringList{
                  "cleaning|builtIn|Cleaning|100|expected|[\"operating\"]|2025-03-01T14:05:09.000Z",
                  "utility_bundle|builtIn|Bundled utilities|890|expected|[\"operating\"]|"
                  "2025-03-01T14:05:09.000Z",
                  "mortgage_interest|builtIn|Mortgage interest|1100|expected|"
                  "[\"financingInterest\"]|2025-03-01T14:05:09.000Z",
                  "platform_fees|builtIn|Platform fees|1300|optional|[\"operating\"]|"
                  "2025-03-01T14:05:09.000Z",
                  "furniture_equipment_review|builtIn|Furniture & equipment review|2000|expected|"
                  "[\"capitalReview\"]|2025-03-01T14:05:09.000Z",
                  "owner_personal|builtIn|Owner / personal|2300|optional|"
                  "[\"personalSharedUseReview\"]|2025-03-01T14:05:09.000Z",
                  QString::fromUtf8("other_review_required|builtIn|Other \u2014 review "
                                    "required|2400|expected|[\"unreviewed\"]|"
                                    "2025-03-01T14:05:09.000Z")}));
    auto active = gateway->portfolios().activePortfolio();
    ASSERT_TRUE(active.isSuccess());
    EXPECT_EQ(active.value().displayName(), QStringLiteral("My Portfolio"));
    gateway->dispose();

    // Reopening verifies and writes nothing: the file stays byte for byte the same.
    const QByteArray before = fileBytes();
    auto again = openReady();
    ASSERT_TRUE(again);
    EXPECT_EQ(strategy->createCalls, 1);
    EXPECT_EQ(strategy->upgradeCalls, 0);
    EXPECT_EQ(rows(again->database().connection(),
                   "SELECT (SELECT count(*) FROM portfolios), (SELECT count(*) FROM audit_events), "
                   "(SELECT count(*) FROM expense_categories)"),
              QStringList{"1|1|27"});
    again->dispose();
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(GatewayTest, HandEditedHistoryOrMetadataIsRefusedAndTheFileLeftAsItWas) {
    struct Case {
        const char* edit;
        const char* reason;
    };
    const Case cases[] = {
        {"UPDATE migration_history SET compatibility_note = compatibility_note || '!' WHERE "
         "migration_id = '0040-income-fee-breakdown'",
         "migration_history_0040-income-fee-breakdown"},
        {"UPDATE migration_history SET checksum = "
         "'0000000000000000000000000000000000000000000000000000000000000000' WHERE migration_id "
         "= '0012-repository-contracts'",
         "migration_history_0012-repository-contracts"},
        {"DELETE FROM migration_history WHERE migration_id = "
         "'0061-attachment-metadata-constraints'",
         "migration_history_count"},
        {"UPDATE schema_metadata SET contract_version = '1.0.1'", "metadata_content"},
        {"UPDATE schema_metadata SET migration_checksum = (SELECT checksum FROM "
         "migration_history WHERE migration_id = '0060-rental-use-booked-nights')",
         "metadata_content"},
        {"PRAGMA ignore_check_constraints = ON; INSERT INTO schema_metadata SELECT 2, "
         "schema_version, contract_version, migration_checksum, created_at, updated_at FROM "
         "schema_metadata",
         "metadata_cardinality"},
        {"DELETE FROM schema_metadata", "metadata_cardinality"},
        {"DROP TRIGGER properties_reject_delete", "MIG-VERIFY-0013_delete_guards"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        createWorkspace();
        shell(QString::fromLatin1(c.edit));
        const QByteArray edited = fileBytes();
        EXPECT_EQ(failureOf(openGateway()), QStringLiteral("db_metadata_invalid"));
        EXPECT_EQ(fileBytes(), edited);
        auto connection = readOnly();
        EXPECT_EQ(verificationReason(connection), QString::fromLatin1(c.reason));
    }
}

TEST_F(GatewayTest, ANewerFileIsRefusedUnchanged) {
    createWorkspace();
    shell(QStringLiteral("PRAGMA user_version = 62"));
    const QByteArray before = fileBytes();
    auto result = openGateway();
    ASSERT_TRUE(std::holds_alternative<PortfolioDatabaseOpenFailed>(result));
    EXPECT_EQ(std::get<PortfolioDatabaseOpenFailed>(result).failure,
              persistence_failures::schemaNewerThanApp());
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(GatewayTest, AnUpgradeReportsItsStepBoundariesAndEndsAtSixtyOne) {
    createWorkspace();
    // The file as version 60 left it.
    shell(QStringLiteral("DELETE FROM migration_history WHERE migration_id = "
                         "'0061-attachment-metadata-constraints'; UPDATE schema_metadata SET "
                         "schema_version = 60, "
                         "migration_checksum = '%1'; PRAGMA user_version = 60")
              .arg(rentalUseBookedNightsMigrationChecksum()));

    QStringList seen;
    std::optional<MigrationBoundaryPhase> refuse = MigrationBoundaryPhase::beforeApply;
    observer = [&](const PortfolioMigrationDescriptor& entry,
                   MigrationBoundaryPhase phase) -> std::expected<void, PersistenceError> {
        const bool before = phase == MigrationBoundaryPhase::beforeApply;
        seen << entry.migrationId() +
                    (before ? QStringLiteral(" before") : QStringLiteral(" after"));
        if (refuse == phase) {
            return std::unexpected(PersistenceError(PersistenceCancellation()));
        }
        return {};
    };
    // An observer's error fails the open with its own classification. Refused before the step,
    // the file stays at 60 and the next open upgrades again.
    EXPECT_EQ(failureOf(openGateway()), QStringLiteral("db_operation_cancelled"));
    EXPECT_EQ(readOnly().userVersion().value(), 60);
    EXPECT_EQ(seen, QStringList{"0061-attachment-metadata-constraints before"});

    // Refused after the step, the step has already committed with its user version.
    seen.clear();
    refuse = MigrationBoundaryPhase::afterApply;
    EXPECT_EQ(failureOf(openGateway()), QStringLiteral("db_operation_cancelled"));
    EXPECT_EQ(readOnly().userVersion().value(), 61);
    EXPECT_EQ(seen, (QStringList{"0061-attachment-metadata-constraints before",
                                 "0061-attachment-metadata-constraints after"}));

    // Nothing is left to upgrade.
    seen.clear();
    refuse.reset();
    auto gateway = openReady();
    ASSERT_TRUE(gateway);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(gateway->database().connection().userVersion().value(), 61);
    EXPECT_EQ(strategy->createCalls, 1);
    EXPECT_EQ(strategy->upgradeCalls, 2);
}

TEST_F(GatewayTest, SeedingAddsOnlyMissingKeysAndKeepsEditedOnes) {
    createWorkspace();
    shell(QStringLiteral(
        "UPDATE expense_categories SET display_name = 'Housekeeping', archived_at = "
        "'2025-01-02T00:00:00.000Z' WHERE built_in_key = 'cleaning'; DELETE FROM "
        "expense_categories WHERE built_in_key = 'waste'; UPDATE expense_categories SET "
        "created_at = '2024-01-01T00:00:00.000Z'"));
    auto gateway = openReady();
    ASSERT_TRUE(gateway);
    auto& db = gateway->database().connection();
    EXPECT_EQ(rows(db,
                   "SELECT built_in_key, display_name, archived_at IS NOT NULL, created_at FROM "
                   "expense_categories WHERE created_at <> '2024-01-01T00:00:00.000Z' OR "
                   "built_in_key = 'cleaning' ORDER BY display_order"),
              (QStringList{"cleaning|Housekeeping|1|2024-01-01T00:00:00.000Z",
                           "waste|Waste & recycling|0|2025-03-01T14:05:09.000Z"}));
    EXPECT_EQ(rows(db, "SELECT count(*) FROM expense_categories"), QStringList{"27"});
}

// Runs after the bootstrap inside the open's transaction: proves it sees the bootstrap's rows,
// then either fails or leaves a reference dangling that only a deferred check lets through.
class ScriptedRepairs : public PortfolioStartupRepairs {
public:
    enum class Outcome { fail, danglingReference };
    explicit ScriptedRepairs(Outcome outcome) : outcome_(outcome) {}

    std::expected<StartupRepairOutcome, domain::PersistenceFailure>
    repairLegacyReservationImportReview(PortfolioDatabase& database, domain::DomainIdGenerator&,
                                        const Instant&) override {
        ++reviewCalls;
        auto seeded =
            database.connection().scalar<std::int64_t>("SELECT count(*) FROM expense_categories");
        if (!seeded) {
            return std::unexpected(classifyPersistenceFailure(seeded.error()));
        }
        seenCategories = seeded->value_or(-1);
        return StartupRepairOutcome{};
    }

    std::expected<StartupRepairOutcome, domain::PersistenceFailure> repairImportedEarningsStays(
        PortfolioDatabase& database, domain::DomainIdGenerator&, const Instant&) override {
        if (outcome_ == Outcome::fail) {
            return std::unexpected(persistence_failures::internalFailure());
        }
        auto& connection = database.connection();
        if (auto deferred = connection.exec("PRAGMA defer_foreign_keys = ON"); !deferred) {
            return std::unexpected(classifyPersistenceFailure(deferred.error()));
        }
        if (auto moved = connection.run(
                "UPDATE expense_categories SET portfolio_id = "
                "'01890a5d-ac96-774b-bcce-b302099a8057' WHERE built_in_key = 'waste'");
            !moved) {
            return std::unexpected(classifyPersistenceFailure(moved.error()));
        }
        return StartupRepairOutcome{.repaired = 1, .skipped = 0, .changes = {}};
    }

    int reviewCalls = 0;
    std::int64_t seenCategories = 0;

private:
    Outcome outcome_;
};

TEST_F(GatewayTest, ARefusedOpenCommitsNothingOfItsBootstrapOrRepairs) {
    // Two active portfolios (possible only without the unique index).
    createWorkspace();
    shell(QStringLiteral(
        "DROP INDEX portfolios_one_active; INSERT INTO portfolios SELECT "
        "'01890a5d-ac96-774b-bcce-b302099a8057', 'Second', 1, created_at, updated_at, NULL FROM "
        "portfolios; DELETE FROM expense_categories WHERE built_in_key = 'cleaning'"));
    QByteArray before = fileBytes();
    EXPECT_EQ(failureOf(openGateway()), QStringLiteral("db_metadata_invalid"));
    EXPECT_EQ(fileBytes(), before);

    // A repair that leaves a dangling reference: the foreign-key check runs before the commit,
    // so the missing seed the bootstrap added goes too.
    createWorkspace();
    shell(QStringLiteral("DELETE FROM expense_categories WHERE built_in_key = 'cleaning'"));
    auto dangling = std::make_shared<ScriptedRepairs>(ScriptedRepairs::Outcome::danglingReference);
    repairs = dangling;
    before = fileBytes();
    EXPECT_EQ(failureOf(openGateway()), QStringLiteral("db_metadata_invalid"));
    EXPECT_EQ(dangling->seenCategories, 27);
    EXPECT_EQ(fileBytes(), before);
    auto connection = readOnly();
    EXPECT_EQ(rows(connection, "SELECT count(*) FROM expense_categories"), QStringList{"26"});
}

TEST_F(GatewayTest, AFailedRepairFailsTheOpenAndUndoesTheBootstrap) {
    auto failing = std::make_shared<ScriptedRepairs>(ScriptedRepairs::Outcome::fail);
    repairs = failing;
    EXPECT_EQ(failureOf(openGateway()), QStringLiteral("db_internal_failure"));
    EXPECT_EQ(failing->reviewCalls, 1);
    EXPECT_EQ(failing->seenCategories, 27);
    // What the migration strategy committed stays; the bootstrap does not.
    auto connection = readOnly();
    EXPECT_EQ(rows(connection,
                   "SELECT (SELECT count(*) FROM portfolios), (SELECT count(*) FROM "
                   "expense_categories), (SELECT count(*) FROM migration_history)"),
              QStringList{"0|0|61"});

    repairs.reset();
    auto gateway = openReady();
    ASSERT_TRUE(gateway);
    EXPECT_EQ(rows(gateway->database().connection(), "SELECT count(*) FROM portfolios"),
              QStringList{"1"});
}

TEST_F(GatewayTest, ADamagedFileIsRefusedAsAnInvalidFile) {
    createWorkspace();
    {
        // Every page after the first overwritten: the header still reads, the schema does not.
        QFile handle(file());
        ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
        const qint64 size = handle.size();
        ASSERT_GT(size, 8192);
        ASSERT_TRUE(handle.seek(4096));
        handle.write(QByteArray(size - 4096, '\x5a'));
    }
    {
        auto connection = other();
        auto read = connection.exec("SELECT count(*) FROM portfolios");
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().primaryCode(), 11) << read.error().toString().toStdString();
    }
    auto result = openGateway();
    ASSERT_TRUE(std::holds_alternative<PortfolioDatabaseOpenFailed>(result));
    EXPECT_EQ(std::get<PortfolioDatabaseOpenFailed>(result).failure,
              persistence_failures::fileInvalid());
}

TEST_F(GatewayTest, AFullVolumeFailsBeforeAnythingIsOpened) {
    minimumFreeBytes = std::numeric_limits<std::int64_t>::max();
    auto result = openGateway();
    ASSERT_TRUE(std::holds_alternative<PortfolioDatabaseOpenFailed>(result));
    EXPECT_EQ(std::get<PortfolioDatabaseOpenFailed>(result).failure,
              persistence_failures::capacityLow());
    EXPECT_TRUE(std::get<PortfolioDatabaseOpenFailed>(result).failure.retryable());
    EXPECT_EQ(factoryCalls, 0);
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(GatewayTest, RunCommitsValuesAndRollsBackFailures) {
    auto gateway = openReady();
    ASSERT_TRUE(gateway);
    auto& db = gateway->database().connection();
    const auto categoryCount = [&db] {
        return db.scalar<std::int64_t>("SELECT count(*) FROM expense_categories")->value();
    };

    auto value = gateway->run(
        [&] { return db.scalar<std::int64_t>("SELECT count(*) FROM portfolios")->value(); });
    ASSERT_TRUE(value.isSuccess());
    EXPECT_EQ(value.value(), 1);

    auto deleted = gateway->run([&]() -> std::expected<void, PersistenceError> {
        if (auto done = db.exec("DELETE FROM expense_categories WHERE built_in_key = 'waste'");
            !done) {
            return std::unexpected(PersistenceError(done.error()));
        }
        return {};
    });
    ASSERT_TRUE(deleted.isSuccess());
    EXPECT_EQ(categoryCount(), 26);

    // A trigger abort after a write: the write goes too.
    auto aborted = gateway->run([&]() -> std::expected<int, PersistenceError> {
        ok(db.exec("DELETE FROM expense_categories WHERE built_in_key = 'cleaning'"));
        if (auto updated = db.exec("UPDATE audit_events SET entity_type = 'x'"); !updated) {
            return std::unexpected(PersistenceError(updated.error()));
        }
        return 1;
    });
    ASSERT_TRUE(aborted.isRejected());
    EXPECT_EQ(aborted.failure(), persistence_failures::operationFailed());
    EXPECT_EQ(categoryCount(), 26);

    auto thrown = gateway->run([&] {
        ok(db.exec("DELETE FROM expense_categories"));
        throw std::runtime_error("not a persistence error");
    });
    ASSERT_TRUE(thrown.isRejected());
    EXPECT_EQ(thrown.failure(), persistence_failures::internalFailure());
    EXPECT_EQ(categoryCount(), 26);

    // A nested unit of work cannot start a transaction inside the outer one.
    auto nested = gateway->run([&] { return gateway->run([] { return 1; }).isRejected(); });
    ASSERT_TRUE(nested.isSuccess());
    EXPECT_TRUE(nested.value());
}

TEST_F(GatewayTest, AWriteLockHeldElsewhereIsARetryableBusyFailure) {
    auto gateway = openReady();
    ASSERT_TRUE(gateway);
    auto& db = gateway->database().connection();
    ok(db.setBusyTimeout(std::chrono::milliseconds(20)));
    const auto removeWaste = [&]() -> std::expected<void, PersistenceError> {
        if (auto done = db.exec("DELETE FROM expense_categories WHERE built_in_key = 'waste'");
            !done) {
            return std::unexpected(PersistenceError(done.error()));
        }
        return {};
    };

    auto holder = other();
    {
        auto lock = holder.beginTransaction(sqlite::TransactionKind::Immediate);
        ASSERT_TRUE(lock.has_value());
        auto busy = gateway->run(removeWaste);
        ASSERT_TRUE(busy.isRejected());
        EXPECT_EQ(busy.failure(), persistence_failures::temporarilyBusy());
        EXPECT_TRUE(busy.failure().retryable());
    }
    EXPECT_EQ(rows(db, "SELECT count(*) FROM expense_categories"), QStringList{"27"});
    EXPECT_TRUE(gateway->run(removeWaste).isSuccess());
    EXPECT_EQ(rows(db, "SELECT count(*) FROM expense_categories"), QStringList{"26"});
}

TEST_F(GatewayTest, AuditRowsStayAppendOnlyAndStaleSettingsSavesChangeNothing) {
    createWorkspace();
    const QString auditBefore = QStringLiteral(
        "SELECT id, occurred_at, action_kind, entity_type, metadata_json FROM audit_events");
    QStringList audit;
    {
        auto connection = readOnly();
        audit = rows(connection, auditBefore.toUtf8());
    }
    for (const char* edit :
         {"UPDATE audit_events SET entity_type = 'tampered'", "DELETE FROM audit_events"}) {
        SCOPED_TRACE(edit);
        const testing::ShellOutcome outcome =
            testing::runSqliteShell(file(), QString::fromLatin1(edit));
        EXPECT_NE(outcome.exitCode, 0);
        EXPECT_TRUE(outcome.errorText.contains(QStringLiteral("audit_events_append_only")))
            << outcome.errorText.toStdString();
    }

    auto gateway = openReady();
    ASSERT_TRUE(gateway);
    auto& db = gateway->database().connection();
    EXPECT_EQ(rows(db, auditBefore.toUtf8()), audit);
    // The repositories of other families are built on the same database.
    const auto portfolioId = gateway->portfolios().activePortfolio().value().portfolioId();
    EXPECT_EQ(gateway->repository<SqlPortfolioRepository>().activePortfolio().value().portfolioId(),
              portfolioId);

    const auto stored = gateway->portfolios().settings(portfolioId);
    ASSERT_TRUE(stored.isSuccess());
    const Instant storedAt = stored.value().updatedAt;
    const QStringList settingsRow =
        rows(db, "SELECT region_code, currency_code, updated_at FROM portfolio_settings");
    for (const Instant newStamp :
         {storedAt, Instant::fromMicrosecondsSinceEpoch(storedAt.microsecondsSinceEpoch() - 1)}) {
        PortfolioSettings edited = stored.value();
        edited.currencyCode = QStringLiteral("EUR");
        edited.updatedAt = newStamp;
        auto saved =
            gateway->run([&] { return gateway->portfolios().saveSettings(edited, storedAt); });
        ASSERT_TRUE(saved.isSuccess());
        ASSERT_TRUE(saved.value().isRejected());
        EXPECT_EQ(saved.value().failure(), persistence_failures::settingsStale());
        EXPECT_EQ(rows(db, "SELECT region_code, currency_code, updated_at FROM portfolio_settings"),
                  settingsRow);
    }
}

}  // namespace
}  // namespace corvel::data
