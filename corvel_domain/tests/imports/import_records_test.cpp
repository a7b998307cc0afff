#include "corvel_domain/imports/import_records.h"
#include "corvel_domain/imports/import_commands.h"

#include "test_support/qt_test_printers.h"
#include "corvel_domain/tests/test_values.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using test_values::id;

using test_values::kAt;

TEST(RollbackImportBatchCommandTest, KeyMustHoldOneTo120Characters) {
    const ImportMutationContext context{id(1), kAt};
    for (const QString& key : {QString(), QString(121, QLatin1Char('k'))}) {
        const auto result = RollbackImportBatchCommand::create(context, id(2), key);
        ASSERT_TRUE(result.isRejected());
        EXPECT_EQ(result.failure().code(), QStringLiteral("import_rollback_idempotency_invalid"));
        EXPECT_EQ(result.failure().kind(), ImportPersistenceFailureKind::invalidInput);
    }
    const auto accepted = RollbackImportBatchCommand::create(
        context, id(2), QString(120, QLatin1Char('k')), {{id(3), QStringLiteral("token-2")}});
    ASSERT_TRUE(accepted.isSuccess());
    EXPECT_EQ(accepted.value().acceptedAuthorityTokens().value(id(3)), QStringLiteral("token-2"));
}

TEST(ImportRecordsTest, RefusesOverlongAndMalformedColumns) {
    const ImportBatchRecord::Fields batch{.id = id(1),
                                          .portfolioId = id(2),
                                          .sourceProfileId = "airbnb-earnings",
                                          .sourceProfileVersion = "1",
                                          .fileHash = QString(64, QLatin1Char('c')),
                                          .idempotencyKey = "preview-x",
                                          .createdAt = kAt,
                                          .updatedAt = kAt};
    EXPECT_TRUE(ImportBatchRecord::create(batch).has_value());
    auto upperHash = batch;
    upperHash.fileHash = QString(64, QLatin1Char('C'));
    auto longProfile = batch;
    longProfile.sourceProfileId = QString(81, QLatin1Char('p'));
    auto emptyCommitKey = batch;
    emptyCommitKey.commitIdempotencyKey = QString();
    for (const auto& [fields, name] :
         {std::pair{upperHash, "fileHash"}, std::pair{longProfile, "sourceProfileId"},
          std::pair{emptyCommitKey, "commitIdempotencyKey"}}) {
        const auto result = ImportBatchRecord::create(fields);
        ASSERT_FALSE(result.has_value()) << name;
        EXPECT_EQ(result.error().name(), QString::fromLatin1(name));
    }
    const auto row = ImportRowRecord::create({.id = id(3),
                                              .batchId = id(1),
                                              .rowFingerprint = QString(64, QLatin1Char('d')),
                                              .localStartDate = "2024-02-30",
                                              .createdAt = kAt,
                                              .updatedAt = kAt});
    ASSERT_FALSE(row.has_value());
    EXPECT_EQ(row.error().name(), QStringLiteral("localStartDate"));
}

TEST(ImportEnumsTest, NamesRoundTrip) {
    EXPECT_EQ(base::enumText(ImportRollbackStatus::rolledBack), QStringLiteral("rolledBack"));
    EXPECT_EQ(parseImportRowStatus(u"mappingRequired"), ImportRowStatus::mappingRequired);
    EXPECT_FALSE(parseImportRowStatus(u"mapping_required").has_value());
    EXPECT_EQ(base::enumDiagnosticText(ImportWizardStage::commitHandoff),
              QStringLiteral("ImportWizardStage.commitHandoff"));
}

}  // namespace
}  // namespace corvel::domain
