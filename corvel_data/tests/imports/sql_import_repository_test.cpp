#include "corvel_data/tests/imports/import_repository_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvel::data {
namespace {

using domain::ImportMappingStatus;
using domain::ImportPersistenceFailureKind;
using domain::SaveImportListingMappingCommand;
using testing::ImportRepositoryTest;
using testing::scopeId;
using testing::scopeInstant;

class SqlImportRepositoryTest : public ImportRepositoryTest {
protected:
    static QString code(const auto& result) {
        return result.isRejected() ? result.failure().code() : QStringLiteral("success");
    }
};

TEST_F(SqlImportRepositoryTest, MappingVersionsReplaceEachOtherAndArchive) {
    const auto first = mapping();
    EXPECT_EQ(first.fields().version, 1);
    EXPECT_EQ(first.fields().mappingState, domain::ImportMappingState::confirmed);
    EXPECT_TRUE(first.fields().userConfirmed);
    EXPECT_EQ(code(imports().saveMapping(mappingCommand(QStringLiteral("Sea View")))),
              QStringLiteral("import_mapping_active_conflict"));

    SaveImportListingMappingCommand replace =
        mappingCommand(QStringLiteral("Sea View"), "2025-05-02T08:00:00.000Z");
    replace.expectedMappingId = first.fields().id;
    replace.expectedVersion = 1;
    const auto second = imports().saveMapping(replace);
    ASSERT_TRUE(second.isSuccess()) << code(second).toStdString();
    EXPECT_EQ(second.value().fields().version, 2);
    EXPECT_EQ(second.value().fields().status, ImportMappingStatus::active);

    // The stale version again changes nothing.
    const QStringList before = query("SELECT id, status, version FROM import_listing_mappings");
    EXPECT_EQ(code(imports().saveMapping(replace)),
              QStringLiteral("import_mapping_version_conflict"));
    EXPECT_EQ(query("SELECT id, status, version FROM import_listing_mappings"), before);

    const auto active = imports().listingMappings(portfolio);
    ASSERT_EQ(active.value().size(), 1);
    EXPECT_EQ(active.value()[0].fields().version, 2);
    const auto all = imports().listingMappings(portfolio, true);
    ASSERT_EQ(all.value().size(), 2);
    EXPECT_EQ(all.value()[0].fields().version, 1);
    EXPECT_EQ(all.value()[0].fields().status, ImportMappingStatus::archived);
    EXPECT_EQ(all.value()[0].fields().archivedAt, scopeInstant("2025-05-02T08:00:00.000Z"));

    const domain::SetImportListingMappingArchiveCommand archive{context("2025-05-03T08:00:00.000Z"),
                                                                second.value().fields().id, true};
    const auto archived = imports().setMappingArchived(archive);
    ASSERT_TRUE(archived.isSuccess()) << code(archived).toStdString();
    EXPECT_EQ(archived.value().fields().archivedAt, scopeInstant("2025-05-03T08:00:00.000Z"));
    const std::int64_t changes = db().totalChanges();
    const domain::SetImportListingMappingArchiveCommand again{context("2025-05-04T08:00:00.000Z"),
                                                              second.value().fields().id, true};
    EXPECT_EQ(imports().setMappingArchived(again).value().fields().updatedAt,
              scopeInstant("2025-05-03T08:00:00.000Z"));
    EXPECT_EQ(db().totalChanges(), changes);
    EXPECT_TRUE(imports().listingMappings(portfolio).value().isEmpty());
}

struct MappingRefusal {
    const char* name;
    std::function<void(SaveImportListingMappingCommand&)> change;
    const char* code;
};

TEST_F(SqlImportRepositoryTest, MappingCommandsRefusedBeforeAnyWrite) {
    const auto existing = mapping(QStringLiteral("Harbour"));
    const MappingRefusal cases[] = {
        {"blank profile", [](auto& c) { c.sourceProfileId = QStringLiteral("  "); },
         "import_profile_id_invalid"},
        {"long profile", [](auto& c) { c.sourceProfileId = QString(81, u'p'); },
         "import_profile_id_invalid"},
        {"long listing key", [](auto& c) { c.sourceListingKey = QString(161, u'k'); },
         "import_listing_key_invalid"},
        {"blank provenance", [](auto& c) { c.sourceProvenance = QString(); },
         "import_mapping_provenance_invalid"},
        {"no property", [](auto& c) { c.propertyId.reset(); }, "import_mapping_invalid"},
        {"expected id without version",
         [&](auto& c) { c.expectedMappingId = existing.fields().id; }, "import_mapping_invalid"},
        {"expected version without id", [](auto& c) { c.expectedVersion = 1; },
         "import_mapping_invalid"},
        {"unknown expected mapping",
         [](auto& c) {
             c.expectedMappingId = scopeId("01890a5d-ac96-774b-bcce-b302099a80ff");
             c.expectedVersion = 1;
         },
         "import_mapping_not_found"},
        {"listing of another portfolio",
         [](auto& c) { c.propertyId = scopeId("01890a5d-ac96-774b-bcce-b302099a80fe"); },
         "import_persistence_failed"},
    };
    const QStringList before = query("SELECT * FROM import_listing_mappings");
    for (const MappingRefusal& refusal : cases) {
        SaveImportListingMappingCommand command = mappingCommand(QStringLiteral("Sea View"));
        refusal.change(command);
        const auto result = imports().saveMapping(command);
        EXPECT_EQ(code(result), QString::fromLatin1(refusal.code)) << refusal.name;
    }
    EXPECT_EQ(query("SELECT * FROM import_listing_mappings"), before);

    const auto refusedProperty = [&] {
        SaveImportListingMappingCommand command = mappingCommand(QStringLiteral("Sea View"));
        command.propertyId = scopeId("01890a5d-ac96-774b-bcce-b302099a80fe");
        return imports().saveMapping(command);
    }();
    ASSERT_TRUE(refusedProperty.failure().cause().has_value());
    EXPECT_EQ(refusedProperty.failure().kind(), ImportPersistenceFailureKind::persistence);

    const auto restore = imports().setMappingArchived({context(), existing.fields().id, false});
    EXPECT_EQ(code(restore), QStringLiteral("import_mapping_invalid"));
    EXPECT_EQ(restore.failure().kind(), ImportPersistenceFailureKind::invalidInput);
    EXPECT_EQ(code(imports().setMappingArchived(
                  {context(), scopeId("01890a5d-ac96-774b-bcce-b302099a80ff"), true})),
              QStringLiteral("import_mapping_not_found"));
}

TEST_F(SqlImportRepositoryTest, TwoRowsWhereOneIsExpectedIsAPersistenceFailure) {
    ok(db().exec("DROP INDEX import_mappings_one_active_source"));
    for (int copy = 0; copy < 2; ++copy) {
        ok(
            db().run("INSERT INTO import_listing_mappings VALUES (?, ?, ?, 'Sea View', ?, "
                     "'confirmed', 'active', 1, 1, 'user', ?5, ?5, NULL)",
                     gateway->idGenerator().next().text(), portfolio.text(),
                     QString::fromLatin1(earnings), seaView.text(), QString::fromLatin1(importAt)));
    }
    const auto result = imports().saveMapping(mappingCommand(QStringLiteral("Sea View")));
    ASSERT_TRUE(result.isRejected());
    EXPECT_EQ(result.failure().code(), QStringLiteral("import_persistence_failed"));
    ASSERT_TRUE(result.failure().cause().has_value());
    EXPECT_EQ(result.failure().cause()->code(), QStringLiteral("db_metadata_invalid"));
}

TEST_F(SqlImportRepositoryTest, BatchReadsStayInTheirPortfolio) {
    mapping();
    const auto older = stored(preview(1, {plan(0)}));
    const auto newer = stored(preview(2, {plan(1), plan(0)}));
    const auto history = imports().history(portfolio).value();
    ASSERT_EQ(history.size(), 2);
    // Same instant: the greater id first.
    EXPECT_EQ(history[0].fields().id, newer.batch.fields().id);
    EXPECT_EQ(history[1].fields().id, older.batch.fields().id);

    const auto rows = imports().rowsForBatch(portfolio, newer.batch.fields().id).value();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].fields().rowIndex, 0);
    EXPECT_EQ(rows[1].fields().rowIndex, 1);

    const auto other = scopeId("01890a5d-ac96-774b-bcce-b302099a80fd");
    ok(
        db().run("INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at) "
                 "VALUES (?, 'Other', 0, ?2, ?2)",
                 other.text(), QString::fromLatin1(importAt)));
    EXPECT_FALSE(imports().batchById(other, older.batch.fields().id).value().has_value());
    EXPECT_TRUE(imports().batchById(portfolio, older.batch.fields().id).value().has_value());
    EXPECT_TRUE(imports().history(other).value().isEmpty());
    EXPECT_EQ(code(imports().rowsForBatch(other, older.batch.fields().id)),
              QStringLiteral("import_batch_not_found"));
    EXPECT_EQ(imports().linksForBatch(other, older.batch.fields().id).failure().kind(),
              ImportPersistenceFailureKind::notFound);
}

