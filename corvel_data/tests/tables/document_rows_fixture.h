#pragma once

#include "corvel_data/tables/attachment_metadata_row.h"
#include "corvel_data/tables/attachment_revision_row.h"
#include "corvel_data/tables/document_candidate_field_row.h"
#include "corvel_data/tables/document_extraction_job_row.h"
#include "corvel_data/tables/document_page_row.h"
#include "corvel_data/tables/typed_insert.h"
#include "corvel_data/tests/tables/typed_rows_fixture.h"

#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvel::data::testing {

// Attachment 300 of the typed-rows portfolio: an unpublished document draft whose one revision
// (301) is a two-page PDF.
inline const QString documentRowsAttachment = typedRowsId(300);
inline const QString documentRowsRevision = typedRowsId(301);
inline const QString documentRowsCorrelation = typedRowsId(399);
inline const QString documentRowsToken = QStringLiteral("documents/2025/receipt.v1.pdf");

inline AttachmentMetadataRow::Fields draftMetadataFields() {
    return {.id = documentRowsAttachment,
            .portfolioId = typedRowsPortfolio,
            .contentHash = QString(64, u'a'),
            .mimeType = QStringLiteral("application/pdf"),
            .documentType = QStringLiteral("receipt"),
            .byteCount = 2048,
            .relativeToken = documentRowsToken,
            .lifecycle = QStringLiteral("pending"),
            .ownerKind = QStringLiteral("unlinked"),
            .ownerId = std::nullopt,
            .documentFingerprint = std::nullopt,
            .statementFingerprint = std::nullopt,
            .idempotencyKey = QStringLiteral("document-draft:") + documentRowsAttachment,
            .createdAt = typedRowsInstant,
            .updatedAt = typedRowsInstant,
            .finalizedAt = std::nullopt,
            .archivedAt = std::nullopt,
            .currentRevisionId = std::nullopt,
            .storageLifecycle = QStringLiteral("pending"),
            .version = 1,
            .safeFailureCode = std::nullopt,
            .auditCorrelationId = std::nullopt,
            .deletedAt = std::nullopt};
}

inline AttachmentRevisionRow::Fields draftRevisionFields() {
    return {.id = documentRowsRevision,
            .attachmentId = documentRowsAttachment,
            .portfolioId = typedRowsPortfolio,
            .revisionSequence = 1,
            .role = QStringLiteral("receipt"),
            .detectedType = QStringLiteral("PDF"),
            .detectedMimeType = QStringLiteral("application/pdf"),
            .sourceToken = documentRowsToken,
            .normalizedToken = std::nullopt,
            .sourceHash = QString(64, u'a'),
            .normalizedHash = std::nullopt,
            .sourceByteCount = 2048,
            .normalizedByteCount = std::nullopt,
            .pixelWidth = std::nullopt,
            .pixelHeight = std::nullopt,
            .pageCount = 2,
            .acquisitionKind = QStringLiteral("file_picker"),
            .acquiredAtLocal = QStringLiteral("2025-03-01T11:00:00"),
            .inputPolicyVersion = QStringLiteral("1.0.0"),
            .normalizationVersion = QStringLiteral("1.1.0"),
            .locationMetadataRemoved = true,
            .metadataRemovalResultCode = QStringLiteral("DOC_OK"),
            .lifecycle = QStringLiteral("staged"),
            .idempotencyKey = QStringLiteral("document-draft:revision:") + documentRowsRevision,
            .auditCorrelationId = documentRowsCorrelation,
            .createdAt = typedRowsInstant,
            .updatedAt = typedRowsInstant};
}

// Job 330 reads the draft's three pages; page 331 is its first page and candidate 332 the total
// read from it.
inline const QString documentRowsJob = typedRowsId(330);
inline const QString documentRowsPage = typedRowsId(331);
inline const QString documentRowsCandidate = typedRowsId(332);

inline DocumentExtractionJobRow::Fields runningJobFields() {
    return {.id = documentRowsJob,
            .portfolioId = typedRowsPortfolio,
            .attachmentId = documentRowsAttachment,
            .engineId = QStringLiteral("ocr-service"),
            .engineVersion = QStringLiteral("4.2.0"),
            .profileId = QStringLiteral("receipt"),
            .profileVersion = QStringLiteral("1"),
            .status = QStringLiteral("running"),
            .pageCount = 3,
            .idempotencyKey = QStringLiteral("job-330"),
            .safeFailureCode = std::nullopt,
            .createdAt = typedRowsInstant,
            .updatedAt = typedRowsInstant,
            .completedAt = std::nullopt};
}

