#include "corvel_data/tests/imports/import_batch_fixture.h"

namespace corvel::data::testing {
namespace {

using domain::ImportCreatedRecordKind;
using domain::ImportCreatedRecordReference;
using domain::ImportPersistenceFailureKind;
using CommitReferences = QList<ImportCreatedRecordReference>;

class SqlImportBatchCommitTest : public ImportBatchTest {};

TEST_F(SqlImportBatchCommitTest, CommitsTheReadyRowsAndLinksEveryRecordInWriterOrder) {
    const StoredBatch batch = storedBatch({{"ready", 1500}, {"skipped"}, {"ready"}});
    const QString key = commitKey();

    const auto result = imports().commitBatch(commitCommand(batch, key), writer());

    ASSERT_TRUE(result.isSuccess()) << result.failure().code().toStdString();
    const domain::ImportCommitRecord& record = result.value();
    EXPECT_FALSE(record.replayed);
    const auto& stored = record.batch.fields();
    EXPECT_EQ(stored.commitStatus, domain::ImportCommitStatus::committed);
    EXPECT_EQ(stored.rollbackStatus, domain::ImportRollbackStatus::eligible);
    EXPECT_EQ(stored.commitIdempotencyKey, key);
    EXPECT_EQ(stored.safeFailureCode, std::nullopt);
    EXPECT_EQ(stored.committedAt, scopeInstant(commitText));
    EXPECT_EQ(stored.updatedAt, scopeInstant(commitText));
    // Row 0: stay, cleaning fee, platform fee; row 2: stay, cleaning fee.
    EXPECT_EQ(query("SELECT l.idempotency_key || ' ' || l.record_kind || ' ' || r.row_index FROM "
                    "import_record_links l JOIN import_rows r ON r.id = l.row_id ORDER BY "
                    "l.idempotency_key"),
              QStringList({key + ":0 stay 0", key + ":1 income 0", key + ":2 expense 0",
                           key + ":3 stay 2", key + ":4 income 2"}));
    EXPECT_EQ(record.recordLinks.size(), 5);
    EXPECT_EQ(
        query("SELECT row_index || ' ' || status || ' ' || ifnull(safe_failure_code, '-') "
              "FROM import_rows ORDER BY row_index"),
        QStringList({"0 committed -", "1 skipped import_row_duplicate_skipped", "2 committed -"}));
    EXPECT_EQ(count("stays"), 2);
}

TEST_F(SqlImportBatchCommitTest, ACommittedBatchIsReplayedUnderItsKeyAndRefusedUnderAnother) {
    const StoredBatch batch = storedBatch({{"ready", 1500}, {"ready"}});
    const domain::ImportCommitRecord first = committedBatch(batch);
    const QStringList before = query("SELECT * FROM import_record_links ORDER BY id");
    const std::int64_t changes = db().totalChanges();
    const int calls = writerCalls;

    const auto replay = imports().commitBatch(commitCommand(batch, QString(), laterText), writer());
    ASSERT_TRUE(replay.isSuccess());
    EXPECT_TRUE(replay.value().replayed);
    EXPECT_EQ(replay.value().batch.fields().updatedAt, first.batch.fields().updatedAt);
    EXPECT_EQ(replay.value().recordLinks.size(), first.recordLinks.size());
    EXPECT_EQ(writerCalls, calls);
    EXPECT_EQ(db().totalChanges(), changes);

    const auto other =
        imports().commitBatch(commitCommand(batch, QStringLiteral("commit-other")), writer());
    ASSERT_TRUE(other.isRejected());
    expectImportFailure(other.failure(), ImportPersistenceFailureKind::conflict,
                        "import_commit_idempotency_conflict");
    EXPECT_EQ(writerCalls, calls);
    EXPECT_EQ(db().totalChanges(), changes);
    EXPECT_EQ(query("SELECT * FROM import_record_links ORDER BY id"), before);
}

// Refusals before anything is written: the batch keeps its state and no writer runs.
TEST_F(SqlImportBatchCommitTest, RefusesBeforeTheTransactionWithoutMarkingTheBatch) {
    struct Case {
        const char* name;
        QList<PlannedRow> rows;
        const char* previewStatus;
        QString key;
        bool unknownBatch;
        ImportPersistenceFailureKind kind;
        const char* code;
    };
    const QList<Case> cases{
        {"blank key",
         {{"ready"}},
         "ready",
         QStringLiteral("   "),
         false,
         ImportPersistenceFailureKind::invalidInput,
         "import_commit_idempotency_invalid"},
        {"long key",
         {{"ready"}},
         "ready",
         QString(121, u'k'),
         false,
         ImportPersistenceFailureKind::invalidInput,
         "import_commit_idempotency_invalid"},
        {"unknown batch",
         {{"ready"}},
         "ready",
         QString(),
         true,
         ImportPersistenceFailureKind::notFound,
         "import_batch_not_found"},
        {"mapping required",
         {{"ready"}, {"mappingRequired"}},
         "mappingRequired",
         QString(),
         false,
         ImportPersistenceFailureKind::mappingRequired,
         "import_batch_not_ready"},
        {"duplicate preview",
         {{"ready"}},
         "duplicate",
         QString(),
         false,
         ImportPersistenceFailureKind::invalidTransition,
         "import_batch_not_ready"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        StoredBatch batch = storedBatch(test.rows, test.previewStatus);
        if (test.unknownBatch) {
            batch.id = newId();
        }
        const std::int64_t changes = db().totalChanges();
        const auto result = imports().commitBatch(commitCommand(batch, test.key), writer());
        ASSERT_TRUE(result.isRejected());
        expectImportFailure(result.failure(), test.kind, test.code);
        EXPECT_EQ(db().totalChanges(), changes);
        EXPECT_EQ(writerCalls, 0);
    }
}

// Refusals inside the transaction: nothing the writer wrote survives, and the batch is marked
// failed with the refusal's code inside the caller's transaction, which here is kept.
TEST_F(SqlImportBatchCommitTest, ARefusedCommitKeepsOnlyTheFailureMarkOfTheCallersTransaction) {
    const auto dropRow = [](CommitReferences& references) {
        const domain::DomainId last = references.last().importRowId;
        references.removeIf([&](const ImportCreatedRecordReference& reference) {
            return reference.importRowId == last;
        });
    };
    struct Case {
        const char* name;
        QList<PlannedRow> rows;
        std::function<void(CommitReferences&)> edit;
        std::function<void()> before;
        ImportPersistenceFailureKind kind;
        const char* code;
        const char* stored;
    };
    const QList<Case> cases{
        {"a ready row without a record",
         {{"ready"}, {"ready"}},
         dropRow,
         {},
         ImportPersistenceFailureKind::invalidInput,
         "import_created_record_links_incomplete",
         "import_created_record_links_incomplete"},
        {"the same stay twice",
         {{"ready"}},
         [](CommitReferences& references) { references.append(references.first()); },
         {},
         ImportPersistenceFailureKind::invalidInput,
         "import_created_reference_invalid",
         "import_created_reference_invalid"},
        {"a token of 81 characters",
         {{"ready"}},
         [](CommitReferences& references) {
             references.first().authorityToken = QString(81, u'1');
         },
         {},
         ImportPersistenceFailureKind::invalidInput,
         "import_created_reference_invalid",
         "import_created_reference_invalid"},
        {"an expense token without its revision",
         {{"ready", 1500}},
         [](CommitReferences& references) {
             QString& token = references.last().authorityToken;
             token = token.mid(token.indexOf(u':') + 1);
         },
         {},
         ImportPersistenceFailureKind::conflict,
         "import_created_record_authority_invalid",
         "import_created_record_authority_invalid"},
        {"a stay that is not a record of the import",
         {{"ready"}},
         [](CommitReferences& references) {
             references.first().recordId = references.at(1).recordId;
         },
         {},
         ImportPersistenceFailureKind::conflict,
         "import_created_record_authority_invalid",
         "import_created_record_authority_invalid"},
        {"a mapping archived since the preview",
         {{"ready"}},
         {},
         [this] { archiveMapping(mapping); },
         ImportPersistenceFailureKind::mappingRequired,
         "import_listing_mapping_stale",
         "import_listing_mapping_stale"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const StoredBatch batch = storedBatch(test.rows);
        if (test.before) {
            test.before();
        }
        const int stays = count("stays");
        const int links = count("import_record_links");
        auto transaction = db().beginTransaction();
        ASSERT_TRUE(transaction.has_value());
        const auto result = imports().commitBatch(commitCommand(batch), writer(test.edit));
        ASSERT_TRUE(transaction->commit().has_value());

        ASSERT_TRUE(result.isRejected());
        expectImportFailure(result.failure(), test.kind, test.code);
        EXPECT_EQ(batchState(batch.id),
                  QStringList({"failed", "notRequested", commitKey(), "-", test.stored}));
        EXPECT_EQ(count("stays"), stays);
        EXPECT_EQ(count("import_record_links"), links);
    }
}

TEST_F(SqlImportBatchCommitTest, AFailingWriterIsAPersistenceFailureAndTheBatchCanCommitLater) {
    const StoredBatch batch = storedBatch({{"ready"}});
    const auto failing = [this](const domain::DomainId& batchId,
                                const QList<domain::ImportRowRecord>& ready) -> CommitReferences {
        writeRecords(batchId, ready);
        throw std::runtime_error("writer failed");
    };

    const auto failed = imports().commitBatch(commitCommand(batch), failing);

    ASSERT_TRUE(failed.isRejected());
    EXPECT_EQ(failed.failure().kind(), ImportPersistenceFailureKind::persistence);
    EXPECT_EQ(failed.failure().code(), QStringLiteral("import_persistence_failed"));
    EXPECT_TRUE(failed.failure().cause().has_value());
    EXPECT_EQ(batchState(batch.id),
              QStringList({"failed", "notRequested", commitKey(), "-", "import_commit_failed"}));
    EXPECT_EQ(count("stays"), 0);

    // A failed batch commits again, under any key, and loses its failure code.
    const auto retried =
        imports().commitBatch(commitCommand(batch, QStringLiteral("commit-retry")), writer());
    ASSERT_TRUE(retried.isSuccess());
    EXPECT_EQ(batchState(batch.id),
              QStringList({"committed", "eligible", "commit-retry", "-", "-"}));
}

TEST_F(SqlImportBatchCommitTest, RefusesABatchWithoutReadyRows) {
    const StoredBatch batch = storedBatch({{"skipped"}, {"skipped"}});

    const auto result = imports().commitBatch(commitCommand(batch), writer());

    ASSERT_TRUE(result.isRejected());
    expectImportFailure(result.failure(), ImportPersistenceFailureKind::invalidTransition,
                        "import_rows_not_ready");
    EXPECT_EQ(writerCalls, 0);
}

}  // namespace
}  // namespace corvel::data::testing