TEST_F(SqlImportRepositoryTest, LinksComeByRowIdThenKindThenRecord) {
    mapping();
    const auto batch = stored(preview(1, {plan(0), plan(1)}));
    const QString batchId = batch.batch.fields().id.text();
    // Row 1's id is the greater; give it a stay and an expense, row 0 an income.
    const QString at = QString::fromLatin1(importAt);
    const QString stay = gateway->idGenerator().next().text();
    ok(
        db().run("INSERT INTO stays VALUES (?1, ?2, ?3, '2025-06-01', '2025-06-04', 30000, 'EUR', "
                 "'import', 'k', NULL, ?4, 'confirmed', 'incomplete', NULL, ?5, ?5, NULL)",
                 stay, portfolio.text(), seaView.text(), batchId, at));
    const QString income = gateway->idGenerator().next().text();
    ok(
        db().run("INSERT INTO income_transactions VALUES (?1, ?2, ?3, NULL, '2025-06-04', NULL, "
                 "NULL, 900, 'EUR', 'accommodation', 'import', 'k', NULL, ?4, 'confirmed', ?5, ?5, "
                 "NULL)",
                 income, portfolio.text(), seaView.text(), batchId, at));
    const QString category =
        query("SELECT id FROM expense_categories WHERE archived_at IS NULL LIMIT 1").value(0);
    const QString expense = gateway->idGenerator().next().text();
    ok(
        db().run("INSERT INTO expenses (id, portfolio_id, category_id, expense_date, "
                 "original_amount_minor, original_currency_code, source_kind, source_key, "
                 "import_link_key, receipt_expectation, review_state, treatment_kind, target_kind, "
                 "target_ref_id, allocation_state, authority_revision, created_at, updated_at) "
                 "VALUES (?1, ?2, ?3, '2025-06-01', 700, 'EUR', 'import', 'k', ?4, 'expected', "
                 "'pending', 'operating', 'property', ?5, 'notRequired', 1, ?6, ?6)",
                 expense, portfolio.text(), category, batchId, seaView.text(), at));
    const QString row0 = batch.rows[0].fields().id.text();
    const QString row1 = batch.rows[1].fields().id.text();
    const struct {
        QString row;
        const char* kind;
        QString record;
        QString token;
    } links[] = {{row1, "stay", stay, at},
                 {row1, "expense", expense, QStringLiteral("1:") + at},
                 {row0, "income", income, at}};
    int serial = 0;
    for (const auto& link : links) {
        ok(db().run("INSERT INTO import_record_links VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, NULL)",
                    gateway->idGenerator().next().text(), portfolio.text(), batchId, link.row,
                    QString::fromLatin1(link.kind), link.record, link.token,
                    QStringLiteral("link-%1").arg(serial++), at));
    }
    QStringList order;
    const auto stored = imports().linksForBatch(portfolio, batch.batch.fields().id);
    for (const auto& link : stored.value()) {
        order << link.fields().rowId.text().right(4) + u':' +
                     base::enumText(link.fields().recordKind);
    }
    const QStringList rowOrder = row0 < row1 ? QStringList{row0, row1} : QStringList{row1, row0};
    QStringList expected;
    for (const QString& row : rowOrder) {
        if (row == row1) {
            expected << row.right(4) + QStringLiteral(":expense")
                     << row.right(4) + QStringLiteral(":stay");
        } else {
            expected << row.right(4) + QStringLiteral(":income");
        }
    }
    EXPECT_EQ(order, expected);
}

