#include "corvel_domain/document_processing/document_extraction_records.h"
#include "corvel_domain/contracts/document_processing/document_commands.h"
#include "corvel_domain/document_processing/document_confirmation_records.h"
#include "corvel_domain/document_processing/document_review_records.h"

#include "corvel_domain/tests/test_values.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using test_values::id;

using test_values::kAt;

DocumentCandidateFieldRecord candidate(int n, const QString& kind, CandidateReviewState state) {
    return *DocumentCandidateFieldRecord::create({.id = id(n),
                                                  .jobId = id(1),
                                                  .fieldKind = kind,
                                                  .reviewState = state,
                                                  .ruleVersion = "1",
                                                  .createdAt = kAt,
                                                  .updatedAt = kAt});
}

DocumentExtractionJobRecord job(QString key = QStringLiteral("lan-receipt:req")) {
    return *DocumentExtractionJobRecord::create({.id = id(1),
                                                 .portfolioId = id(2),
                                                 .attachmentId = id(3),
                                                 .engineId = "owner_server_ppocrv6_medium",
                                                 .engineVersion = "6.0.0",
                                                 .profileId = "receipt",
                                                 .profileVersion = "1",
                                                 .idempotencyKey = key,
                                                 .createdAt = kAt,
                                                 .updatedAt = kAt});
}

TEST(DocumentExtractionEnumsTest, WireNamesAreReadBackExactly) {
    EXPECT_EQ(parsePersistedCandidateDisposition(u"not_applicable"),
              PersistedCandidateDisposition::notApplicable);
    EXPECT_FALSE(parsePersistedCandidateDisposition(u"notApplicable").has_value());
    EXPECT_EQ(base::enumText(DocumentConfirmationRecordIntent::cashMovement),
              QStringLiteral("cash_movement"));
    EXPECT_EQ(base::enumText(DocumentProcessingTimingBucket::under2Seconds),
              QStringLiteral("under2Seconds"));
    EXPECT_EQ(base::enumDiagnosticText(PersistedCandidateValueType::localDatePeriod),
              QStringLiteral("PersistedCandidateValueType.localDatePeriod"));
}

TEST(DocumentExtractionRecordsTest, JobWithoutCheckpointColumnsIsLegacy) {
    const auto record = job();
    const auto& fields = record.fields();
    EXPECT_EQ(fields.inputPolicyVersion, QStringLiteral("legacy"));
    EXPECT_EQ(fields.normalizationVersion, QStringLiteral("legacy"));
    EXPECT_EQ(fields.checkpointVersion, 1);
    const auto longKey =
        DocumentExtractionJobRecord::create({.id = id(1),
                                             .portfolioId = id(2),
                                             .attachmentId = id(3),
                                             .idempotencyKey = QString(121, QLatin1Char('k')),
                                             .createdAt = kAt,
                                             .updatedAt = kAt});
    ASSERT_FALSE(longKey.has_value());
    EXPECT_EQ(longKey.error().name(), QStringLiteral("idempotencyKey"));
}

TEST(DocumentExtractionRecordsTest, CandidateAlternativesDefaultToEmptyAndRecordsAreCopies) {
    const auto withoutAlternatives = candidate(5, "total", CandidateReviewState::draft);
    EXPECT_TRUE(withoutAlternatives.fields().alternativeCandidateIds.isEmpty());

    QList<DocumentConfirmationBatchDecisionRecord> decisions{
        *DocumentConfirmationBatchDecisionRecord::create(
            {.id = id(10), .batchId = id(9), .candidateId = id(5), .createdAt = kAt})};
    const auto batch =
        DocumentConfirmationBatchRecord::create({.id = id(9),
                                                 .portfolioId = id(2),
                                                 .attachmentId = id(3),
                                                 .attachmentRevisionId = id(4),
                                                 .jobId = id(1),
                                                 .idempotencyKey = "document-confirmation:r",
                                                 .auditCorrelationId = id(8),
                                                 .decisions = decisions,
                                                 .createdAt = kAt});
    ASSERT_TRUE(batch.has_value());
    decisions.append(decisions.first());
    decisions.first() = *DocumentConfirmationBatchDecisionRecord::create(
        {.id = id(11), .batchId = id(9), .candidateId = id(6), .createdAt = kAt});
    ASSERT_EQ(batch->fields().decisions.size(), 1);
    EXPECT_EQ(batch->fields().decisions.first().fields().id, id(10));
}

TEST(DocumentExtractionRecordsTest, TextLimitsAreEnforced) {
    const auto tooLong = DocumentConfirmationRecord::create(
        {.id = id(1),
         .portfolioId = id(2),
         .attachmentId = id(3),
         .jobId = id(4),
         .candidateId = id(5),
         .confirmedNormalizedValue = QString(2001, QLatin1Char('v')),
         .idempotencyKey = "k",
         .confirmedAt = kAt});
    ASSERT_FALSE(tooLong.has_value());
    EXPECT_EQ(tooLong.error().name(), QStringLiteral("confirmedNormalizedValue"));
    const auto duplicateKey = DocumentConfirmationBatchIntentRecord::create(
        {.id = id(1),
         .batchId = id(2),
         .intentId = id(4),
         .candidateId = id(3),
         .componentRoleId = "role",
         .componentDuplicateKey = QString(161, QLatin1Char('d')),
         .createdAt = kAt});
    EXPECT_FALSE(duplicateKey.has_value());
    EXPECT_FALSE(DocumentPageRecord::create(
                     {.id = id(1), .jobId = id(2), .widthPixels = 0, .createdAt = kAt})
                     .has_value());
}

TEST(DocumentReviewItemTest, KeepsDraftsInFieldKindThenIdOrder) {
    const auto item =
        DocumentReviewItem::create(job(), {candidate(7, "total", CandidateReviewState::draft),
                                           candidate(6, "date", CandidateReviewState::confirmed),
                                           candidate(5, "total", CandidateReviewState::draft),
                                           candidate(8, "merchant", CandidateReviewState::draft)});
    QList<DomainId> order;
    for (const auto& c : item.candidates()) {
        order.append(c.fields().id);
    }
    EXPECT_EQ(order, (QList<DomainId>{id(8), id(5), id(7)}));
}

TEST(DocumentCommandsTest, DerivedKeysAndFailureCodes) {
    EXPECT_EQ(ConfirmDocumentCandidateCommand::idempotencyKeyFor(id(1), id(2)),
              QStringLiteral("batch:") + id(1).text() + ":candidate:" + id(2).text());
    EXPECT_EQ(CompleteExtractionJobCommand::safeFailureCodeFor(ExtractionJobStatus::cancelled),
              QStringLiteral("document_extraction_cancelled"));
    EXPECT_EQ(CompleteExtractionJobCommand::safeFailureCodeFor(ExtractionJobStatus::failed),
              QStringLiteral("document_extraction_failed"));
    EXPECT_FALSE(CompleteExtractionJobCommand::safeFailureCodeFor(ExtractionJobStatus::succeeded));
}

}  // namespace
}  // namespace corvel::domain
