#include "corvel_data/replica/shared_imports_v1.h"

#include "corvel_data/tests/income/income_repository_fixture.h"
#include "corvel_data/tests/replica/import_value_fixtures.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using namespace testing;
using sync::CanonicalMap;
using sync::CanonicalValue;

const QString importsSecondBatch = QStringLiteral("01890a5d-ac96-7000-8000-0000000000b2");
const QString importsSecondMapping = QStringLiteral("01890a5d-ac96-7000-8000-0000000000a2");

ImportContents importsReplaced(ImportContents contents, ImportKind kind, const QString& id,
                               const CanonicalMap& changes) {
    for (auto& [valueKind, content] : contents) {
        if (valueKind == kind && content.value(QStringLiteral("id")) == CanonicalValue(id)) {
            content = importWith(content, changes);
        }
    }
    return contents;
}

ImportContents importsPlus(ImportContents contents, ImportKind kind, const CanonicalMap& content) {
    contents.append({kind, content});
    return contents;
}

ImportContents importsWithout(ImportContents contents, ImportKind kind) {
    contents.removeIf([kind](const auto& entry) { return entry.first == kind; });
    return contents;
}

TEST(SharedImportsV1Test, SnapshotRulesGiveTheirCodes) {
    using namespace import_ids;
    const CanonicalValue none;
    const ImportContents base = consistentImports();
    // A pending batch with one ready row and no links.
    const ImportContents pending = {
        {ImportKind::batch, batchContent({{"commit_status", "pending"}, {"committed_at", none}})},
        {ImportKind::mapping, mappingContent()},
        {ImportKind::row, rowContent({{"status", "ready"}})},
    };
    const CanonicalMap otherMapping = mappingContent({{"id", importsSecondMapping}});
    const struct {
        const char* name;
        ImportContents contents;
        const char* code;  // nullptr: accepted
    } cases[] = {
        {"empty", {}, nullptr},
        {"consistent", base, nullptr},
        {"pending", pending, nullptr},
        {"repeated value", importsPlus(base, ImportKind::row, rowContent()),
         "duplicate_import_identity"},
        {"batch of another portfolio",
         importsReplaced(base, ImportKind::batch, batch, {{"portfolio_id", listing}}),
         "invalid_import_batch_identity"},
        {"repeated batch key",
         importsPlus(base, ImportKind::batch,
                     batchContent({{"id", importsSecondBatch},
                                   {"commit_status", "pending"},
                                   {"committed_at", none}})),
         "invalid_import_batch_identity"},
        {"mapping of another portfolio",
         importsReplaced(base, ImportKind::mapping, mapping, {{"portfolio_id", listing}}),
         "invalid_import_mapping_identity"},
        {"two active mappings in one slot", importsPlus(base, ImportKind::mapping, otherMapping),
         "invalid_import_mapping_identity"},
        {"an active and an archived mapping in one slot",
         importsPlus(base, ImportKind::mapping,
                     importWith(otherMapping, {{"status", "archived"}, {"archived_at", later}})),
         nullptr},
        {"row on an archived confirmed mapping",
         importsReplaced(base, ImportKind::mapping, mapping,
                         {{"status", "archived"}, {"archived_at", later}}),
         nullptr},
        {"link without its row",
         importsReplaced(base, ImportKind::link, link, {{"row_id", importsSecondBatch}}),
         "invalid_import_link_identity"},
        {"link on a skipped row",
         importsPlus(base, ImportKind::link,
                     linkContent({{"id", importsSecondMapping},
                                  {"row_id", skippedRow},
                                  {"record_id", importsSecondBatch},
                                  {"idempotency_key", "link-2"}})),
         "invalid_import_link_identity"},
        {"link repeating a record",
         importsPlus(base, ImportKind::link,
                     linkContent({{"id", importsSecondMapping}, {"idempotency_key", "link-2"}})),
         "invalid_import_link_identity"},
        {"link of another portfolio",
         importsReplaced(base, ImportKind::link, link, {{"portfolio_id", listing}}),
         "invalid_import_link_identity"},
        {"row without its batch",
         importsReplaced(base, ImportKind::row, skippedRow, {{"batch_id", importsSecondBatch}}),
         "invalid_import_row_identity"},
        {"repeated row index",
         importsReplaced(base, ImportKind::row, skippedRow, {{"row_index", "0"}}),
         "invalid_import_row_identity"},
        {"repeated row fingerprint",
         importsReplaced(base, ImportKind::row, skippedRow,
                         {{"row_fingerprint", QString(64, u'1')}}),
         "invalid_import_row_identity"},
        {"row on a missing mapping", importsWithout(base, ImportKind::mapping),
         "invalid_import_row_mapping"},
        {"row and mapping on other listings",
         importsReplaced(base, ImportKind::row, row, {{"property_id", batch}}),
         "invalid_import_row_mapping"},
        {"row on another listing key",
         importsReplaced(base, ImportKind::row, row, {{"source_listing_key", "L-2"}}),
         "invalid_import_row_mapping"},
        {"mapping of another profile",
         importsReplaced(base, ImportKind::mapping, mapping, {{"source_profile_id", "other"}}),
         "invalid_import_row_mapping"},
        {"batch without rows",
         importsWithout(importsWithout(base, ImportKind::link), ImportKind::row),
         "import_batch_rows_missing"},
        {"committed batch missing a link", importsWithout(base, ImportKind::link),
         "import_commit_incomplete"},
        {"committed batch with a ready row",
         importsPlus(base, ImportKind::row,
                     rowContent({{"id", importsSecondMapping},
                                 {"row_index", "2"},
                                 {"row_fingerprint", QString(64, u'4')},
                                 {"status", "ready"}})),
         "import_commit_incomplete"},
        {"committed batch awaiting mappings",
         importsReplaced(base, ImportKind::batch, batch, {{"preview_status", "mappingRequired"}}),
         "import_commit_incomplete"},
        {"links before commit",
         importsReplaced(base, ImportKind::batch, batch,
                         {{"commit_status", "pending"}, {"committed_at", none}}),
         "import_links_before_commit"},
        {"rolled back with a committed row",
         importsReplaced(base, ImportKind::batch, batch,
                         {{"rollback_status", "rolledBack"}, {"rolled_back_at", later}}),
         "import_rollback_incomplete"},
        {"rolled back",
         importsReplaced(importsReplaced(importsReplaced(base, ImportKind::batch, batch,
                                                         {{"rollback_status", "rolledBack"},
                                                          {"rolled_back_at", later}}),
                                         ImportKind::row, row, {{"status", "rolledBack"}}),
                         ImportKind::link, link, {{"rolled_back_at", later}}),
         nullptr},
        {"rolled back with a live link",
         importsReplaced(
             importsReplaced(base, ImportKind::batch, batch,
                             {{"rollback_status", "rolledBack"}, {"rolled_back_at", later}}),
             ImportKind::row, row, {{"status", "rolledBack"}}),
         "import_rollback_incomplete"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto family = importFamily(testCase.contents);
        if (testCase.code == nullptr) {
            EXPECT_TRUE(family.has_value()) << family.error().code.toStdString();
        } else {
            ASSERT_FALSE(family.has_value());
            EXPECT_EQ(family.error().code, QString::fromLatin1(testCase.code));
        }
    }
}

TEST(SharedImportsV1Test, ValuesSortByEntityKey) {
    ImportContents contents = consistentImports();
    std::reverse(contents.begin(), contents.end());
    const auto family = importFamily(contents).value();
    QStringList keys;
    for (const SharedImportValueV1& value : family.values()) {
        keys << value.entityKey();
    }
    using namespace import_ids;
    EXPECT_EQ(keys, (QStringList{QStringLiteral("import_batches:") + batch,
                                 QStringLiteral("import_listing_mappings:") + mapping,
                                 QStringLiteral("import_record_links:") + link,
                                 QStringLiteral("import_rows:") + row,
                                 QStringLiteral("import_rows:") + skippedRow}));
}

TEST(SharedImportsV1Test, ChangesSinceMoveOnlyForward) {
    using namespace import_ids;
    const CanonicalValue none;
    const ImportContents committed = consistentImports();
    const ImportContents pending = {
        {ImportKind::batch, batchContent({{"commit_status", "pending"}, {"committed_at", none}})},
        {ImportKind::mapping, mappingContent()},
        {ImportKind::row, rowContent({{"status", "ready"}})},
    };
    const ImportContents awaitingMapping = importsReplaced(
        importsReplaced(pending, ImportKind::batch, batch, {{"preview_status", "mappingRequired"}}),
        ImportKind::row, row,
        {{"status", "mappingRequired"}, {"mapping_id", none}, {"property_id", none}});
    const ImportContents rolledBack = importsReplaced(
        importsReplaced(
            importsReplaced(committed, ImportKind::batch, batch,
                            {{"rollback_status", "rolledBack"}, {"rolled_back_at", later}}),
            ImportKind::row, row, {{"status", "rolledBack"}}),
        ImportKind::link, link, {{"rolled_back_at", later}});
    const struct {
        const char* name;
        ImportContents previous;
        ImportContents current;
        const char* code;  // nullptr: accepted
    } cases[] = {
        {"pending to committed", pending, committed, nullptr},
        {"failed to committed",
         importsReplaced(importsWithout(committed, ImportKind::link), ImportKind::batch, batch,
                         {{"commit_status", "failed"}, {"committed_at", none}}),
         committed, nullptr},
        {"committed, then failed", committed,
         importsReplaced(importsWithout(committed, ImportKind::link), ImportKind::batch, batch,
                         {{"commit_status", "failed"}, {"committed_at", none}}),
         "import_batch_history_requires_rebase"},
        {"rolled back, then eligible", rolledBack,
         importsReplaced(rolledBack, ImportKind::batch, batch,
                         {{"rollback_status", "eligible"}, {"rolled_back_at", none}}),
         "import_batch_history_requires_rebase"},
        {"mapping required to ready", awaitingMapping, pending, nullptr},
        {"ready to mapping required", pending,
         importsReplaced(pending, ImportKind::batch, batch,
                         {{"preview_status", "mappingRequired"}}),
         "import_batch_history_requires_rebase"},
        {"row mapped again", pending,
         importsPlus(
             importsReplaced(pending, ImportKind::row, row, {{"mapping_id", importsSecondMapping}}),
             ImportKind::mapping,
             mappingContent(
                 {{"id", importsSecondMapping}, {"status", "archived"}, {"archived_at", later}})),
         "import_mapping_history_requires_rebase"},
        {"row mapping cleared", pending,
         importsReplaced(pending, ImportKind::row, row,
                         {{"mapping_id", none}, {"property_id", none}}),
         "import_mapping_history_requires_rebase"},
        {"link rolled back", committed, rolledBack, nullptr},
        {"rolled-back link moved", rolledBack,
         importsReplaced(rolledBack, ImportKind::link, link, {{"rolled_back_at", at}}),
         "import_link_history_changed"},
        {"value omitted",
         importsPlus(
             pending, ImportKind::mapping,
             mappingContent(
                 {{"id", importsSecondMapping}, {"status", "archived"}, {"archived_at", later}})),
         pending, "import_history_omitted"},
        {"file hash", pending,
         importsReplaced(pending, ImportKind::batch, batch, {{"file_hash", QString(64, u'f')}}),
         "import_provenance_changed"},
        {"row fingerprint", pending,
         importsReplaced(pending, ImportKind::row, row, {{"row_fingerprint", QString(64, u'f')}}),
         "import_provenance_changed"},
        {"link record", committed,
         importsReplaced(committed, ImportKind::link, link, {{"record_id", importsSecondBatch}}),
         "import_provenance_changed"},
        {"mapping created", pending,
         importsReplaced(pending, ImportKind::mapping, mapping, {{"created_at", later}}),
         "import_provenance_changed"},
        {"mapping archived", pending,
         importsReplaced(pending, ImportKind::mapping, mapping,
                         {{"status", "archived"}, {"archived_at", later}, {"updated_at", later}}),
         nullptr},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto previous = importFamily(testCase.previous);
        const auto current = importFamily(testCase.current);
        ASSERT_TRUE(previous.has_value()) << previous.error().code.toStdString();
        ASSERT_TRUE(current.has_value()) << current.error().code.toStdString();
        const auto changes = current->changesSince(*previous);
        if (testCase.code == nullptr) {
            EXPECT_TRUE(changes.has_value()) << changes.error().code.toStdString();
        } else {
            ASSERT_FALSE(changes.has_value());
            EXPECT_EQ(changes.error().code, QString::fromLatin1(testCase.code));
        }
    }

    // Only new and changed values, in family order; nothing for an unchanged family.
    const auto before = importFamily(pending).value();
    const auto after = importFamily(committed).value();
    EXPECT_TRUE(after.changesSince(after).value().isEmpty());
    const sync::CanonicalList expected{after.find(ImportKind::batch, batch)->change(),
                                       after.find(ImportKind::link, link)->change(),
                                       after.find(ImportKind::row, row)->change(),
                                       after.find(ImportKind::row, skippedRow)->change()};
    EXPECT_EQ(after.changesSince(before).value(), expected);

    const auto elsewhere = importFamily({}, listing).value();
    const auto moved = elsewhere.changesSince(importFamily({}).value());
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error().code, u"wrong_import_portfolio");
}

