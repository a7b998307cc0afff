#include "corvel_data/tests/imports/import_batch_fixture.h"

namespace corvel::data::testing {
namespace {

using domain::ImportCreatedRecordKind;
using domain::ImportPersistenceFailureKind;
using domain::RollbackImportBatchCommand;

class SqlImportBatchRollbackTest : public ImportBatchTest {
protected:
    static QString rollbackKey(const StoredBatch& batch) {
        return QStringLiteral("rollback-") + batch.id.text();
    }

    RollbackImportBatchCommand rollbackCommand(const StoredBatch& batch,
                                               QMap<domain::DomainId, QString> accepted = {},
                                               const QString& key = QString()) {
        return RollbackImportBatchCommand::create({portfolio, scopeInstant(laterText)}, batch.id,
                                                  key.isNull() ? rollbackKey(batch) : key,
                                                  std::move(accepted))
            .value();
    }

    domain::DomainId linkedRecord(const domain::ImportCommitRecord& commit,
                                  ImportCreatedRecordKind kind) {
        for (const auto& link : commit.recordLinks) {
            if (link.fields().recordKind == kind) {
                return link.fields().recordId;
            }
        }
        throw std::runtime_error("no linked record of the kind");
    }

    // The archive instant of every record of the batch, and the close instant of its links.
    QStringList recordAndLinkInstants(const StoredBatch& batch) {
        return query(QStringLiteral(
                         "SELECT DISTINCT ifnull(archived_at, '-') FROM (SELECT archived_at FROM "
                         "stays WHERE import_link_key = '%1' UNION ALL SELECT archived_at FROM "
                         "income_transactions WHERE import_link_key = '%1' UNION ALL SELECT "
                         "archived_at FROM expenses WHERE import_link_key = '%1' UNION ALL SELECT "
                         "rolled_back_at FROM import_record_links WHERE batch_id = '%1')")
                         .arg(batch.id.text())
                         .toUtf8());
    }

