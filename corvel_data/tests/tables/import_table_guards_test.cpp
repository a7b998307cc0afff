#include "corvel_data/tests/tables/record_table_triggers_fixture.h"

#include <gtest/gtest.h>

#include <vector>

// The helpers of this file live in their own namespace: the unity build compiles it together with
// other table tests whose case lists use the same plain names.
namespace corvel::data::import_table_guards_cases {
namespace {

using testing::caseName;
using testing::expand;
using testing::importedStay;
using testing::RecordTableTriggerAborts;
using testing::SeededRecordTablesTest;
using testing::stayLink;
using testing::TriggerAbortCase;

// The seeded batch committed through its stay link, then rolled back.
const std::vector<const char*> committed = {
    importedStay, stayLink, "UPDATE import_rows SET status = 'committed' WHERE id = '{IR}'",
    "UPDATE import_batches SET commit_status = 'committed', committed_at = '{T1}' WHERE id = "
    "'{IB}'"};
std::vector<const char*> rolledBack() {
    auto steps = committed;
    steps.insert(steps.end(),
                 {"UPDATE import_record_links SET rolled_back_at = '{T1}' WHERE id = '{J}'",
                  "UPDATE import_rows SET status = 'rolledBack' WHERE id = '{IR}'",
                  "UPDATE import_batches SET rollback_status = 'rolledBack', rolled_back_at = "
                  "'{T1}' WHERE id = '{IB}'"});
    return steps;
}

constexpr char activeMapping[] =
    "INSERT INTO import_listing_mappings VALUES ('{MP}', '{P}', 'airbnb_reservations_us_en', "
    "'listing-9', '{A}', 'confirmed', 'active', 1, 1, 'user', '{T0}', '{T0}', NULL)";
// A second pending batch of another file, by its preview status.
constexpr char mappingRequiredBatch[] =
    "INSERT INTO import_batches VALUES ('{Z}', '{P}', 'airbnb_reservations_us_en', '1', '{K64}', "
    "'none', 'mappingRequired', 'pending', 'notRequested', 'batch-2', NULL, NULL, NULL, '{T0}', "
    "'{T0}', NULL, NULL)";
constexpr char duplicateBatch[] =
    "INSERT INTO import_batches VALUES ('{Z}', '{P}', 'airbnb_reservations_us_en', '1', '{K64}', "
    "'none', 'duplicate', 'pending', 'notRequested', 'batch-2', NULL, NULL, NULL, '{T0}', "
    "'{T0}', NULL, NULL)";

const TriggerAbortCase guardCases[] = {
    {"CommittedBatchBackToPending", committed,
     "UPDATE import_batches SET commit_status = 'pending', committed_at = NULL WHERE id = '{IB}'",
     "import_batch_provenance_immutable"},
    {"RolledBackBatchMadeEligible", rolledBack(),
     "UPDATE import_batches SET rollback_status = 'eligible', rolled_back_at = NULL WHERE id = "
     "'{IB}'",
     "import_batch_provenance_immutable"},
    {"RolledBackBatchMadeConflicted", rolledBack(),
     "UPDATE import_batches SET rollback_status = 'conflicted', rolled_back_at = NULL WHERE id = "
     "'{IB}'",
     "import_batch_provenance_immutable"},
    {"ReadyPreviewBackToMappingRequired",
     {},
     "UPDATE import_batches SET preview_status = 'mappingRequired' WHERE id = '{IB}'",
     "import_batch_provenance_immutable"},
    {"DuplicatePreviewMadeReady",
     {duplicateBatch},
     "UPDATE import_batches SET preview_status = 'ready' WHERE id = '{Z}'",
     "import_batch_provenance_immutable"},
    {"RowMappedWithoutLeavingMappingRequired",
     {activeMapping,
      "INSERT INTO import_rows VALUES ('{R2}', '{IB}', 1, '{K64}', 'r:2', 'listing-9', NULL, "
      "NULL, 'none', 'mappingRequired', NULL, NULL, NULL, NULL, NULL, NULL, NULL, '{T0}', '{T0}')"},
     "UPDATE import_rows SET mapping_id = '{MP}', property_id = '{A}' WHERE id = '{R2}'",
     "import_row_provenance_immutable"},
    {"RowWithMappingButNoProperty",
     {activeMapping},
     "INSERT INTO import_rows VALUES ('{R2}', '{IB}', 1, '{K64}', 'r:2', 'listing-9', '{MP}', "
     "NULL, 'none', 'ready', NULL, NULL, NULL, NULL, NULL, NULL, NULL, '{T0}', '{T0}')",
     "import_row_mapping_invalid"},
    {"LinkRolledBackTwice",
     {importedStay, stayLink,
      "UPDATE import_record_links SET rolled_back_at = '{T1}' WHERE id = '{J}'"},
     "UPDATE import_record_links SET rolled_back_at = '{T0}' WHERE id = '{J}'",
     "import_link_immutable"},
};

INSTANTIATE_TEST_SUITE_P(ImportGuards, RecordTableTriggerAborts, ::testing::ValuesIn(guardCases),
                         caseName);

// A statement the schema itself refuses: a CHECK or a unique index, named by the message.
struct ImportConstraintCase {
    const char* name;
    std::vector<const char*> setup;
    const char* statement;
    const char* messagePart;
};

class ImportConstraintRefusals : public SeededRecordTablesTest,
                                 public ::testing::WithParamInterface<ImportConstraintCase> {};

TEST_P(ImportConstraintRefusals, RefusedByTheSchema) {
    const ImportConstraintCase& row = GetParam();
    for (const char* sql : row.setup) {
        run(sql);
        if (HasFatalFailure()) {
            return;
        }
    }
    auto refused = db.exec(expand(row.statement));
    ASSERT_FALSE(refused.has_value()) << "statement was accepted";
    EXPECT_TRUE(refused.error().isConstraint());
    EXPECT_FALSE(refused.error().isTriggerAbort());
    EXPECT_TRUE(refused.error().message().contains(QString::fromLatin1(row.messagePart)))
        << refused.error().toString().toStdString();
}

const QByteArray longCode =
    "UPDATE import_batches SET safe_failure_code = '" + QByteArray(81, 'e') + "' WHERE id = '{IB}'";

const ImportConstraintCase constraintCases[] = {
    {"CommittedWithoutInstant",
     {importedStay, stayLink, "UPDATE import_rows SET status = 'committed' WHERE id = '{IR}'"},
     "UPDATE import_batches SET commit_status = 'committed' WHERE id = '{IB}'",
     "CHECK constraint failed"},
    {"CommitInstantOnPendingBatch",
     {},
     "UPDATE import_batches SET committed_at = '{T1}' WHERE id = '{IB}'",
     "CHECK constraint failed"},
    {"RowWithPropertyButNoMapping",
     {},
     "INSERT INTO import_rows VALUES ('{R2}', '{IB}', 1, '{K64}', 'r:2', 'listing-1', NULL, "
     "'{A}', 'none', 'ready', NULL, NULL, NULL, NULL, NULL, NULL, NULL, '{T0}', '{T0}')",
     "CHECK constraint failed"},
    {"UpperCaseBatchId",
     {},
     "INSERT INTO import_batches VALUES ('01890A5D-AC96-7000-8000-0000000000FF', '{P}', 'p', "
     "'1', '{K64}', 'none', 'ready', 'pending', 'notRequested', 'batch-2', NULL, NULL, NULL, "
     "'{T0}', '{T0}', NULL, NULL)",
     "CHECK constraint failed"},
    {"Version4BatchId",
     {},
     "INSERT INTO import_batches VALUES ('01890a5d-ac96-4000-8000-0000000000ff', '{P}', 'p', "
     "'1', '{K64}', 'none', 'ready', 'pending', 'notRequested', 'batch-2', NULL, NULL, NULL, "
     "'{T0}', '{T0}', NULL, NULL)",
     "CHECK constraint failed"},
    {"FailureCodeWithBlank",
     {},
     "UPDATE import_batches SET safe_failure_code = 'import failed' WHERE id = '{IB}'",
     "CHECK constraint failed"},
    {"FailureCodeOf81Characters", {}, longCode.constData(), "CHECK constraint failed"},
    {"RowIndexTwiceInBatch",
     {},
     "INSERT INTO import_rows VALUES ('{R2}', '{IB}', 0, '{K64}', 'r:2', 'listing-1', NULL, "
     "NULL, 'none', 'ready', NULL, NULL, NULL, NULL, NULL, NULL, NULL, '{T0}', '{T0}')",
     "UNIQUE constraint failed: import_rows.batch_id, import_rows.row_index"},
    {"FingerprintTwiceInBatch",
     {},
     "INSERT INTO import_rows VALUES ('{R2}', '{IB}', 1, '{H64}', 'r:2', 'listing-1', NULL, "
     "NULL, 'none', 'ready', NULL, NULL, NULL, NULL, NULL, NULL, NULL, '{T0}', '{T0}')",
     "UNIQUE constraint failed: import_rows.batch_id, import_rows.row_fingerprint"},
    {"SecondActiveMapping",
     {activeMapping},
     "INSERT INTO import_listing_mappings VALUES ('{Q}', '{P}', 'airbnb_reservations_us_en', "
     "'listing-9', '{B}', 'confirmed', 'active', 1, 1, 'user', '{T0}', '{T0}', NULL)",
     "UNIQUE constraint failed: import_listing_mappings.portfolio_id"},
};

INSTANTIATE_TEST_SUITE_P(Import, ImportConstraintRefusals, ::testing::ValuesIn(constraintCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ImportGuardPasses : public SeededRecordTablesTest {};

TEST_F(ImportGuardPasses, PreviewResolvesFingerprintRepeatsAcrossBatchesCodeOf80Fits) {
    run(mappingRequiredBatch);
    // The seeded row's fingerprint again, in another batch.
    run("INSERT INTO import_rows VALUES ('{R2}', '{Z}', 0, '{H64}', 'r:1', 'listing-1', NULL, "
        "NULL, 'none', 'mappingRequired', NULL, NULL, NULL, NULL, NULL, NULL, NULL, '{T0}', "
        "'{T0}')");
    run("UPDATE import_batches SET preview_status = 'ready' WHERE id = '{Z}'");
    const QByteArray longestCode = "UPDATE import_batches SET safe_failure_code = '" +
                                   QByteArray(80, 'e') + "' WHERE id = '{IB}'";
    run(longestCode.constData());
    EXPECT_EQ(rows(db,
                   "SELECT preview_status, length(coalesce(safe_failure_code, '')) FROM "
                   "import_batches ORDER BY idempotency_key"),
              (QStringList{"ready|80", "ready|0"}));
}

TEST_F(ImportGuardPasses, MappingArchivedRestoredAndArchivedVersionsRepeat) {
    run(activeMapping);
    run("UPDATE import_listing_mappings SET status = 'archived', archived_at = '{T1}', updated_at "
        "= '{T1}' WHERE id = '{MP}'");
    run("UPDATE import_listing_mappings SET status = 'active', archived_at = NULL WHERE id = "
        "'{MP}'");
    run("UPDATE import_listing_mappings SET status = 'archived', archived_at = '{T1}' WHERE id = "
        "'{MP}'");
    run("INSERT INTO import_listing_mappings VALUES ('{Q}', '{P}', 'airbnb_reservations_us_en', "
        "'listing-9', '{B}', 'confirmed', 'archived', 1, 2, 'user', '{T0}', '{T1}', '{T1}')");
    run("INSERT INTO import_listing_mappings VALUES ('{Y}', '{P}', 'airbnb_reservations_us_en', "
        "'listing-9', '{B}', 'confirmed', 'active', 1, 3, 'user', '{T1}', '{T1}', NULL)");
    EXPECT_EQ(rows(db, "SELECT version, status FROM import_listing_mappings ORDER BY version"),
              (QStringList{"1|archived", "2|archived", "3|active"}));
}

}  // namespace
}  // namespace corvel::data::import_table_guards_cases
