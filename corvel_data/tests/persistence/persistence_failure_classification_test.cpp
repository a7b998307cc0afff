#include "corvel_data/persistence/persistence_failure_classification.h"

#include "corvel_data/tests/core_schema_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

namespace corvel::data {
namespace {

using domain::PersistenceFailure;
using domain::PersistenceFailureKind;
namespace failures = persistence_failures;

PersistenceFailure classifiedSqlite(int extendedCode) {
    return classifyPersistenceFailure(
        PersistenceError(sqlite::SqliteError(extendedCode, QStringLiteral("message"))));
}

TEST(PersistenceFailureClassification, SqliteCodesMapByPrimaryAndExtendedCode) {
    struct Case {
        int code;
        const PersistenceFailure& expected;
    };
    const Case cases[] = {
        {5, failures::temporarilyBusy()},       {261, failures::temporarilyBusy()},
        {517, failures::temporarilyBusy()},     {6, failures::temporarilyBusy()},
        {262, failures::temporarilyBusy()},     {13, failures::capacityExhausted()},
        {787, failures::relationshipInvalid()}, {2067, failures::operationFailed()},
        {1555, failures::operationFailed()},    {1811, failures::operationFailed()},
        {19, failures::operationFailed()},      {11, failures::fileInvalid()},
        {267, failures::fileInvalid()},         {26, failures::fileInvalid()},
        {1, failures::operationFailed()},       {8, failures::operationFailed()},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(classifiedSqlite(item.code), item.expected) << item.code;
    }
}

TEST(PersistenceFailureClassification, SharedFailuresCarryTheirKindCodeAndRetryFlag) {
    EXPECT_EQ(failures::temporarilyBusy(),
              PersistenceFailure(PersistenceFailureKind::databaseBusy,
                                 QStringLiteral("db_temporarily_busy"), true));
    EXPECT_EQ(failures::capacityExhausted(),
              PersistenceFailure(PersistenceFailureKind::lowStorage,
                                 QStringLiteral("db_storage_capacity_exhausted"), true));
    EXPECT_EQ(failures::fileInvalid(),
              PersistenceFailure(PersistenceFailureKind::corruptMetadata,
                                 QStringLiteral("db_file_invalid"), false));
    EXPECT_EQ(failures::settingsStale(),
              PersistenceFailure(PersistenceFailureKind::persistence,
                                 QStringLiteral("portfolio_settings_stale"), true));
    EXPECT_FALSE(failures::relationshipInvalid().retryable());
    EXPECT_EQ(failures::capacityLow().code(), QStringLiteral("db_storage_capacity_low"));
}

TEST(PersistenceFailureClassification, ErrorValuesAndThrownValues) {
    EXPECT_EQ(classifyPersistenceFailure(PersistenceError(PersistenceCancellation())),
              failures::cancelled());
    EXPECT_TRUE(failures::cancelled().retryable());
    for (const char* reason : {"metadata_content", "foreign_key_check", ""}) {
        // The reason is not kept: every corrupt-metadata error gives the same failure.
        EXPECT_EQ(classifyPersistenceFailure(
                      PersistenceError(CorruptPortfolioMetadata(QString::fromLatin1(reason)))),
                  failures::metadataInvalid());
    }
    EXPECT_EQ(classifyPersistenceFailure(PersistenceError(UnsupportedPortfolioSchema())),
              failures::schemaNewerThanApp());
    EXPECT_EQ(classifyPersistenceFailure(PersistenceError(InternalPersistenceError("x"))),
              failures::internalFailure());

    auto thrown = [](auto value) {
        try {
            throw value;
        } catch (...) {
            return classifyPersistenceFailure(std::current_exception());
        }
        return PersistenceFailure(PersistenceFailureKind::internal, QStringLiteral("none"), false);
    };
    EXPECT_EQ(thrown(PersistenceException(sqlite::SqliteError(5, "busy"))),
              failures::temporarilyBusy());
    EXPECT_EQ(thrown(sqlite::SqliteError(787, "fk")), failures::relationshipInvalid());
    EXPECT_EQ(thrown(CorruptPortfolioMetadata(QStringLiteral("metadata_cardinality"))),
              failures::metadataInvalid());
    EXPECT_EQ(thrown(UnsupportedPortfolioSchema()), failures::schemaNewerThanApp());
    EXPECT_EQ(thrown(PersistenceCancellation()), failures::cancelled());
    EXPECT_EQ(thrown(std::runtime_error("other subsystem")), failures::internalFailure());
    EXPECT_EQ(thrown(42), failures::internalFailure());
    EXPECT_EQ(classifyPersistenceFailure(std::exception_ptr()), failures::internalFailure());
}

// Every SQLite row of the classification, provoked for real on files in a temp dir.
class ProvokedSqliteFailure : public testing::CoreSchemaTest {
protected:
    static PersistenceFailure classified(const std::expected<void, sqlite::SqliteError>& result) {
        EXPECT_FALSE(result.has_value());
        return result ? PersistenceFailure(PersistenceFailureKind::internal, "no error", false)
                      : classifyPersistenceFailure(result.error());
    }
};

TEST_F(ProvokedSqliteFailure, WriteLockHeldByAnotherConnectionIsRetryableBusy) {
    sqlite::OpenOptions quick;
    quick.busyTimeout = std::chrono::milliseconds(20);
    sqlite::Connection holder = open(QStringLiteral("test.sqlite3"));
    sqlite::Connection writer = open(QStringLiteral("test.sqlite3"), quick);
    auto lock = holder.beginTransaction(sqlite::TransactionKind::Immediate);
    ASSERT_TRUE(lock.has_value());

    const PersistenceFailure failure = classified(
        writer.run("UPDATE portfolios SET display_name = 'Other' WHERE id = ?", portfolioId));
    EXPECT_EQ(failure, failures::temporarilyBusy());
    EXPECT_TRUE(failure.retryable());
}

TEST_F(ProvokedSqliteFailure, TableLockedBySameConnectionIsBusy) {
    ok(db.exec("CREATE TABLE scratch (x INTEGER); INSERT INTO scratch VALUES (1), (2);"));
    auto pendingRead = db.prepare("SELECT x FROM scratch");
    ASSERT_TRUE(pendingRead.has_value());
    ASSERT_TRUE(pendingRead->step().has_value());

    auto dropped = db.exec("DROP TABLE scratch");
    ASSERT_FALSE(dropped.has_value());
    EXPECT_EQ(dropped.error().primaryCode(), 6) << dropped.error().toString().toStdString();
    EXPECT_EQ(classifyPersistenceFailure(dropped.error()), failures::temporarilyBusy());
}

TEST_F(ProvokedSqliteFailure, FullDatabaseIsRetryableCapacityExhausted) {
    ok(db.exec("CREATE TABLE filler (data BLOB)"));
    auto pages = db.scalar<std::int64_t>("PRAGMA page_count");
    ASSERT_TRUE(pages.has_value() && pages->has_value());
    ok(db.exec(QByteArray("PRAGMA max_page_count = ") + QByteArray::number(**pages + 2)));

    const PersistenceFailure failure =
        classified(db.run("INSERT INTO filler VALUES (?)", QByteArray(64 * 1024, 'x')));
    EXPECT_EQ(failure, failures::capacityExhausted());
}

TEST_F(ProvokedSqliteFailure, ConstraintsSplitIntoRelationshipAndOperationFailures) {
    const PersistenceFailure unknownPortfolio = classified(
        db.run("INSERT INTO audit_events VALUES ('01890a5d-ac96-774b-bcce-b302099a8058', "
               "'01890a5d-ac96-774b-bcce-b302099a8000', '2025-03-01T14:05:09.000Z', 'user', "
               "'settingsUpdated', 'portfolio', ?1, ?1, '{}')",
               portfolioId));
    EXPECT_EQ(unknownPortfolio, failures::relationshipInvalid());

    const PersistenceFailure secondActive = classified(db.run(
        "INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at) VALUES "
        "('01890a5d-ac96-774b-bcce-b302099a8059', 'Second', 1, ?1, ?1)",
        createdAt));
    EXPECT_EQ(secondActive, failures::operationFailed());

    ok(
        db.run("INSERT INTO audit_events VALUES ('01890a5d-ac96-774b-bcce-b302099a8058', ?1, "
               "'2025-03-01T14:05:09.000Z', 'user', 'settingsUpdated', 'portfolio', ?1, ?1, '{}')",
               portfolioId));
    const PersistenceFailure triggerAbort =
        classified(db.run("UPDATE audit_events SET entity_type = entity_type"));
    EXPECT_EQ(triggerAbort, failures::operationFailed());
}

TEST_F(ProvokedSqliteFailure, GarbageFileIsFileInvalid) {
    const QString path = pathOf(QStringLiteral("garbage.sqlite3"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'g'));
    }
    auto connection = sqlite::Connection::open(path);
    const PersistenceFailure failure =
        connection ? classified(connection->exec("SELECT count(*) FROM sqlite_master"))
                   : classifyPersistenceFailure(connection.error());
    EXPECT_EQ(failure, failures::fileInvalid());
}

}  // namespace
}  // namespace corvel::data