    QStringList rowStatuses(const StoredBatch& batch) {
        return query(QStringLiteral("SELECT status FROM import_rows WHERE batch_id = '%1' ORDER "
                                    "BY row_index")
                         .arg(batch.id.text())
                         .toUtf8());
    }
};

TEST_F(SqlImportBatchRollbackTest, ArchivesEveryRecordAndClosesEveryLinkAtOneInstant) {
    const StoredBatch batch = storedBatch({{"ready", 1500}, {"skipped"}, {"ready"}});
    committedBatch(batch);

    const auto result = imports().rollbackBatch(rollbackCommand(batch));

    ASSERT_TRUE(result.isSuccess()) << result.failure().code().toStdString();
    EXPECT_TRUE(result.value().conflicts.isEmpty());
    EXPECT_FALSE(result.value().replayed);
    const auto& stored = result.value().batch.fields();
    EXPECT_EQ(stored.rollbackStatus, domain::ImportRollbackStatus::rolledBack);
    EXPECT_EQ(stored.rolledBackAt, scopeInstant(laterText));
    EXPECT_EQ(batchState(batch.id),
              QStringList({"committed", "rolledBack", commitKey(), rollbackKey(batch), "-"}));
    EXPECT_EQ(recordAndLinkInstants(batch), QStringList{QString::fromLatin1(laterText)});
    EXPECT_EQ(count("import_record_links"), 5);
    EXPECT_EQ(rowStatuses(batch), QStringList({"rolledBack", "skipped", "rolledBack"}));
}

TEST_F(SqlImportBatchRollbackTest, ARolledBackBatchIsReplayedUnderItsKeyAndRefusedUnderAnother) {
    const StoredBatch batch = storedBatch({{"ready"}});
    committedBatch(batch);
    ASSERT_TRUE(imports().rollbackBatch(rollbackCommand(batch)).isSuccess());
    const std::int64_t changes = db().totalChanges();

    const auto replay = imports().rollbackBatch(rollbackCommand(batch));
    ASSERT_TRUE(replay.isSuccess());
    EXPECT_TRUE(replay.value().replayed);
    EXPECT_TRUE(replay.value().conflicts.isEmpty());

    const auto other =
        imports().rollbackBatch(rollbackCommand(batch, {}, QStringLiteral("rollback-other")));
    ASSERT_TRUE(other.isRejected());
    expectImportFailure(other.failure(), ImportPersistenceFailureKind::conflict,
                        "import_rollback_idempotency_conflict");

    // Its commit is still answered from what is stored.
    const int calls = writerCalls;
    const auto commit = imports().commitBatch(commitCommand(batch), writer());
    ASSERT_TRUE(commit.isSuccess());
    EXPECT_TRUE(commit.value().replayed);
    EXPECT_EQ(writerCalls, calls);
    EXPECT_EQ(db().totalChanges(), changes);
}

// A record edited since the commit blocks the whole rollback: only the batch is marked
// conflicted, until the owner accepts the record as it is now.
TEST_F(SqlImportBatchRollbackTest, AStayEditedSinceConflictsUnlessItsCurrentTokenIsAccepted) {
    const StoredBatch batch = storedBatch({{"ready", 1500}, {"ready"}});
    const domain::ImportCommitRecord commit = committedBatch(batch);
    const domain::DomainId stay = linkedRecord(commit, ImportCreatedRecordKind::stay);
    const QString edited = QStringLiteral("2025-07-01T18:00:00.000Z");
    ok(db().run("UPDATE stays SET updated_at = ? WHERE id = ?", edited, stay.text()));
    const QStringList untouched{QStringLiteral("-")};

    struct Case {
        const char* name;
        QMap<domain::DomainId, QString> accepted;
    };
    const QList<Case> cases{
        {"nothing accepted", {}},
        {"the token at commit accepted", {{stay, canonicalInstant(scopeInstant(commitText))}}},
        {"another record's token accepted", {{newId(), edited}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto result = imports().rollbackBatch(rollbackCommand(batch, test.accepted));
        ASSERT_TRUE(result.isSuccess()) << result.failure().code().toStdString();
        EXPECT_EQ(result.value().conflicts.size(), 1);
        EXPECT_EQ(result.value().batch.fields().rollbackStatus,
                  domain::ImportRollbackStatus::conflicted);
        EXPECT_EQ(batchState(batch.id),
                  QStringList({"committed", "conflicted", commitKey(), rollbackKey(batch),
                               "import_rollback_conflict"}));
        EXPECT_EQ(recordAndLinkInstants(batch), untouched);
        EXPECT_EQ(rowStatuses(batch), QStringList({"committed", "committed"}));
    }

    const auto accepted = imports().rollbackBatch(rollbackCommand(batch, {{stay, edited}}));
    ASSERT_TRUE(accepted.isSuccess());
    EXPECT_TRUE(accepted.value().conflicts.isEmpty());
    EXPECT_EQ(batchState(batch.id),
              QStringList({"committed", "rolledBack", commitKey(), rollbackKey(batch), "-"}));
    EXPECT_EQ(recordAndLinkInstants(batch), QStringList{QString::fromLatin1(laterText)});
}

TEST_F(SqlImportBatchRollbackTest, AnExpenseWhoseRevisionChangedConflictsAtTheSameUpdatedAt) {
    const StoredBatch batch = storedBatch({{"ready", 1500}});
    const domain::ImportCommitRecord commit = committedBatch(batch);
    ok(
        db().run("UPDATE expenses SET original_amount_minor = 1600, authority_revision = 2 WHERE "
                 "id = ?",
                 linkedRecord(commit, ImportCreatedRecordKind::expense).text()));

    const auto result = imports().rollbackBatch(rollbackCommand(batch));

    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.value().conflicts.size(), 1);
    EXPECT_EQ(recordAndLinkInstants(batch), QStringList{QStringLiteral("-")});
}

TEST_F(SqlImportBatchRollbackTest, RefusesWhatCannotBeRolledBack) {
    struct Case {
        const char* name;
        QString commitStatus;
        QString key;
        bool unknownBatch;
        ImportPersistenceFailureKind kind;
        const char* code;
    };
    const QList<Case> cases{
        {"pending", QStringLiteral("pending"), QString(), false,
         ImportPersistenceFailureKind::invalidTransition, "import_rollback_not_committed"},
        {"failed", QStringLiteral("failed"), QString(), false,
         ImportPersistenceFailureKind::invalidTransition, "import_rollback_not_committed"},
        {"unknown", QStringLiteral("pending"), QString(), true,
         ImportPersistenceFailureKind::notFound, "import_batch_not_found"},
        {"blank key", QStringLiteral("pending"), QStringLiteral("  "), false,
         ImportPersistenceFailureKind::invalidInput, "import_rollback_idempotency_invalid"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        StoredBatch batch = storedBatch({{"ready"}});
        ok(db().run("UPDATE import_batches SET commit_status = ? WHERE id = ?", test.commitStatus,
                    batch.id.text()));
        if (test.unknownBatch) {
            batch.id = newId();
        }
        const std::int64_t changes = db().totalChanges();
        const auto result = imports().rollbackBatch(rollbackCommand(batch, {}, test.key));
        ASSERT_TRUE(result.isRejected());
        expectImportFailure(result.failure(), test.kind, test.code);
        EXPECT_EQ(db().totalChanges(), changes);
    }
}

// The whole road on the repository alone: a preview it stored, committed through the writer and
// rolled back, after which the file may be stored again as a new batch.
TEST_F(SqlImportBatchRollbackTest, APreviewItStoredCommitsAndRollsBack) {
    QList<domain::SanitizedImportRowPlan> plans;
    for (int index = 0; index < 2; ++index) {
        plans.append(domain::SanitizedImportRowPlan{
            .rowIndex = index,
            .rowFingerprint = fingerprint(900 + index),
            .sanitizedRowIdentity = QStringLiteral("row:%1|kind:s").arg(index),
            .sourceListingKey = QStringLiteral("listing-1"),
            .duplicateDecision = domain::ImportDuplicateDecision::none,
            .mappingId = mapping,
            .localStartDate = QStringLiteral("2025-06-01"),
            .localEndExclusiveDate = QStringLiteral("2025-06-04"),
            .currencyCode = QStringLiteral("USD"),
            .grossAmountMinor = 30000,
            .platformFeeMinor = index == 0 ? std::optional<qint64>(1500) : std::nullopt,
            .nightlySourceVersion = std::nullopt,
        });
    }
    const domain::CreateImportPreviewCommand previewCommand{
        .context = {portfolio, scopeInstant(createdText)},
        .sourceProfileId = QStringLiteral("airbnb_reservations_us_en"),
        .sourceProfileVersion = QStringLiteral("1.1.0"),
        .profileSupported = true,
        .fileHash = fingerprint(999),
        .fileDuplicateDecision = domain::ImportDuplicateDecision::none,
        .idempotencyKey = QStringLiteral("preview-") + fingerprint(998),
        .rows = plans,
        .canAddPreviouslySkippedBookings = false,
    };
    const auto preview = imports().createPreview(previewCommand);
    ASSERT_TRUE(preview.isSuccess()) << preview.failure().code().toStdString();
    StoredBatch batch{preview.value().batch.fields().id, {}};

    const auto commit = imports().commitBatch(commitCommand(batch), writer());
    ASSERT_TRUE(commit.isSuccess()) << commit.failure().code().toStdString();
    EXPECT_EQ(commit.value().recordLinks.size(), 5);
    const auto rollback = imports().rollbackBatch(rollbackCommand(batch));
    ASSERT_TRUE(rollback.isSuccess()) << rollback.failure().code().toStdString();
    EXPECT_TRUE(rollback.value().conflicts.isEmpty());
    EXPECT_EQ(recordAndLinkInstants(batch), QStringList{QString::fromLatin1(laterText)});
    EXPECT_EQ(rowStatuses(batch), QStringList({"rolledBack", "rolledBack"}));

    domain::CreateImportPreviewCommand again = previewCommand;
    again.idempotencyKey = QStringLiteral("preview-") + fingerprint(997);
    const auto stored = imports().createPreview(again);
    ASSERT_TRUE(stored.isSuccess()) << stored.failure().code().toStdString();
    EXPECT_NE(stored.value().batch.fields().id, batch.id);
}

}  // namespace
}  // namespace corvel::data::testing
