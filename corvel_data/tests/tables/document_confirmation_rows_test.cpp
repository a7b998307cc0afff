#include "corvel_base/json/json.h"
#include "corvel_data/tables/document_confirmation_row.h"
#include "corvel_data/tables/document_local_mapping_row.h"
#include "corvel_data/tables/document_record_link_row.h"
#include "corvel_data/tests/tables/document_rows_fixture.h"

#include <gtest/gtest.h>

// The helpers of this file live in their own namespace: the unity build compiles it together with
// other table tests whose helpers use the same plain names.
namespace corvel::data::document_confirmation_rows_cases {
namespace {

using testing::documentRowsAttachment;
using testing::documentRowsCandidate;
using testing::documentRowsJob;
using testing::DocumentRowsTest;
using testing::insertOf;
using testing::typedRowsId;
using testing::typedRowsInstant;
using testing::typedRowsPortfolio;

const QString completedInstant = QStringLiteral("2025-03-01T10:00:05.000Z");
const QString confirmedInstant = QStringLiteral("2025-03-01T10:02:00.000Z");
const QString postedInstant = QStringLiteral("2025-03-01T10:03:30.500Z");
const QString mappingId = typedRowsId(350);
const QString confirmationId = typedRowsId(351);

DocumentLocalMappingRow merchantMapping() {
    return DocumentLocalMappingRow(
        {.id = mappingId,
         .portfolioId = typedRowsPortfolio,
         .kind = QStringLiteral("merchant"),
         .sourceKey = QStringLiteral("Corner Hardware"),
         .targetRecordId = typedRowsId(360),
         .version = 1,
         .status = QStringLiteral("active"),
         .sourceProvenance = QStringLiteral("confirmed:") + typedRowsId(361),
         .createdAt = typedRowsInstant,
         .updatedAt = typedRowsInstant,
         .archivedAt = std::nullopt});
}

DocumentConfirmationRow totalConfirmation() {
    return DocumentConfirmationRow({.id = confirmationId,
                                    .portfolioId = typedRowsPortfolio,
                                    .attachmentId = documentRowsAttachment,
                                    .jobId = documentRowsJob,
                                    .candidateId = documentRowsCandidate,
                                    .confirmedNormalizedValue = QStringLiteral("USD:4599"),
                                    .mappingId = std::nullopt,
                                    .mappingSnapshotJson = std::nullopt,
                                    .explicitUserConfirmed = true,
                                    .state = QStringLiteral("confirmed"),
                                    .idempotencyKey = QStringLiteral("confirm-351"),
                                    .confirmedAt = confirmedInstant,
                                    .postedAt = std::nullopt});
}

DocumentRecordLinkRow expenseLink() {
    return DocumentRecordLinkRow({.id = typedRowsId(352),
                                  .portfolioId = typedRowsPortfolio,
                                  .attachmentId = documentRowsAttachment,
                                  .confirmationId = confirmationId,
                                  .recordKind = QStringLiteral("expense"),
                                  .recordId = typedRowsId(362),
                                  .idempotencyKey = QStringLiteral("link-352"),
                                  .createdAt = postedInstant});
}

// The draft's job has read its total and finished; a merchant mapping exists.
class DocumentConfirmationRows : public DocumentRowsTest {
protected:
    void SetUp() override {
        DocumentRowsTest::SetUp();
        addRunningJob();
        ok(
            db.run("UPDATE document_extraction_jobs SET status = 'succeeded', completed_at = ?1, "
                   "updated_at = ?1 WHERE id = ?2",
                   QStringView(completedInstant), QStringView(documentRowsJob)));
        written(insertRow(db, merchantMapping()));
    }
};

TEST_F(DocumentConfirmationRows, MappingsReadBackWholeAfterEachChange) {
    ok(
        db.run("UPDATE document_local_mappings SET status = 'archived', archived_at = ?1, "
               "updated_at = ?1, version = 2, source_provenance = ?2 WHERE id = ?3",
               QStringView(confirmedInstant),
               QStringView(QStringLiteral("cleared:") + typedRowsId(363)), QStringView(mappingId)));
    const auto stored =
        mappedRows(DocumentLocalMappingRowsTable::instance(),
                   QStringLiteral("SELECT * FROM document_local_mappings WHERE portfolio_id = '%1'")
                       .arg(typedRowsPortfolio));
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(stored.front(),
              merchantMapping().copyWith(
                  {.version = 2,
                   .status = QStringLiteral("archived"),
                   .sourceProvenance = QStringLiteral("cleared:") + typedRowsId(363),
                   .updatedAt = confirmedInstant,
                   .archivedAt = confirmedInstant}));
    EXPECT_EQ(stored.front().archivedAt(), confirmedInstant);
}

TEST_F(DocumentConfirmationRows, AConfirmationReadsBackPostedOnceItsRecordIsLinked) {
    written(insertRow(db, totalConfirmation()));
    const auto confirmed = mappedRows(DocumentConfirmationRowsTable::instance(),
                                      QStringLiteral("SELECT * FROM document_confirmations"));
    ASSERT_EQ(confirmed.size(), 1U);
    EXPECT_EQ(confirmed.front(), totalConfirmation());
    EXPECT_TRUE(confirmed.front().explicitUserConfirmed());
    const base::JsonObject json = confirmed.front().toJson();
    EXPECT_EQ(json.value(QStringLiteral("explicitUserConfirmed")), base::JsonValue(true));
    ASSERT_TRUE(json.contains(QStringLiteral("postedAt")));
    EXPECT_TRUE(json.value(QStringLiteral("postedAt")).isNull());
    EXPECT_EQ(json.keys().last(), QStringLiteral("postedAt"));

    written(insertRow(db, expenseLink()));
    const QString joined =
        QStringLiteral(
            "SELECT %1, %2 FROM document_record_links l JOIN document_confirmations c "
            "ON c.id = l.confirmation_id")
            .arg(DocumentRecordLinkRowsTable::instance().selectColumns(u"l"),
                 DocumentConfirmationRowsTable::instance().selectColumns(u"c"));
    EXPECT_EQ(mappedRows(DocumentRecordLinkRowsTable::instance(), joined, u"l"),
              (std::vector{expenseLink()}));
    EXPECT_EQ(mappedRows(DocumentConfirmationRowsTable::instance(), joined, u"c"),
              (std::vector{totalConfirmation().copyWith(
                  {.state = QStringLiteral("posted"), .postedAt = postedInstant})}));
}

TEST_F(DocumentConfirmationRows, ChecksDecideWhichReviewRowsAreStored) {
    const DocumentLocalMappingRow otherMapping = merchantMapping().copyWith(
        {.id = typedRowsId(353), .sourceKey = QStringLiteral("Harbor Market")});
    const auto mapping = [&](DocumentLocalMappingRow::Changes changes) {
        return insertOf(otherMapping.copyWith(changes));
    };
    const auto confirmation = [](DocumentConfirmationRow::Changes changes) {
        return insertOf(totalConfirmation().copyWith(changes));
    };
    const QString snapshot = QStringLiteral("{\"source\":\"Corner Hardware\",\"version\":1}");

    expectStored({
        {"mapping as given", mapping({}), true},
        {"active with archive time", mapping({.archivedAt = confirmedInstant}), false},
        {"archived without time", mapping({.status = QStringLiteral("archived")}), false},
        {"archived with time",
         mapping({.status = QStringLiteral("archived"), .archivedAt = confirmedInstant}), true},
        {"source key of 240", mapping({.sourceKey = QString(240, u'k')}), true},
        {"source key of 241", mapping({.sourceKey = QString(241, u'k')}), false},
        {"empty source key", mapping({.sourceKey = QString()}), false},
        {"empty provenance", mapping({.sourceProvenance = QString()}), false},
        {"provenance of 81", mapping({.sourceProvenance = QString(81, u'p')}), false},
        {"mapping version 0", mapping({.version = 0}), false},
        {"presented kind", mapping({.kind = QStringLiteral("merchantToCategory")}), false},
        {"property kind", mapping({.kind = QStringLiteral("property")}), true},
        {"target of 35", mapping({.targetRecordId = typedRowsId(360).left(35)}), false},

        {"confirmation as given", confirmation({}), true},
        {"not explicit", confirmation({.explicitUserConfirmed = false}), false},
        {"mapping without snapshot", confirmation({.mappingId = mappingId}), false},
        {"snapshot without mapping", confirmation({.mappingSnapshotJson = snapshot}), false},
        {"mapping with snapshot",
         confirmation({.mappingId = mappingId, .mappingSnapshotJson = snapshot}), true},
        {"snapshot of 2001",
         confirmation({.mappingId = mappingId, .mappingSnapshotJson = QString(2001, u's')}), false},
        {"empty value", confirmation({.confirmedNormalizedValue = QString()}), false},
        {"value of 2000", confirmation({.confirmedNormalizedValue = QString(2000, u'v')}), true},
        {"value of 2001", confirmation({.confirmedNormalizedValue = QString(2001, u'v')}), false},
        {"posted without time", confirmation({.state = QStringLiteral("posted")}), false},
        {"confirmed with posting time", confirmation({.postedAt = postedInstant}), false},
        {"key of 120", confirmation({.idempotencyKey = QString(120, u'c')}), true},
        {"key of 121", confirmation({.idempotencyKey = QString(121, u'c')}), false},
        {"confirmed without Z",
         confirmation({.confirmedAt = QStringLiteral("2025-03-01T10:02:00")}), false},
    });

    written(insertRow(db, totalConfirmation()));
    const auto link = [](DocumentRecordLinkRow::Changes changes) {
        return insertOf(expenseLink().copyWith(changes));
    };
    expectStored({
        {"link as given", link({}), true},
        {"statement record", link({.recordKind = QStringLiteral("statement")}), true},
        {"payout record", link({.recordKind = QStringLiteral("payout")}), false},
        {"record of 35", link({.recordId = typedRowsId(362).left(35)}), false},
        {"link key of 120", link({.idempotencyKey = QString(120, u'l')}), true},
        {"link key of 121", link({.idempotencyKey = QString(121, u'l')}), false},
        {"link created without Z", link({.createdAt = QStringLiteral("2025-03-01")}), false},
    });
}

TEST_F(DocumentConfirmationRows, NoRowThatAConfirmationOrLinkNamesCanBeDeleted) {
    written(insertRow(
        db, totalConfirmation().copyWith({.mappingId = mappingId,
                                          .mappingSnapshotJson = QStringLiteral(
                                              "{\"source\":\"Corner Hardware\",\"version\":1}")})));
    written(insertRow(db, expenseLink()));
    for (const char* sql :
         {"DELETE FROM document_candidate_fields", "DELETE FROM document_extraction_jobs"}) {
        const auto deleted = db.exec(sql);
        ASSERT_FALSE(deleted.has_value()) << sql;
        EXPECT_EQ(deleted.error().message(), QStringLiteral("FOREIGN KEY constraint failed"))
            << sql;
    }
    for (const char* sql :
         {"DELETE FROM document_local_mappings", "DELETE FROM document_confirmations",
          "DELETE FROM document_record_links", "DELETE FROM attachment_metadata"}) {
        const auto deleted = db.exec(sql);
        ASSERT_FALSE(deleted.has_value()) << sql;
        EXPECT_TRUE(deleted.error().isConstraint()) << sql;
    }
    auto count = db.scalar<std::int64_t>(
        "SELECT (SELECT count(*) FROM document_local_mappings) + (SELECT count(*) FROM "
        "document_confirmations) + (SELECT count(*) FROM document_record_links)");
    ASSERT_TRUE(count.has_value());
    EXPECT_EQ(*count, 3);
}

}  // namespace
}  // namespace corvel::data::document_confirmation_rows_cases
