#include "corvel_data/tests/imports/import_repository_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvel::data {
namespace {

using domain::CreateImportPreviewCommand;
using domain::ImportDuplicateDecision;
using domain::ImportPersistenceFailureKind;
using domain::ImportPreviewStatus;
using domain::ImportRowStatus;
using testing::ImportRepositoryTest;

constexpr char reservations[] = "airbnb_reservations_us_en";

class SqlImportPreviewTest : public ImportRepositoryTest {
protected:
    QString refusal(const CreateImportPreviewCommand& command) {
        const auto result = imports().createPreview(command);
        return result.isRejected() ? result.failure().code() : QStringLiteral("success");
    }
    QStringList stored() {
        return query("SELECT id FROM import_batches UNION ALL SELECT id FROM import_rows");
    }
    using ImportRepositoryTest::stored;
};

struct PreviewRefusal {
    const char* name;
    std::function<void(CreateImportPreviewCommand&)> change;
    const char* code;
    ImportPersistenceFailureKind kind = ImportPersistenceFailureKind::invalidInput;
};

TEST_F(SqlImportPreviewTest, InvalidPreviewsWriteNothing) {
    const PreviewRefusal cases[] = {
        {"blank profile", [](auto& c) { c.sourceProfileId = QStringLiteral(" "); },
         "import_profile_id_invalid"},
        {"long version", [](auto& c) { c.sourceProfileVersion = QString(41, u'1'); },
         "import_profile_version_invalid"},
        {"long key", [](auto& c) { c.idempotencyKey = QString(121, u'k'); },
         "import_preview_idempotency_invalid"},
        {"upper-case hash", [](auto& c) { c.fileHash = c.fileHash.toUpper(); },
         "import_preview_invalid"},
        {"no rows", [](auto& c) { c.rows.clear(); }, "import_preview_invalid"},
        {"100001 rows",
         [](auto& c) {
             c.rows.clear();
             for (int index = 0; index < 100001; ++index) {
                 c.rows.append(plan(index));
             }
         },
         "import_preview_invalid"},
        {"row index twice", [](auto& c) { c.rows[1].rowIndex = 0; }, "import_row_plan_invalid"},
        {"negative row index", [](auto& c) { c.rows[1].rowIndex = -1; }, "import_row_plan_invalid"},
        {"fingerprint twice", [](auto& c) { c.rows[1].rowFingerprint = c.rows[0].rowFingerprint; },
         "import_row_plan_invalid"},
        {"lower-case currency", [](auto& c) { c.rows[1].currencyCode = QStringLiteral("eur"); },
         "import_row_plan_invalid"},
        {"one-digit month", [](auto& c) { c.rows[1].localStartDate = QStringLiteral("2025-6-01"); },
         "import_row_plan_invalid"},
        {"no such day",
         [](auto& c) { c.rows[1].localEndExclusiveDate = QStringLiteral("2025-02-30"); },
         "import_row_plan_invalid"},
        {"blank identity", [](auto& c) { c.rows[1].sanitizedRowIdentity = QStringLiteral("  "); },
         "import_row_plan_invalid"},
        {"long listing key", [](auto& c) { c.rows[1].sourceListingKey = QString(161, u'k'); },
         "import_row_plan_invalid"},
        {"long nightly version",
         [](auto& c) { c.rows[1].nightlySourceVersion = QString(81, u'v'); },
         "import_row_plan_invalid"},
        {"unsupported profile", [](auto& c) { c.profileSupported = false; },
         "import_profile_unsupported", ImportPersistenceFailureKind::unsupportedProfile},
    };
    for (const PreviewRefusal& refused : cases) {
        CreateImportPreviewCommand command = preview(1, {plan(0), plan(1)});
        refused.change(command);
        const auto result = imports().createPreview(command);
        ASSERT_TRUE(result.isRejected()) << refused.name;
        EXPECT_EQ(result.failure().code(), QString::fromLatin1(refused.code)) << refused.name;
        EXPECT_EQ(result.failure().kind(), refused.kind) << refused.name;
        EXPECT_FALSE(result.failure().retryable()) << refused.name;
    }
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(SqlImportPreviewTest, SameKeyReplaysAndSameFileIsRefusedUntilRolledBack) {
    const auto first = ImportRepositoryTest::stored(preview(1, {plan(0), plan(1)}));
    EXPECT_EQ(first.batch.fields().previewStatus, ImportPreviewStatus::mappingRequired);
    const QStringList before = stored();

    // The same key and file: the stored batch and rows, whatever the plans say now.
    const auto again = imports().createPreview(preview(1, {plan(7)}));
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value().batch.fields().id, first.batch.fields().id);
    ASSERT_EQ(again.value().rows.size(), 2);
    EXPECT_EQ(again.value().rows[1].fields().id, first.rows[1].fields().id);

    CreateImportPreviewCommand otherFile = preview(1, {plan(0)});
    otherFile.fileHash = hex64(9, 'd');
    EXPECT_EQ(refusal(otherFile), QStringLiteral("import_preview_idempotency_conflict"));

    // The same file under another key, pending and then failed.
    CreateImportPreviewCommand sameFile = preview(1, {plan(0)});
    sameFile.idempotencyKey = QStringLiteral("preview-again");
    EXPECT_EQ(refusal(sameFile), QStringLiteral("import_file_duplicate"));
    ok(
        db().run("UPDATE import_batches SET commit_status = 'failed', safe_failure_code = 'x' "
                 "WHERE id = ?",
                 first.batch.fields().id.text()));
    EXPECT_EQ(refusal(sameFile), QStringLiteral("import_file_duplicate"));
    EXPECT_EQ(stored(), before);

    ok(
        db().run("UPDATE import_batches SET rollback_status = 'rolledBack', rolled_back_at = "
                 "'2025-05-02T00:00:00.000Z' WHERE id = ?",
                 first.batch.fields().id.text()));
    EXPECT_EQ(refusal(sameFile), QStringLiteral("success"));
}

TEST_F(SqlImportPreviewTest, RowsAreDecidedAgainstMappingsAndCommittedRows) {
    const auto seaViewMapping = mapping();
    const auto harbour = mapping(QStringLiteral("Harbour"));
    ASSERT_TRUE(imports().setMappingArchived({context(), harbour.fields().id, true}).isSuccess());
    const auto committed = ImportRepositoryTest::stored(preview(1, {plan(0), plan(1), plan(2)}));
    ASSERT_EQ(committed.batch.fields().previewStatus, ImportPreviewStatus::ready);
    EXPECT_EQ(committed.rows[0].fields().mappingId, seaViewMapping.fields().id);
    EXPECT_EQ(committed.rows[0].fields().propertyId, seaView);
    commitBySql(committed);

    auto skipped = plan(0);
    skipped.duplicateDecision = ImportDuplicateDecision::skip;
    auto replaced = plan(1);
    replaced.duplicateDecision = ImportDuplicateDecision::replace;
    auto onlyArchived = plan(3, QStringLiteral("Harbour"));
    auto namesArchived = plan(4);
    namesArchived.mappingId = harbour.fields().id;
    auto skipWithoutTwin = plan(5);
    skipWithoutTwin.duplicateDecision = ImportDuplicateDecision::skip;
    const auto second = ImportRepositoryTest::stored(
        preview(2, {skipped, replaced, plan(2), onlyArchived, namesArchived, skipWithoutTwin}));
    EXPECT_EQ(second.batch.fields().previewStatus, ImportPreviewStatus::duplicate);
    EXPECT_EQ(second.batch.fields().commitStatus, domain::ImportCommitStatus::pending);
    QStringList decided;
    for (const auto& row : second.rows) {
        decided << base::enumText(row.fields().status) + u' ' +
                       row.fields().safeFailureCode.value_or(QStringLiteral("-")) + u' ' +
                       (row.fields().mappingId ? QStringLiteral("mapped")
                                               : QStringLiteral("unmapped"));
    }
    EXPECT_EQ(decided, (QStringList{"skipped import_row_duplicate_skipped mapped",
                                    "duplicate import_row_replace_requires_rollback mapped",
                                    "duplicate import_row_duplicate mapped",
                                    "mappingRequired import_listing_mapping_required unmapped",
                                    "mappingRequired import_listing_mapping_required unmapped",
                                    "ready - mapped"}));

    // Skipped rows leave the preview ready; an unmapped row makes it need a mapping.
    EXPECT_EQ(
        ImportRepositoryTest::stored(preview(3, {skipped, plan(6)})).batch.fields().previewStatus,
        ImportPreviewStatus::ready);
    EXPECT_EQ(
        ImportRepositoryTest::stored(preview(4, {plan(7), plan(8, QStringLiteral("Harbour"))}))
            .batch.fields()
            .previewStatus,
        ImportPreviewStatus::mappingRequired);
}

TEST_F(SqlImportPreviewTest, ReservationsFileAgainMayOnlyAddSkippedBookings) {
    auto reservationsMapping = mappingCommand(QStringLiteral("Sea View"));
    reservationsMapping.sourceProfileId = QString::fromLatin1(reservations);
    ASSERT_TRUE(imports().saveMapping(reservationsMapping).isSuccess());
    auto reservation = [](int index, const char* kind) {
        auto row = plan(index);
        row.sanitizedRowIdentity =
            QStringLiteral("r:%1|kind:%2|ref:x").arg(index).arg(QLatin1String(kind));
        return row;
    };
    const auto first = ImportRepositoryTest::stored(
        preview(1, {reservation(0, "r"), reservation(1, "r")}, reservations));
    commitBySql(first);

    auto twin = reservation(0, "r");
    twin.duplicateDecision = ImportDuplicateDecision::skip;
    CreateImportPreviewCommand again =
        preview(1, {twin, reservation(2, "c"), reservation(3, "s")}, reservations);
    again.idempotencyKey = QStringLiteral("preview-again");
    EXPECT_EQ(refusal(again), QStringLiteral("import_file_duplicate"));
    again.canAddPreviouslySkippedBookings = true;

    CreateImportPreviewCommand withoutEnd = again;
    withoutEnd.rows[2].localEndExclusiveDate.reset();
    EXPECT_EQ(refusal(withoutEnd), QStringLiteral("import_file_duplicate"));
    CreateImportPreviewCommand ordinaryRow = again;
    ordinaryRow.rows.append(reservation(4, "r"));
    EXPECT_EQ(refusal(ordinaryRow), QStringLiteral("import_file_duplicate"));
    CreateImportPreviewCommand earnings = again;
    earnings.sourceProfileId = QString::fromLatin1(ImportRepositoryTest::earnings);
    EXPECT_EQ(refusal(earnings), QStringLiteral("import_file_duplicate"));

    const auto added = imports().createPreview(again);
    ASSERT_TRUE(added.isSuccess()) << added.failure().code().toStdString();
    EXPECT_NE(added.value().batch.fields().id, first.batch.fields().id);
    EXPECT_EQ(added.value().rows[0].fields().status, ImportRowStatus::skipped);
    EXPECT_EQ(added.value().batch.fields().previewStatus, ImportPreviewStatus::ready);
}

}  // namespace
}  // namespace corvel::data
