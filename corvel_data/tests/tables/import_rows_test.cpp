#include "corvel_base/json/json.h"
#include "corvel_data/tables/import_batch_row.h"
#include "corvel_data/tables/import_listing_mapping_row.h"
#include "corvel_data/tables/import_record_link_row.h"
#include "corvel_data/tables/import_source_row.h"
#include "corvel_data/tables/property_scope_row.h"
#include "corvel_data/tables/typed_insert.h"
#include "corvel_data/tests/tables/typed_rows_fixture.h"

#include <gtest/gtest.h>

// The helpers of this file live in their own namespace: the unity build compiles it together with
// other table tests whose case lists use the same plain names.
namespace corvel::data::import_rows_cases {
namespace {

using testing::propertySlots;
using testing::typedRowsId;
using testing::typedRowsInstant;
using testing::typedRowsPortfolio;

const QString listing = typedRowsId(10);
const QString hashA = QString(64, QLatin1Char('a'));

ImportBatchRow::Fields batchFields() {
    return {.id = typedRowsId(300),
            .portfolioId = typedRowsPortfolio,
            .sourceProfileId = QStringLiteral("airbnb_earnings_us_en"),
            .sourceProfileVersion = QStringLiteral("1"),
            .fileHash = hashA,
            .fileDuplicateDecision = QStringLiteral("none"),
            .previewStatus = QStringLiteral("ready"),
            .commitStatus = QStringLiteral("pending"),
            .rollbackStatus = QStringLiteral("notRequested"),
            .idempotencyKey = QStringLiteral("preview-1"),
            .commitIdempotencyKey = std::nullopt,
            .rollbackIdempotencyKey = std::nullopt,
            .safeFailureCode = std::nullopt,
            .createdAt = typedRowsInstant,
            .updatedAt = typedRowsInstant,
            .committedAt = std::nullopt,
            .rolledBackAt = std::nullopt};
}

ImportListingMappingRow::Fields mappingFields() {
    return {.id = typedRowsId(301),
            .portfolioId = typedRowsPortfolio,
            .sourceProfileId = QStringLiteral("airbnb_earnings_us_en"),
            .sourceListingKey = QStringLiteral("Sea View"),
            .propertyId = listing,
            .state = QStringLiteral("confirmed"),
            .status = QStringLiteral("active"),
            .userConfirmed = true,
            .version = 1,
            .sourceProvenance = QStringLiteral("user"),
            .createdAt = typedRowsInstant,
            .updatedAt = typedRowsInstant,
            .archivedAt = std::nullopt};
}

ImportSourceRow::Fields sourceFields() {
    return {.id = typedRowsId(302),
            .batchId = typedRowsId(300),
            .rowIndex = 4,
            .rowFingerprint = QString(64, QLatin1Char('b')),
            .sanitizedRowIdentity = QStringLiteral("r:1|ref:x"),
            .sourceListingKey = QStringLiteral("Sea View"),
            .mappingId = typedRowsId(301),
            .propertyId = listing,
            .duplicateDecision = QStringLiteral("none"),
            .status = QStringLiteral("ready"),
            .safeFailureCode = std::nullopt,
            .localStartDate = QStringLiteral("2025-06-01"),
            .localEndExclusiveDate = QStringLiteral("2025-06-04"),
            .currencyCode = QStringLiteral("USD"),
            .grossAmountMinor = 30000,
            .platformFeeMinor = -900,
            .nightlySourceVersion = std::nullopt,
            .createdAt = typedRowsInstant,
            .updatedAt = typedRowsInstant};
}

ImportRecordLinkRow::Fields linkFields() {
    return {.id = typedRowsId(303),
            .portfolioId = typedRowsPortfolio,
            .batchId = typedRowsId(300),
            .rowId = typedRowsId(302),
            .recordKind = QStringLiteral("expense"),
            .recordId = typedRowsId(304),
            .authorityTokenAtCommit = QStringLiteral("1:2025-03-01T10:00:00.000Z"),
            .idempotencyKey = QStringLiteral("commit-1:0"),
            .createdAt = typedRowsInstant,
            .rolledBackAt = std::nullopt};
}

ResultRow resultRowOf(const TableRow& row) {
    ResultRow result;
    const auto& columns = row.table().columns();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        result.insert(columns[i].name, row.values()[i]);
    }
    return result;
}

class ImportRowsTest : public testing::TypedRowsTest {};

// Written through the typed insert and read back through the tables' own map, each row is the
// row it was: text, integers, the boolean and absent values survive the database.
TEST_F(ImportRowsTest, RowsWrittenAndReadBackAreEqual) {
    written(insertCompanion(db, PropertyScopeRowsCompanion(propertySlots(listing))));
    const ImportListingMappingRow mapping(mappingFields());
    const ImportBatchRow batch(batchFields());
    const ImportSourceRow source(sourceFields());
    written(insertRow(db, mapping));
    written(insertRow(db, batch));
    written(insertRow(db, source));

    const auto mappings = resultRows(QStringLiteral("SELECT * FROM import_listing_mappings"));
    const auto batches = resultRows(QStringLiteral("SELECT * FROM import_batches"));
    const auto sources = resultRows(QStringLiteral("SELECT * FROM import_rows"));
    ASSERT_EQ(mappings.size(), 1);
    ASSERT_EQ(batches.size(), 1);
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(ImportListingMappingRowsTable::instance().map(mappings[0]).value(), mapping);
    EXPECT_EQ(ImportBatchRowsTable::instance().map(batches[0]).value(), batch);
    EXPECT_EQ(ImportSourceRowsTable::instance().map(sources[0]).value(), source);
    EXPECT_TRUE(ImportListingMappingRowsTable::instance().map(mappings[0]).value().userConfirmed());
    EXPECT_EQ(ImportSourceRowsTable::instance().map(sources[0]).value().platformFeeMinor(), -900);
}

TEST(ImportRows, AbsentValuesAreLeftOutOfColumnsAndNullInJson) {
    const ImportBatchRow batch(batchFields());
    QStringList written;
    for (const auto& [name, value] : batch.columnValues()) {
        written << name;
    }
    EXPECT_EQ(
        written,
        (QStringList{"id", "portfolio_id", "source_profile_id", "source_profile_version",
                     "file_hash", "file_duplicate_decision", "preview_status", "commit_status",
                     "rollback_status", "idempotency_key", "created_at", "updated_at"}));
    const base::JsonObject json = batch.toJson();
    ASSERT_TRUE(json.contains(QStringLiteral("commitIdempotencyKey")));
    EXPECT_TRUE(json.value(QStringLiteral("commitIdempotencyKey")).isNull());
    EXPECT_EQ(json.keys().size(), 17);

    EXPECT_EQ(ImportListingMappingRow(mappingFields()).toString(),
              QStringLiteral("ImportListingMappingRow(id: 01890a5d-ac96-7000-8000-000000000301, "
                             "portfolioId: 01890a5d-ac96-7000-8000-000000000001, "
                             "sourceProfileId: airbnb_earnings_us_en, sourceListingKey: Sea View, "
                             "propertyId: 01890a5d-ac96-7000-8000-000000000010, state: "
                             "confirmed, status: active, userConfirmed: true, version: 1, "
                             "sourceProvenance: user, createdAt: 2025-03-01T10:00:00.000Z, "
                             "updatedAt: 2025-03-01T10:00:00.000Z, archivedAt: null)"));
    EXPECT_EQ(QString::fromUtf8(base::writeCompactJson(ImportRecordLinkRow(linkFields()).toJson())),
              QStringLiteral("{\"id\":\"01890a5d-ac96-7000-8000-000000000303\",\"portfolioId\":"
                             "\"01890a5d-ac96-7000-8000-000000000001\",\"batchId\":"
                             "\"01890a5d-ac96-7000-8000-000000000300\",\"rowId\":"
                             "\"01890a5d-ac96-7000-8000-000000000302\",\"recordKind\":"
                             "\"expense\",\"recordId\":\"01890a5d-ac96-7000-8000-000000000304\","
                             "\"authorityTokenAtCommit\":\"1:2025-03-01T10:00:00.000Z\","
                             "\"idempotencyKey\":\"commit-1:0\",\"createdAt\":"
                             "\"2025-03-01T10:00:00.000Z\",\"rolledBackAt\":null}"));
}

TEST(ImportRows, MapReadsPrefixedColumnsAndRefusesNullInRequiredColumns) {
    const ImportRecordLinkRow link(linkFields());
    const ResultRow plain = resultRowOf(link);
    ResultRow prefixed;
    for (auto it = plain.cbegin(); it != plain.cend(); ++it) {
        prefixed.insert(QStringLiteral("l.") + it.key(), it.value());
    }
    EXPECT_EQ(ImportRecordLinkRowsTable::instance().map(prefixed, u"l").value(), link);

    ResultRow missingToken = plain;
    missingToken.insert(QStringLiteral("authority_token_at_commit"), SqlValue{nullptr});
    EXPECT_FALSE(ImportRecordLinkRowsTable::instance().map(missingToken).has_value());

    ImportSourceRow::Fields other = sourceFields();
    other.grossAmountMinor = std::nullopt;
    EXPECT_NE(ImportSourceRow(sourceFields()), ImportSourceRow(other));
    EXPECT_EQ(qHash(ImportSourceRow(sourceFields())), qHash(ImportSourceRow(sourceFields())));
}

}  // namespace
}  // namespace corvel::data::import_rows_cases