// A workspace whose import tables are filled by plain statements, as the import repository
// leaves them.
class SharedImportsV1CaptureTest : public IncomeRepositoryTest {
protected:
    void insert(const char* table, const QStringList& columns, const QVariantList& values) {
        runStatement(db(),
                     (QStringLiteral("INSERT INTO ") + QString::fromLatin1(table) +
                      QStringLiteral(" (") + columns.join(u',') + QStringLiteral(") VALUES (") +
                      QString::fromLatin1(placeholders(columns.size())) + u')')
                         .toUtf8(),
                     values);
    }
};

TEST_F(SharedImportsV1CaptureTest, CapturesStoredRowsAsTheirValues) {
    using namespace import_ids;
    const QString portfolioText = portfolio.text();
    const QString listingText = property.text();
    insert("import_listing_mappings",
           {"id", "portfolio_id", "source_profile_id", "source_listing_key", "property_id", "state",
            "status", "user_confirmed", "version", "source_provenance", "created_at", "updated_at"},
           {mapping, portfolioText, "airbnb_earnings_us_en", "L-1", listingText, "confirmed",
            "active", 1, 3, "user", at, at});
    insert("import_batches",
           {"id", "portfolio_id", "source_profile_id", "source_profile_version", "file_hash",
            "file_duplicate_decision", "preview_status", "commit_status", "rollback_status",
            "idempotency_key", "safe_failure_code", "created_at", "updated_at"},
           {batch, portfolioText, "airbnb_earnings_us_en", "2024-1", QString(64, u'a'), "none",
            "ready", "pending", "notRequested", "preview-1", "local_only", at, at});
    insert("import_rows",
           {"id", "batch_id", "row_index", "row_fingerprint", "sanitized_row_identity",
            "source_listing_key", "mapping_id", "property_id", "duplicate_decision", "status",
            "safe_failure_code", "currency_code", "gross_amount_minor", "platform_fee_minor",
            "created_at", "updated_at"},
           {row, batch, 4, QString(64, u'1'), "kind:e", "L-1", mapping, listingText, "none",
            "ready", "local_only", "USD", qint64{-12}, qint64{0}, at, at});

    const auto family = SharedImportsV1::capture(db(), portfolio);
    ASSERT_TRUE(family.has_value()) << family.error().code.toStdString();
    ASSERT_EQ(family->values().size(), 3);
    const CanonicalValue none;
    const QList<SharedImportValueV1> expected{
        importValue(ImportKind::batch, batchContent({{"portfolio_id", portfolioText},
                                                     {"commit_status", "pending"},
                                                     {"commit_idempotency_key", none},
                                                     {"updated_at", at},
                                                     {"committed_at", none}})),
        importValue(ImportKind::mapping, mappingContent({{"portfolio_id", portfolioText},
                                                         {"property_id", listingText},
                                                         {"version", "3"}})),
        importValue(ImportKind::row, rowContent({{"row_index", "4"},
                                                 {"sanitized_row_identity", "kind:e"},
                                                 {"property_id", listingText},
                                                 {"status", "ready"},
                                                 {"local_start_date", none},
                                                 {"local_end_exclusive_date", none},
                                                 {"gross_amount_minor", "-12"},
                                                 {"platform_fee_minor", "0"},
                                                 {"updated_at", at}})),
    };
    for (qsizetype index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(family->values().at(index).digest(), expected.at(index).digest()) << index;
    }

    // A batch without rows breaks a rule of the whole family: nothing partial comes back.
    insert("import_batches",
           {"id", "portfolio_id", "source_profile_id", "source_profile_version", "file_hash",
            "file_duplicate_decision", "preview_status", "commit_status", "rollback_status",
            "idempotency_key", "created_at", "updated_at"},
           {importsSecondBatch, portfolioText, "airbnb_earnings_us_en", "2024-1", QString(64, u'b'),
            "none", "ready", "pending", "notRequested", "preview-2", at, at});
    const auto broken = SharedImportsV1::capture(db(), portfolio);
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().code, u"import_batch_rows_missing");
}

}  // namespace
}  // namespace corvel::data
