#include "corvel_base/json/json.h"
#include "corvel_data/tests/tables/document_rows_fixture.h"

#include <gtest/gtest.h>

// The helpers of this file live in their own namespace: the unity build compiles it together with
// other table tests whose helpers use the same plain names.
namespace corvel::data::document_extraction_rows_cases {
namespace {

using testing::documentRowsCandidate;
using testing::documentRowsJob;
using testing::documentRowsPage;
using testing::DocumentRowsTest;
using testing::DocumentRowsWrite;
using testing::firstPageFields;
using testing::insertOf;
using testing::runningJobFields;
using testing::totalCandidateFields;
using testing::typedRowsId;
using testing::typedRowsInstant;

const QString completedInstant = QStringLiteral("2025-03-01T10:00:05.250Z");

QString compactJson(const TableRow& row) {
    return QString::fromUtf8(base::writeCompactJson(row.toJson()));
}

TEST(DocumentExtractionRows, JsonHoldsEveryFieldInColumnOrderWithNullsAsNull) {
    const DocumentCandidateFieldRow looseValue = DocumentCandidateFieldRow(totalCandidateFields())
                                                     .copyWith({.pageId = std::nullopt,
                                                                .sourceRegionJson = std::nullopt,
                                                                .confidenceBasisPoints = 8500});
    EXPECT_EQ(
        compactJson(looseValue),
        QStringLiteral("{\"id\":\"01890a5d-ac96-7000-8000-000000000332\",\"jobId\":\"01890a5d-ac96-"
                       "7000-8000-000000000330\",\"pageId\":null,\"fieldKind\":\"total_amount\","
                       "\"normalizedValue\":\"USD:4599\",\"safeDisplayValue\":null,"
                       "\"sourceRegionJson\":null,\"confidenceBasisPoints\":8500,\"qualityState\":"
                       "\"clear\",\"issueState\":\"none\",\"reviewState\":\"draft\",\"createdAt\":"
                       "\"2025-03-01T10:00:00.000Z\",\"updatedAt\":\"2025-03-01T10:00:00.000Z\"}"));
    QStringList writtenColumns;
    for (const auto& [name, value] : looseValue.columnValues()) {
        writtenColumns << name;
    }
    EXPECT_EQ(
        writtenColumns,
        (QStringList{"id", "job_id", "field_kind", "normalized_value", "confidence_basis_points",
                     "quality_state", "issue_state", "review_state", "created_at", "updated_at"}));

    EXPECT_EQ(compactJson(DocumentPageRow(firstPageFields())),
              QStringLiteral("{\"id\":\"01890a5d-ac96-7000-8000-000000000331\",\"jobId\":"
                             "\"01890a5d-ac96-7000-8000-000000000330\",\"pageIndex\":0,"
                             "\"widthPixels\":1240,\"heightPixels\":1754,\"qualityState\":"
                             "\"clear\",\"createdAt\":\"2025-03-01T10:00:00.000Z\"}"));
    const base::JsonObject job = DocumentExtractionJobRow(runningJobFields()).toJson();
    EXPECT_EQ(job.keys(), (QList<QString>{"id", "portfolioId", "attachmentId", "engineId",
                                          "engineVersion", "profileId", "profileVersion", "status",
                                          "pageCount", "idempotencyKey", "safeFailureCode",
                                          "createdAt", "updatedAt", "completedAt"}));
    EXPECT_EQ(job.value(QStringLiteral("pageCount")), base::JsonValue(3));
    EXPECT_TRUE(job.value(QStringLiteral("completedAt")).isNull());
    EXPECT_TRUE(DocumentPageRow(firstPageFields())
                    .toString()
                    .startsWith(QStringLiteral("DocumentPageRow(id: 01890a5d-ac96-7000-8000-"
                                               "000000000331, jobId: ")));
}

TEST(DocumentExtractionRows, OnlyAPageInsertMustNameEveryColumn) {
    const auto missingOnInsert = [](const TypedTable& table) {
        const QList<std::optional<SqlValue>> none(table.columns().size());
        return table.verifyValues(none, true).failingFields();
    };
    EXPECT_EQ(missingOnInsert(DocumentPageRowsTable::instance()),
              (QStringList{"id", "jobId", "pageIndex", "widthPixels", "heightPixels",
                           "qualityState", "createdAt"}));
    QList<std::optional<SqlValue>> nullKind(13);
    nullKind[3] = SqlValue{nullptr};
    nullKind[2] = SqlValue{nullptr};
    EXPECT_EQ(DocumentCandidateFieldRowsTable::instance().verifyValues(nullKind, false).failures(),
              (QList<IntegrityFailure>{
                  {QStringLiteral("fieldKind"), IntegrityFailureKind::nullNotAllowed}}));
}

TEST_F(DocumentRowsTest, StoredRowsReadBackPastTheColumnsLaterStepsAdded) {
    addRunningJob();
    // The whole stored rows, reprocess lineage and candidate provenance included.
    const auto jobs = mappedRows(DocumentExtractionJobRowsTable::instance(),
                                 QStringLiteral("SELECT * FROM document_extraction_jobs"));
    ASSERT_EQ(jobs.size(), 1U);
    EXPECT_EQ(jobs.front(), DocumentExtractionJobRow(runningJobFields()));
    const auto candidates = mappedRows(DocumentCandidateFieldRowsTable::instance(),
                                       QStringLiteral("SELECT * FROM document_candidate_fields"));
    ASSERT_EQ(candidates.size(), 1U);
    EXPECT_EQ(candidates.front(), DocumentCandidateFieldRow(totalCandidateFields()));
    // A typed insert leaves the provenance columns to their defaults.
    auto provenance = db.query(
        "SELECT value_type || ' ' || provenance_kind || ' ' || rule_version || ' ' || "
        "quality_codes_json || ' ' || disposition FROM document_candidate_fields");
    ASSERT_TRUE(provenance.has_value());
    ASSERT_EQ(provenance->step(), sqlite::StepResult::Row);
    EXPECT_EQ(provenance->columnText(0), QStringLiteral("text heuristic legacy [] unresolved"));

    // Pages and candidates of one job, joined and read under their prefixes.
    const QString joined =
        QStringLiteral(
            "SELECT %1, %2 FROM document_pages p JOIN document_candidate_fields c ON "
            "c.page_id = p.id WHERE p.job_id = '%3'")
            .arg(DocumentPageRowsTable::instance().selectColumns(u"p"),
                 DocumentCandidateFieldRowsTable::instance().selectColumns(u"c"), documentRowsJob);
    EXPECT_EQ(mappedRows(DocumentPageRowsTable::instance(), joined, u"p"),
              (std::vector{DocumentPageRow(firstPageFields())}));
    EXPECT_EQ(mappedRows(DocumentCandidateFieldRowsTable::instance(), joined, u"c"),
              (std::vector{DocumentCandidateFieldRow(totalCandidateFields())}));
}

TEST_F(DocumentRowsTest, ChecksDecideWhichExtractionRowsAreStored) {
    addRunningJob();
    const DocumentExtractionJobRow otherJob =
        DocumentExtractionJobRow(runningJobFields())
            .copyWith({.id = typedRowsId(340),
                       .pageCount = 1000,
                       .idempotencyKey = QStringLiteral("job-340")});
    const auto job = [&](DocumentExtractionJobRow::Changes changes) {
        return insertOf(otherJob.copyWith(changes));
    };
    const auto finished = [&](const char* status, std::optional<QString> code,
                              std::optional<QString> completedAt) {
        return job({.status = QString::fromLatin1(status),
                    .safeFailureCode = std::move(code),
                    .completedAt = std::move(completedAt)});
    };
    // Pages and candidates of job 340, written after it.
    const auto ofOtherJob = [&](const DocumentRowsWrite& write) -> DocumentRowsWrite {
        return [&, write](sqlite::Connection& connection) {
            if (auto started = insertRow(connection, otherJob); !started) {
                return started;
            }
            return write(connection);
        };
    };
    const auto page = [&](DocumentPageRow::Changes changes) {
        return ofOtherJob(insertOf(DocumentPageRow(firstPageFields())
                                       .copyWith({.id = typedRowsId(341), .jobId = otherJob.id()})
                                       .copyWith(changes)));
    };
    const auto candidate = [&](DocumentCandidateFieldRow::Changes changes) {
        return insertOf(DocumentCandidateFieldRow(totalCandidateFields())
                            .copyWith({.id = typedRowsId(342)})
                            .copyWith(changes));
    };
    const QString failure = QStringLiteral("ocr_unreadable");
    const QString offset = QStringLiteral("2025-03-01T10:00:00.000+00:00");
    const QString upperId = typedRowsId(343).toUpper();

    expectStored({
        {"job as given", job({}), true},
        {"job of 1 page", job({.pageCount = 1}), true},
        {"job of 0 pages", job({.pageCount = 0}), false},
        {"job of 1001 pages", job({.pageCount = 1001}), false},
        {"job upper-case id", job({.id = upperId}), false},
        {"job status in other case", job({.status = QStringLiteral("Running")}), false},
        {"pending job", job({.status = QStringLiteral("pending")}), true},
        {"pending job completed", finished("pending", std::nullopt, completedInstant), false},
        {"running job completed", finished("running", std::nullopt, completedInstant), false},
        {"succeeded", finished("succeeded", std::nullopt, completedInstant), true},
        {"succeeded with a code", finished("succeeded", failure, completedInstant), false},
        {"failed", finished("failed", failure, completedInstant), true},
        {"failed without a code", finished("failed", std::nullopt, completedInstant), false},
        {"failed without completion", finished("failed", failure, std::nullopt), false},
        {"cancelled without a code", finished("cancelled", std::nullopt, completedInstant), false},
        {"empty failure code", finished("failed", QString(), completedInstant), false},
        {"engine of 80", job({.engineId = QString(80, u'e')}), true},
        {"engine of 81", job({.engineId = QString(81, u'e')}), false},
        {"engine version of 41", job({.engineVersion = QString(41, u'4')}), false},
        {"job created with an offset", job({.createdAt = offset}), false},

        {"page 0", page({}), true},
        {"page 999", page({.pageIndex = 999}), true},
        {"page -1", page({.pageIndex = -1}), false},
        {"page 1000", page({.pageIndex = 1000}), false},
        {"page width 0", page({.widthPixels = 0}), false},
        {"page height 0", page({.heightPixels = 0}), false},
        {"page quality in other case", page({.qualityState = QStringLiteral("Clear")}), false},
        {"page upper-case id", page({.id = upperId}), false},
        {"page created without Z", page({.createdAt = QStringLiteral("2025-03-01T10:00")}), false},

        {"candidate as given", candidate({}), true},
        {"candidate without page", candidate({.pageId = std::nullopt}), true},
        {"missing with a value", candidate({.issueState = QStringLiteral("missing")}), false},
        {"missing without a value",
         candidate({.normalizedValue = std::nullopt, .issueState = QStringLiteral("missing")}),
         true},
        {"conflict with a value", candidate({.issueState = QStringLiteral("conflict")}), true},
        {"confidence 0", candidate({.confidenceBasisPoints = 0}), true},
        {"confidence 10000", candidate({.confidenceBasisPoints = 10000}), true},
        {"confidence -1", candidate({.confidenceBasisPoints = -1}), false},
        {"confidence 10001", candidate({.confidenceBasisPoints = 10001}), false},
        {"value of 2000", candidate({.normalizedValue = QString(2000, u'v')}), true},
        {"value of 2001", candidate({.normalizedValue = QString(2001, u'v')}), false},
        {"display of 500", candidate({.safeDisplayValue = QString(500, u'v')}), true},
        {"display of 501", candidate({.safeDisplayValue = QString(501, u'v')}), false},
        {"region of 1000", candidate({.sourceRegionJson = QString(1000, u' ')}), true},
        {"region of 1001", candidate({.sourceRegionJson = QString(1001, u' ')}), false},
        {"review state in other case", candidate({.reviewState = QStringLiteral("Draft")}), false},
        {"candidate variant c", candidate({.id = QString(typedRowsId(342)).replace(19, 1, u'c')}),
         false},
        {"candidate updated with an offset", candidate({.updatedAt = offset}), false},
    });
}

TEST_F(DocumentRowsTest, AJobOrPageWithDependentRowsCannotBeDeleted) {
    addRunningJob();
    for (const char* sql : {"DELETE FROM document_extraction_jobs", "DELETE FROM document_pages"}) {
        const auto deleted = db.exec(sql);
        ASSERT_FALSE(deleted.has_value()) << sql;
        // SQLite reports a RESTRICT action with the trigger code, not the foreign-key one.
        EXPECT_EQ(deleted.error().message(), QStringLiteral("FOREIGN KEY constraint failed"))
            << sql;
    }
    ok(db.exec("DELETE FROM document_candidate_fields"));
    ok(db.exec("DELETE FROM document_pages"));
    ok(db.exec("DELETE FROM document_extraction_jobs"));
}

}  // namespace
}  // namespace corvel::data::document_extraction_rows_cases