TEST_F(SqlImportRepositoryTest, PendingPreviewCountCountsRowsOfPendingBatchesOnly) {
    stored(preview(1, {plan(0), plan(1), plan(2, QStringLiteral("Harbour"))}));
    const auto failed = stored(preview(2, {plan(3)}));
    ok(
        db().run("UPDATE import_batches SET commit_status = 'failed', safe_failure_code = 'x' "
                 "WHERE id = ?",
                 failed.batch.fields().id.text()));
    const QString profile = QString::fromLatin1(earnings);
    EXPECT_EQ(imports()
                  .pendingPreviewCountForListing(portfolio, QStringLiteral("Sea View"), profile)
                  .value(),
              2);
    EXPECT_EQ(imports()
                  .pendingPreviewCountForListing(portfolio, QStringLiteral("Sea View"),
                                                 QStringLiteral("airbnb_reservations_us_en"))
                  .value(),
              0);
    for (const QString& key : {QString(161, u'k'), QStringLiteral("   ")}) {
        EXPECT_EQ(code(imports().pendingPreviewCountForListing(portfolio, key, profile)),
                  QStringLiteral("import_listing_key_invalid"));
    }
    EXPECT_EQ(code(imports().pendingPreviewCountForListing(portfolio, QStringLiteral("Sea View"),
                                                           QString())),
              QStringLiteral("import_profile_id_invalid"));
}

}  // namespace
}  // namespace corvel::data
