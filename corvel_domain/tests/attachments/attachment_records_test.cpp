#include "corvel_domain/attachments/attachment_records.h"
#include "corvel_domain/attachments/attachment_lifecycle_impact.h"
#include "corvel_domain/attachments/attachment_reconciliation_snapshot.h"

#include "corvel_domain/tests/test_values.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using test_values::id;

using test_values::kAt;

AttachmentMetadataRecord::Fields metadata(QString key) {
    return {.id = id(1),
            .portfolioId = id(2),
            .contentHash = QString(64, QLatin1Char('a')),
            .mimeType = "application/pdf",
            .documentType = "receipt",
            .token = "attachments/a1.pdf",
            .idempotencyKey = std::move(key),
            .createdAt = kAt,
            .updatedAt = kAt};
}

AttachmentRevisionRecord revision(int n, qint64 sequence, QString key) {
    return *AttachmentRevisionRecord::create({.id = id(n),
                                              .attachmentId = id(1),
                                              .portfolioId = id(2),
                                              .revisionSequence = sequence,
                                              .role = "original",
                                              .detectedType = "PDF",
                                              .detectedMimeType = "application/pdf",
                                              .sourceHash = QString(64, QLatin1Char('b')),
                                              .idempotencyKey = std::move(key),
                                              .auditCorrelationId = id(99),
                                              .createdAt = kAt,
                                              .updatedAt = kAt});
}

QString replaces(int prior, int self) {
    return QStringLiteral("replace-file:") + id(prior).text() + ":" + id(self + 500).text();
}

TEST(AttachmentMetadataRecordTest, DraftUntilFinalizedAndStorageStatesAgree) {
    auto draft = AttachmentMetadataRecord::create(metadata("document-draft:" + id(7).text()));
    ASSERT_TRUE(draft.has_value());
    EXPECT_TRUE(draft->isUnsavedDocumentDraft());
    auto finalized = metadata("document-draft:" + id(7).text());
    finalized.finalizedAt = kAt;
    EXPECT_FALSE(AttachmentMetadataRecord::create(finalized)->isUnsavedDocumentDraft());
    EXPECT_FALSE(AttachmentMetadataRecord::create(metadata("upload:x"))->isUnsavedDocumentDraft());

    auto failedWithoutCode = metadata("k");
    failedWithoutCode.storageLifecycle = AttachmentStorageLifecycle::deleteFailed;
    auto deletedWithRevision = metadata("k");
    deletedWithRevision.storageLifecycle = AttachmentStorageLifecycle::deleted;
    deletedWithRevision.deletedAt = kAt;
    deletedWithRevision.currentRevisionId = id(3);
    auto escapingToken = metadata("k");
    escapingToken.token = "../outside.pdf";
    for (const auto& [fields, field] :
         {std::pair{failedWithoutCode, "safeFailureCode"},
          std::pair{deletedWithRevision, "currentRevisionId"}, std::pair{escapingToken, "token"}}) {
        const auto result = AttachmentMetadataRecord::create(fields);
        ASSERT_FALSE(result.has_value()) << field;
        EXPECT_EQ(result.error().name(), QString::fromLatin1(field));
    }
}

TEST(AttachmentRevisionRecordTest, KeepsLegacyDetectedTypesButNeedsOne) {
    AttachmentRevisionRecord::Fields fields = revision(10, 1, "k").fields();
    fields.detectedType = "LEGACY_UNKNOWN";
    EXPECT_TRUE(AttachmentRevisionRecord::create(fields).has_value());
    fields.detectedType = "  ";
    const auto blank = AttachmentRevisionRecord::create(fields);
    ASSERT_FALSE(blank.has_value());
    EXPECT_EQ(blank.error().name(), QStringLiteral("detectedType"));
}

TEST(AttachmentStorageLifecycleTest, MovesOnlyAlongTheDeleteSteps) {
    using L = AttachmentStorageLifecycle;
    EXPECT_TRUE(canMoveStorageLifecycle(L::finalized, L::pendingDelete));
    EXPECT_TRUE(canMoveStorageLifecycle(L::deleteFailed, L::pendingDelete));
    EXPECT_FALSE(canMoveStorageLifecycle(L::pending, L::pendingDelete));
    EXPECT_FALSE(canMoveStorageLifecycle(L::pendingDelete, L::finalized));
    EXPECT_FALSE(canMoveStorageLifecycle(L::deleted, L::deleted));
}

TEST(FileReplacementTest, ReadsThePriorRevisionFromTheKey) {
    const QString a = id(1).text();
    const QString b = id(2).text();
    EXPECT_EQ(fileReplacementPrior("replace-file:" + a + ":" + b), id(1));
    EXPECT_FALSE(fileReplacementPrior("replace-file:" + a + ":not-an-id"));
    EXPECT_FALSE(fileReplacementPrior("replace-file:" + a + ":" + b + ":" + b));
    EXPECT_FALSE(fileReplacementPrior("replace-other:" + a + ":" + b));
    EXPECT_FALSE(fileReplacementPrior("replace-file:nope:" + b));
}

TEST(FileReplacementTest, ResolvesOnlyAnUnbranchedGrowingChainToTheCurrentRevision) {
    const auto a = revision(10, 1, "initial");
    const auto b = revision(11, 2, replaces(10, 11));
    const auto c = revision(12, 3, replaces(11, 12));
    const auto resolve = [](const QList<AttachmentRevisionRecord>& revisions,
                            std::optional<DomainId> current) {
        const auto found = resolveDocumentReplacement(id(1), current, id(2), id(10), revisions);
        return found ? std::optional(found->fields().id) : std::nullopt;
    };
    EXPECT_EQ(resolve({c, a, b}, id(12)), id(12));
    EXPECT_EQ(resolve({a}, id(10)), id(10));
    EXPECT_FALSE(resolve({a, b, c}, std::nullopt));
    EXPECT_FALSE(resolve({a, b, revision(13, 2, replaces(10, 13)), c}, id(12)));
    EXPECT_FALSE(
        resolve({a, revision(11, 3, replaces(10, 11)), revision(12, 2, replaces(11, 12))}, id(12)));
    EXPECT_FALSE(resolve({b, c}, id(12)));
}

TEST(AttachmentLifecycleImpactTest, FingerprintFollowsTheState) {
    const auto impact = [](QList<DomainId> links, QList<DomainId> holds) {
        return AttachmentLifecycleImpact(id(1), 3, id(4), AttachmentStorageLifecycle::finalized,
                                         std::move(links), {id(6)}, std::move(holds), true)
            .fingerprint();
    };
    EXPECT_EQ(impact({id(7), id(5)}, {}), impact({id(5), id(7)}, {}));
    EXPECT_EQ(impact({}, {}).size(), 64);
    EXPECT_NE(impact({id(5)}, {}), impact({id(5), id(8)}, {}));
    EXPECT_NE(impact({id(5)}, {}), impact({id(5)}, {id(9)}));
}

TEST(AttachmentReconciliationSnapshotTest, KeepsRepositoryOrder) {
    const AttachmentReconciliationSnapshot snapshot(
        id(2), {}, {revision(12, 2, "k2"), revision(11, 1, "k1"), revision(10, 2, "k0")}, {}, {},
        {}, {});
    QList<DomainId> order;
    for (const auto& r : snapshot.revisions()) {
        order.append(r.fields().id);
    }
    EXPECT_EQ(order, (QList<DomainId>{id(11), id(10), id(12)}));
}

}  // namespace
}  // namespace corvel::domain