inline DocumentPageRow::Fields firstPageFields() {
    return {.id = documentRowsPage,
            .jobId = documentRowsJob,
            .pageIndex = 0,
            .widthPixels = 1240,
            .heightPixels = 1754,
            .qualityState = QStringLiteral("clear"),
            .createdAt = typedRowsInstant};
}

inline DocumentCandidateFieldRow::Fields totalCandidateFields() {
    return {
        .id = documentRowsCandidate,
        .jobId = documentRowsJob,
        .pageId = documentRowsPage,
        .fieldKind = QStringLiteral("total_amount"),
        .normalizedValue = QStringLiteral("USD:4599"),
        .safeDisplayValue = std::nullopt,
        .sourceRegionJson = QStringLiteral("{\"x\":0.1,\"y\":0.8,\"width\":0.3,\"height\":0.05}"),
        .confidenceBasisPoints = std::nullopt,
        .qualityState = QStringLiteral("clear"),
        .issueState = QStringLiteral("none"),
        .reviewState = QStringLiteral("draft"),
        .createdAt = typedRowsInstant,
        .updatedAt = typedRowsInstant};
}

using DocumentRowsWrite = std::function<std::expected<void, PersistenceError>(sqlite::Connection&)>;

// One write and whether the database stores it.
struct DocumentRowsCase {
    std::string name;
    DocumentRowsWrite write;
    bool stored;
};

inline DocumentRowsWrite insertOf(const TableRow& row) {
    return [row](sqlite::Connection& connection) { return insertRow(connection, row); };
}

// A workspace file whose portfolio holds the draft attachment 300 with its current revision 301.
class DocumentRowsTest : public TypedRowsTest {
protected:
    void SetUp() override {
        TypedRowsTest::SetUp();
        auto transaction = db.beginTransaction();
        ASSERT_TRUE(transaction.has_value());
        ok(db.exec("PRAGMA defer_foreign_keys = ON"));
        written(insertRow(db, AttachmentMetadataRow(draftMetadataFields())
                                  .copyWith({.currentRevisionId = documentRowsRevision})));
        written(insertRow(db, AttachmentRevisionRow(draftRevisionFields())));
        ok(transaction->commit());
    }

    // The running job 330 with its first page and the candidate read from it.
    void addRunningJob() {
        written(insertRow(db, DocumentExtractionJobRow(runningJobFields())));
        written(insertRow(db, DocumentPageRow(firstPageFields())));
        written(insertRow(db, DocumentCandidateFieldRow(totalCandidateFields())));
    }

    // Every row of `sql`, mapped by `table`; a row that does not map fails the test.
    template <class Table>
    auto mappedRows(const Table& table, const QString& sql, QStringView prefix = {}) {
        std::vector<std::decay_t<decltype(*table.map(ResultRow{}))>> rows;
        for (const ResultRow& row : resultRows(sql)) {
            auto mapped = table.map(row, prefix);
            if (!mapped) {
                ADD_FAILURE() << mapped.error().detail().toStdString();
                continue;
            }
            rows.push_back(*mapped);
        }
        return rows;
    }

    // Runs each case in a savepoint that is rolled back afterwards: a stored case succeeds, a
    // refused one fails with a constraint error of the database, not in the typed check.
    void expectStored(const std::vector<DocumentRowsCase>& cases) {
        for (const DocumentRowsCase& c : cases) {
            auto savepoint = db.savepoint();
            ASSERT_TRUE(savepoint.has_value());
            const auto result = c.write(db);
            if (c.stored) {
                EXPECT_TRUE(result.has_value()) << c.name << ": " << describe(result.error());
            } else if (result) {
                ADD_FAILURE() << c.name << ": stored";
            } else {
                const auto* refusal = std::get_if<sqlite::SqliteError>(&result.error());
                EXPECT_TRUE(refusal != nullptr && refusal->isConstraint())
                    << c.name << ": " << describe(result.error());
            }
            ASSERT_TRUE(savepoint->rollback().has_value());
        }
    }
};

}  // namespace corvel::data::testing
