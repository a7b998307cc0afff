#include "corvel_base/json/json.h"
#include "corvel_data/tables/attachment_owner_link_row.h"
#include "corvel_data/tables/attachment_retention_hold_row.h"
#include "corvel_data/tests/tables/document_rows_fixture.h"

#include <gtest/gtest.h>

// The helpers of this file live in their own namespace: the unity build compiles it together with
// other table tests whose helpers use the same plain names.
namespace corvel::data::attachment_rows_cases {
namespace {

using testing::documentRowsAttachment;
using testing::documentRowsCorrelation;
using testing::documentRowsRevision;
using testing::DocumentRowsTest;
using testing::draftMetadataFields;
using testing::draftRevisionFields;
using testing::insertOf;
using testing::typedRowsId;
using testing::typedRowsInstant;
using testing::typedRowsPortfolio;

const QString laterInstant = QStringLiteral("2025-03-02T08:30:00.000Z");

AttachmentOwnerLinkRow expenseLink() {
    return AttachmentOwnerLinkRow({.id = typedRowsId(310),
                                   .portfolioId = typedRowsPortfolio,
                                   .attachmentId = documentRowsAttachment,
                                   .ownerKind = QStringLiteral("expense"),
                                   .ownerId = typedRowsId(320),
                                   .state = QStringLiteral("active"),
                                   .version = 1,
                                   .idempotencyKey = QStringLiteral("link-310"),
                                   .auditCorrelationId = documentRowsCorrelation,
                                   .createdAt = typedRowsInstant,
                                   .updatedAt = typedRowsInstant,
                                   .unlinkedAt = std::nullopt});
}

AttachmentRetentionHoldRow reviewHold() {
    return AttachmentRetentionHoldRow({.id = typedRowsId(311),
                                       .portfolioId = typedRowsPortfolio,
                                       .attachmentId = documentRowsAttachment,
                                       .kind = QStringLiteral("review"),
                                       .holderId = typedRowsId(321),
                                       .state = QStringLiteral("active"),
                                       .version = 1,
                                       .idempotencyKey = QStringLiteral("hold-311"),
                                       .auditCorrelationId = documentRowsCorrelation,
                                       .createdAt = typedRowsInstant,
                                       .updatedAt = typedRowsInstant,
                                       .releasedAt = std::nullopt});
}

QStringList jsonKeys(const TableRow& row) {
    return row.toJson().keys();
}

QStringList fieldNames(const TypedTable& table) {
    QStringList names;
    for (const TypedColumn& column : table.columns()) {
        names << column.fieldName;
    }
    return names;
}

TEST(AttachmentRows, CopyWithReplacesTheNamedFieldsAndEmptiesNullableOnes) {
    const AttachmentMetadataRow failed =
        AttachmentMetadataRow(draftMetadataFields())
            .copyWith({.archivedAt = laterInstant,
                       .currentRevisionId = documentRowsRevision,
                       .storageLifecycle = QStringLiteral("deleteFailed"),
                       .version = 4,
                       .safeFailureCode = QStringLiteral("attachment_file_delete_failed"),
                       .auditCorrelationId = documentRowsCorrelation});
    EXPECT_EQ(failed.archivedAt(), laterInstant);
    EXPECT_EQ(failed.storageLifecycle(), QStringLiteral("deleteFailed"));
    EXPECT_EQ(failed.version(), 4);

    const AttachmentMetadataRow reset =
        failed.copyWith({.archivedAt = std::nullopt,
                         .storageLifecycle = QStringLiteral("pending"),
                         .safeFailureCode = std::nullopt});
    EXPECT_EQ(reset.archivedAt(), std::nullopt);
    EXPECT_EQ(reset.safeFailureCode(), std::nullopt);
    // Every field not named is kept, the set ones included.
    EXPECT_EQ(reset, AttachmentMetadataRow(draftMetadataFields())
                         .copyWith({.currentRevisionId = documentRowsRevision,
                                    .version = 4,
                                    .auditCorrelationId = documentRowsCorrelation}));
    EXPECT_EQ(failed.copyWith({}), failed);
    EXPECT_EQ(qHash(failed.copyWith({})), qHash(failed));
    // An emptied field is left out of what an insert writes.
    QStringList writtenColumns;
    for (const auto& [name, value] : reset.columnValues()) {
        writtenColumns << name;
    }
    EXPECT_FALSE(writtenColumns.contains(QStringLiteral("archived_at")));
    EXPECT_FALSE(writtenColumns.contains(QStringLiteral("safe_failure_code")));
    EXPECT_TRUE(writtenColumns.contains(QStringLiteral("current_revision_id")));

    EXPECT_NE(expenseLink().copyWith({.updatedAt = laterInstant}), expenseLink());
    const AttachmentOwnerLinkRow unlinked = expenseLink().copyWith(
        {.state = QStringLiteral("unlinked"), .version = 2, .unlinkedAt = laterInstant});
    EXPECT_EQ(unlinked.copyWith(
                  {.state = QStringLiteral("active"), .version = 1, .unlinkedAt = std::nullopt}),
              expenseLink());
    EXPECT_EQ(reviewHold().copyWith({.releasedAt = laterInstant}).releasedAt(), laterInstant);
}

TEST(AttachmentRows, JsonAndTextFollowTheColumnsWithTheBooleanAndNullsInTheirForms) {
    const AttachmentRevisionRow revision(draftRevisionFields());
    EXPECT_EQ(jsonKeys(revision), fieldNames(AttachmentRevisionRowsTable::instance()));
    const base::JsonObject json = revision.toJson();
    EXPECT_EQ(json.value(QStringLiteral("locationMetadataRemoved")), base::JsonValue(true));
    EXPECT_EQ(json.value(QStringLiteral("pageCount")), base::JsonValue(2));
    EXPECT_TRUE(json.value(QStringLiteral("normalizedToken")).isNull());
    EXPECT_TRUE(revision.toString().startsWith(
        QStringLiteral("AttachmentRevisionRow(id: 01890a5d-ac96-7000-8000-000000000301, "
                       "attachmentId: 01890a5d-ac96-7000-8000-000000000300, ")));
    EXPECT_TRUE(revision.toString().contains(
        QStringLiteral("pixelHeight: null, pageCount: 2, acquisitionKind: file_picker")));
    EXPECT_TRUE(revision.toString().contains(QStringLiteral("locationMetadataRemoved: true")));
    EXPECT_EQ(jsonKeys(expenseLink()).last(), QStringLiteral("unlinkedAt"));
    EXPECT_EQ(jsonKeys(reviewHold()).size(), 12);
}

TEST(AttachmentRows, InsertCheckAsksForRequiredColumnsOnlyOfTheTypedTables) {
    const auto missingOnInsert = [](const TypedTable& table) {
        const QList<std::optional<SqlValue>> none(table.columns().size());
        return table.verifyValues(none, true).failingFields();
    };
    // The storage lifecycle and version fall back to their defaults.
    EXPECT_EQ(missingOnInsert(AttachmentMetadataRowsTable::instance()),
              (QStringList{"id", "portfolioId", "contentHash", "mimeType", "documentType",
                           "byteCount", "relativeToken", "lifecycle", "ownerKind", "idempotencyKey",
                           "createdAt", "updatedAt"}));
    EXPECT_EQ(missingOnInsert(AttachmentRevisionRowsTable::instance()).size(), 20);
    EXPECT_TRUE(missingOnInsert(AttachmentOwnerLinkRowsTable::instance()).isEmpty());
    EXPECT_TRUE(missingOnInsert(AttachmentRetentionHoldRowsTable::instance()).isEmpty());

    // A given NULL is refused on every table.
    QList<std::optional<SqlValue>> nullState(12);
    nullState[5] = SqlValue{nullptr};
    const IntegrityVerification refused =
        AttachmentOwnerLinkRowsTable::instance().verifyValues(nullState, true);
    EXPECT_EQ(
        refused.failures(),
        (QList<IntegrityFailure>{{QStringLiteral("state"), IntegrityFailureKind::nullNotAllowed}}));
    EXPECT_TRUE(AttachmentMetadataRowsTable::instance()
                    .validateIntegrity(AttachmentMetadataRow(draftMetadataFields()), true)
                    .isValid());
}

TEST_F(DocumentRowsTest, MapReadsEachTableOfAJoinUnderItsPrefix) {
    written(insertRow(db, expenseLink()));
    written(insertRow(db, reviewHold()));
    // The bare "id" and "lifecycle" columns stand for unprefixed columns of the same names.
    const QList<ResultRow> rows = resultRows(
        QStringLiteral("SELECT 'not-an-id' AS id, 'archived' AS lifecycle, %1, %2, %3, %4 FROM "
                       "attachment_metadata m JOIN attachment_revisions r ON r.id = "
                       "m.current_revision_id JOIN attachment_owner_links l ON l.attachment_id = "
                       "m.id JOIN attachment_retention_holds h ON h.attachment_id = m.id")
            .arg(AttachmentMetadataRowsTable::instance().selectColumns(u"m"),
                 AttachmentRevisionRowsTable::instance().selectColumns(u"r"),
                 AttachmentOwnerLinkRowsTable::instance().selectColumns(u"l"),
                 AttachmentRetentionHoldRowsTable::instance().selectColumns(u"h")));
    ASSERT_EQ(rows.size(), 1);
    const ResultRow& row = rows.first();

    const auto metadata = AttachmentMetadataRowsTable::instance().map(row, u"m");
    ASSERT_TRUE(metadata.has_value()) << metadata.error().detail().toStdString();
    EXPECT_EQ(*metadata, AttachmentMetadataRow(draftMetadataFields())
                             .copyWith({.currentRevisionId = documentRowsRevision}));
    EXPECT_EQ(metadata->ownerId(), std::nullopt);
    const auto revision = AttachmentRevisionRowsTable::instance().map(row, u"r");
    ASSERT_TRUE(revision.has_value()) << revision.error().detail().toStdString();
    EXPECT_EQ(*revision, AttachmentRevisionRow(draftRevisionFields()));
    EXPECT_TRUE(revision->locationMetadataRemoved());
    EXPECT_EQ(AttachmentOwnerLinkRowsTable::instance().map(row, u"l"), expenseLink());
    EXPECT_EQ(AttachmentRetentionHoldRowsTable::instance().map(row, u"h"), reviewHold());

    // Without the prefix the join's own columns are not found.
    EXPECT_FALSE(AttachmentRevisionRowsTable::instance().map(row).has_value());
}

TEST_F(DocumentRowsTest, MetadataWrittenWithoutStorageColumnsReadsBackPendingAtVersionOne) {
    ok(
        db.run("INSERT INTO attachment_metadata (id, portfolio_id, content_hash, mime_type, "
               "document_type, byte_count, relative_token, lifecycle, owner_kind, idempotency_key, "
               "created_at, updated_at) VALUES (?, ?, ?, 'image/png', 'receipt', 10, 'a/b.png', "
               "'pending', 'unlinked', 'key-305', ?4, ?4)",
               QStringView(typedRowsId(305)), QStringView(typedRowsPortfolio),
               QStringView(QString(64, u'b')), QStringView(typedRowsInstant)));
    const QList<ResultRow> rows = resultRows(
        QStringLiteral("SELECT * FROM attachment_metadata WHERE id = '%1'").arg(typedRowsId(305)));
    ASSERT_EQ(rows.size(), 1);
    const auto stored = AttachmentMetadataRowsTable::instance().map(rows.first());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->storageLifecycle(), QStringLiteral("pending"));
    EXPECT_EQ(stored->version(), 1);
    EXPECT_EQ(stored->currentRevisionId(), std::nullopt);
}

TEST_F(DocumentRowsTest, ChecksDecideWhichAttachmentRowsAreStored) {
    // Another attachment, 305, that a case may change before it is written.
    const AttachmentMetadataRow other =
        AttachmentMetadataRow(draftMetadataFields())
            .copyWith({.id = typedRowsId(305), .idempotencyKey = QStringLiteral("key-305")});
    const auto metadata = [&](AttachmentMetadataRow::Changes changes) {
        return insertOf(other.copyWith(changes));
    };
    const AttachmentRevisionRow second = AttachmentRevisionRow(draftRevisionFields())
                                             .copyWith({.id = typedRowsId(302),
                                                        .revisionSequence = 2,
                                                        .sourceToken = QStringLiteral("a/v2.pdf"),
                                                        .idempotencyKey = QStringLiteral("rev-2")});
    const auto revision = [&](AttachmentRevisionRow::Changes changes) {
        return insertOf(second.copyWith(changes));
    };
    const auto link = [](AttachmentOwnerLinkRow::Changes changes) {
        return insertOf(expenseLink().copyWith(changes));
    };
    const auto hold = [](AttachmentRetentionHoldRow::Changes changes) {
        return insertOf(reviewHold().copyWith(changes));
    };
    const QString upperId = typedRowsId(306).toUpper();
    const QString versionSix = QString(typedRowsId(306)).replace(14, 1, u'6');
    const QString variantC = QString(typedRowsId(306)).replace(19, 1, u'c');

    expectStored({
        {"metadata as given", metadata({}), true},
        {"upper-case id", metadata({.id = upperId}), false},
        {"version digit 6", metadata({.id = versionSix}), false},
        {"variant c", metadata({.id = variantC}), false},
        {"portfolio of 35", metadata({.portfolioId = typedRowsPortfolio.left(35)}), false},
        {"current revision of 37", metadata({.currentRevisionId = documentRowsRevision + u'0'}),
         false},
        {"media type without slash", metadata({.mimeType = QStringLiteral("pdf")}), false},
        {"media type slash first", metadata({.mimeType = QStringLiteral("/pdf")}), false},
        {"media type of 3", metadata({.mimeType = QStringLiteral("a/b")}), true},
        {"hash upper case", metadata({.contentHash = QString(64, u'A')}), false},
        {"hash of 63", metadata({.contentHash = QString(63, u'a')}), false},
        {"fingerprint of 63", metadata({.documentFingerprint = QString(63, u'c')}), false},
        {"token of 2", metadata({.relativeToken = QStringLiteral("ab")}), false},
        {"token of 3", metadata({.relativeToken = QStringLiteral("a.b")}), true},
        {"token of 240", metadata({.relativeToken = QString(236, u'd') + QStringLiteral(".pdf")}),
         true},
        {"token of 241", metadata({.relativeToken = QString(237, u'd') + QStringLiteral(".pdf")}),
         false},
        {"absolute token", metadata({.relativeToken = QStringLiteral("/docs/a.pdf")}), false},
        {"token with backslash", metadata({.relativeToken = QStringLiteral("docs\\a.pdf")}), false},
        {"token with ..", metadata({.relativeToken = QStringLiteral("docs/../a.pdf")}), false},
        {"token with colon", metadata({.relativeToken = QStringLiteral("c:docs")}), false},
        {"byte count 0", metadata({.byteCount = 0}), false},
        {"unlinked with an owner", metadata({.ownerId = typedRowsId(320)}), false},
        {"expense owner",
         metadata({.ownerKind = QStringLiteral("expense"), .ownerId = typedRowsId(320)}), true},
        {"document type of 41", metadata({.documentType = QString(41, u'r')}), false},
        {"version 0", metadata({.version = 0}), false},
        {"created without Z", metadata({.createdAt = QStringLiteral("2025-03-01T10:00:00")}),
         false},

        {"second revision", revision({}), true},
        {"sequence 0", revision({.revisionSequence = 0}), false},
        {"attachment of 35", revision({.attachmentId = documentRowsAttachment.left(35)}), false},
        {"no token", revision({.sourceToken = std::nullopt}), false},
        {"normalized file only",
         revision({.sourceToken = std::nullopt,
                   .normalizedToken = QStringLiteral("a/v2.png"),
                   .normalizedHash = QString(64, u'e'),
                   .normalizedByteCount = 100}),
         true},
        {"normalized byte count 0", revision({.normalizedByteCount = 0}), false},
        {"source byte count 0", revision({.sourceByteCount = 0}), false},
        {"page count 0", revision({.pageCount = 0}), false},
        {"page count 1000", revision({.pageCount = 1000}), true},
        {"page count 1001", revision({.pageCount = 1001}), false},
        {"no page count", revision({.pageCount = std::nullopt}), true},
        {"width without height", revision({.pixelWidth = 640}), false},
        {"both sizes", revision({.pixelWidth = 640, .pixelHeight = 480}), true},
        {"width 0", revision({.pixelWidth = 0, .pixelHeight = 480}), false},
        {"acquired of 9", revision({.acquiredAtLocal = QStringLiteral("2025-03-1")}), false},
        {"acquired bare date", revision({.acquiredAtLocal = QStringLiteral("2025-03-01")}), true},
        {"role of 80", revision({.role = QString(80, u'r')}), true},
        {"role of 81", revision({.role = QString(81, u'r')}), false},

        {"active link", link({}), true},
        {"unlinked without time", link({.state = QStringLiteral("unlinked")}), false},
        {"unlinked with time",
         link({.state = QStringLiteral("unlinked"), .unlinkedAt = laterInstant}), true},
        {"active with time", link({.unlinkedAt = laterInstant}), false},
        {"link kind unlinked", link({.ownerKind = QStringLiteral("unlinked")}), false},
        {"link owner of 37", link({.ownerId = typedRowsId(320) + u'0'}), false},
        {"link version 0", link({.version = 0}), false},

        {"active hold", hold({}), true},
        {"hold kind legal", hold({.kind = QStringLiteral("legal")}), false},
        {"released without time", hold({.state = QStringLiteral("released")}), false},
        {"released with time",
         hold({.state = QStringLiteral("released"), .releasedAt = laterInstant}), true},
        {"active with release time", hold({.releasedAt = laterInstant}), false},
        {"holder of 35", hold({.holderId = typedRowsId(321).left(35)}), false},
        {"hold version 0", hold({.version = 0}), false},
    });
}

TEST_F(DocumentRowsTest, ARoleTooLongForTheAttachmentCannotBecomeItsCurrentRevision) {
    // Revision 302 has a role of 41 characters, 303 one of 40.
    for (const int length : {41, 40}) {
        const int sequence = 43 - length;
        const QString id = typedRowsId(300 + sequence);
        const QString token = QStringLiteral("a/v%1.pdf").arg(sequence);
        const QString role(length, u'r');
        written(insertRow(db, AttachmentRevisionRow(draftRevisionFields())
                                  .copyWith({.id = id,
                                             .revisionSequence = sequence,
                                             .role = role,
                                             .sourceToken = token,
                                             .idempotencyKey = QStringLiteral("rev-") + id})));
        const auto current = db.run(
            "UPDATE attachment_metadata SET current_revision_id = ?, document_type = ?, "
            "relative_token = ?, version = version + 1, audit_correlation_id = ? WHERE id = ?",
            QStringView(id), QStringView(role), QStringView(token),
            QStringView(documentRowsCorrelation), QStringView(documentRowsAttachment));
        if (length == 40) {
            EXPECT_TRUE(current.has_value()) << current.error().toString().toStdString();
        } else {
            ASSERT_FALSE(current.has_value());
            EXPECT_TRUE(current.error().message().startsWith(u"CHECK constraint failed"))
                << current.error().toString().toStdString();
        }
    }
}

// The draft of the source file fails to be deleted; its rows are captured and written back into
// another file as a pending draft again.
TEST_F(DocumentRowsTest, DraftCopiesGoBackInOneTransactionWithDeferredForeignKeys) {
    for (const char* step : {"pendingDelete", "deleteFailed"}) {
        const bool failed = QLatin1String(step) == QLatin1String("deleteFailed");
        ok(db.run("UPDATE attachment_revisions SET lifecycle = ?, updated_at = ? WHERE id = ?",
                  QStringView(QString::fromLatin1(step)), QStringView(laterInstant),
                  QStringView(documentRowsRevision)));
        ok(
            db.run("UPDATE attachment_metadata SET storage_lifecycle = ?, version = version + 1, "
                   "safe_failure_code = ?, audit_correlation_id = ?, updated_at = ? WHERE id = ?",
                   QStringView(QString::fromLatin1(step)),
                   failed ? std::optional<QString>(QStringLiteral("attachment_file_delete_failed"))
                          : std::nullopt,
                   QStringView(documentRowsCorrelation), QStringView(laterInstant),
                   QStringView(documentRowsAttachment)));
    }

    // Capture: the unpublished drafts with their revisions, through one join.
    const QList<ResultRow> captured = resultRows(
        QStringLiteral("SELECT %1, %2 FROM attachment_metadata m JOIN attachment_revisions r ON "
                       "r.attachment_id = m.id WHERE m.idempotency_key LIKE 'document-draft:%' "
                       "AND m.finalized_at IS NULL ORDER BY m.id, r.revision_sequence")
            .arg(AttachmentMetadataRowsTable::instance().selectColumns(u"m"),
                 AttachmentRevisionRowsTable::instance().selectColumns(u"r")));
    ASSERT_EQ(captured.size(), 1);
    const auto metadata = AttachmentMetadataRowsTable::instance().map(captured.first(), u"m");
    const auto revision = AttachmentRevisionRowsTable::instance().map(captured.first(), u"r");
    ASSERT_TRUE(metadata.has_value() && revision.has_value());
    ASSERT_EQ(metadata->safeFailureCode(), QStringLiteral("attachment_file_delete_failed"));
    ASSERT_EQ(metadata->version(), 3);

    const AttachmentMetadataRow metadataCopy =
        metadata->copyWith({.lifecycle = QStringLiteral("pending"),
                            .archivedAt = std::nullopt,
                            .currentRevisionId = revision->id(),
                            .storageLifecycle = QStringLiteral("pending"),
                            .version = metadata->version() + 1,
                            .safeFailureCode = std::nullopt,
                            .deletedAt = std::nullopt});
    const AttachmentRevisionRow revisionCopy =
        revision->copyWith({.lifecycle = QStringLiteral("staged")});

    sqlite::Connection restored =
        testing::openDesktopConnection(freshCopy(QStringLiteral("restored.sqlite3")));
    ok(
        restored.run("INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at) "
                     "VALUES (?, 'Portfolio', 1, ?2, ?2)",
                     QStringView(typedRowsPortfolio), QStringView(typedRowsInstant)));
    {
        // Checked at once, the metadata's current revision does not exist yet.
        auto immediate = restored.beginTransaction();
        ASSERT_TRUE(immediate.has_value());
        const auto refused = insertRow(restored, metadataCopy);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(std::get<sqlite::SqliteError>(refused.error()).extendedCode(), 787);
    }
    auto transaction = restored.beginTransaction();
    ASSERT_TRUE(transaction.has_value());
    ok(restored.exec("PRAGMA defer_foreign_keys = ON"));
    written(insertRow(restored, metadataCopy));
    written(insertRow(restored, revisionCopy));
    ok(transaction->commit());

    auto statement = restored.prepare(
        (QStringLiteral("SELECT %1, %2 FROM attachment_metadata m JOIN attachment_revisions r ON "
                        "r.id = m.current_revision_id")
             .arg(AttachmentMetadataRowsTable::instance().selectColumns(u"m"),
                  AttachmentRevisionRowsTable::instance().selectColumns(u"r")))
            .toUtf8());
    ASSERT_TRUE(statement.has_value());
    QList<ResultRow> back;
    ok(statement->forEach([&](const sqlite::Statement& row) { back << currentResultRow(row); }));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(AttachmentMetadataRowsTable::instance().map(back.first(), u"m"), metadataCopy);
    EXPECT_EQ(AttachmentRevisionRowsTable::instance().map(back.first(), u"r"), revisionCopy);
    EXPECT_EQ(metadataCopy.safeFailureCode(), std::nullopt);
    EXPECT_EQ(revisionCopy.lifecycle(), QStringLiteral("staged"));
}

}  // namespace
}  // namespace corvel::data::attachment_rows_cases
