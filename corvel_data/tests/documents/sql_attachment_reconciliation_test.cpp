#include "corvel_data/tests/documents/document_review_fixture.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace corvel::data {
namespace {

using domain::AttachmentOwnerLinkState;
using domain::AttachmentRetentionHoldState;
using domain::AttachmentStorageLifecycle;

using AttachmentReconciliationTest = testing::DocumentReviewTest;

// The receiver gets read-only views: nothing it holds can change the snapshot.
static_assert(
    std::is_const_v<std::remove_reference_t<
        decltype(std::declval<const domain::AttachmentReconciliationSnapshot&>().attachments())>>);

TEST_F(AttachmentReconciliationTest, AnEmptyPortfolioIsAnEmptySuccess) {
    const AttachmentReconciliationSource& source = documents();
    const auto snapshot = source.reconciliationSnapshot(portfolio);
    ASSERT_TRUE(snapshot.isSuccess()) << snapshot.failure().code().toStdString();
    const auto& value = snapshot.value();
    EXPECT_EQ(value.portfolioId(), portfolio);
    EXPECT_TRUE(value.attachments().isEmpty());
    EXPECT_TRUE(value.revisions().isEmpty());
    EXPECT_TRUE(value.ownerLinks().isEmpty());
    EXPECT_TRUE(value.retentionHolds().isEmpty());
    EXPECT_TRUE(value.extractionJobs().isEmpty());
    EXPECT_TRUE(value.statementReviewedJobIds().isEmpty());
}

TEST_F(AttachmentReconciliationTest, HoldsEveryStateInTheStatedOrders) {
    const auto kept = savedAttachment();
    const auto keptId = kept.metadata.fields().id;
    const auto replacedOnce = replaced(kept, QStringLiteral("second bytes"));
    const auto gone = savedAttachment().metadata.fields().id;
    deleted(gone);

    const auto expense = confirmedExpense();
    receiptLink(runningJob(replacedOnce), expense);
    const auto holdId = newId();
    ASSERT_TRUE(documents()
                    .setRetentionHold({.context = context(),
                                       .attachmentId = keptId,
                                       .holderId = newId(),
                                       .idempotencyKey = QStringLiteral("hold:review"),
                                       .holdId = holdId})
                    .isSuccess());
    sql(QStringLiteral("UPDATE attachment_owner_links SET state = 'unlinked', version = version "
                       "+ 1, unlinked_at = '2025-05-05T00:00:00.000Z' WHERE attachment_id = '%1'; "
                       "UPDATE attachment_retention_holds SET state = 'released', version = "
                       "version + 1, released_at = '2025-05-05T00:00:00.000Z' WHERE id = '%2'")
            .arg(keptId.text(), holdId.text()));
    const auto snapshot = documents().reconciliationSnapshot(portfolio);
    ASSERT_TRUE(snapshot.isSuccess()) << snapshot.failure().code().toStdString();
    const auto& value = snapshot.value();

    QList<domain::DomainId> attachments{keptId, gone};
    std::sort(attachments.begin(), attachments.end());
    ASSERT_EQ(value.attachments().size(), 2);
    for (qsizetype i = 0; i < 2; ++i) {
        EXPECT_EQ(value.attachments()[i].fields().id, attachments[i]);
    }
    const auto& deletedRow = value.attachments()[attachments[0] == gone ? 0 : 1].fields();
    EXPECT_EQ(deletedRow.storageLifecycle, AttachmentStorageLifecycle::deleted);

    ASSERT_EQ(value.revisions().size(), 3);
    QList<std::pair<domain::DomainId, qint64>> revisionOrder;
    for (const auto& revision : value.revisions()) {
        revisionOrder.append({revision.fields().attachmentId, revision.fields().revisionSequence});
    }
    QList<std::pair<domain::DomainId, qint64>> expectedOrder{{keptId, 1}, {keptId, 2}, {gone, 1}};
    std::sort(expectedOrder.begin(), expectedOrder.end());
    EXPECT_EQ(revisionOrder, expectedOrder);

    ASSERT_EQ(value.ownerLinks().size(), 1);
    EXPECT_EQ(value.ownerLinks()[0].fields().state, AttachmentOwnerLinkState::unlinked);
    ASSERT_EQ(value.retentionHolds().size(), 1);
    EXPECT_EQ(value.retentionHolds()[0].fields().state, AttachmentRetentionHoldState::released);
    ASSERT_EQ(value.extractionJobs().size(), 1);
    EXPECT_EQ(value.extractionJobs()[0].fields().attachmentId, keptId);
    EXPECT_FALSE(value.extractionJobs()[0].fields().checkpointRevisionId.has_value());
    EXPECT_TRUE(value.statementReviewedJobIds().isEmpty());

    const auto elsewhere = documents().reconciliationSnapshot(newId());
    ASSERT_TRUE(elsewhere.isSuccess());
    EXPECT_TRUE(elsewhere.value().attachments().isEmpty());
}

TEST_F(AttachmentReconciliationTest, ListsTheJobsOfRetainedStatements) {
    const auto receipt = savedAttachment();
    const Job job = runningJob(receipt);
    succeed(job);
    const auto expense = confirmedExpense();
    const QString hash = receipt.metadata.fields().contentHash;
    batch(job, QStringLiteral("receipt-source:") + newId().text(), hash,
          QStringLiteral("receipt-source:") + expense.text() + u':' + hash,
          "2025-05-02T08:00:00.000Z");
    receiptLink(job, expense);
    const auto snapshot = documents().reconciliationSnapshot(portfolio);
    ASSERT_TRUE(snapshot.isSuccess()) << snapshot.failure().code().toStdString();
    EXPECT_EQ(snapshot.value().statementReviewedJobIds(), QSet<domain::DomainId>{job.id});
}

TEST_F(AttachmentReconciliationTest, OneUnreadableStorageStateRejectsTheWholeSnapshot) {
    savedAttachment();
    const auto broken = savedAttachment().metadata.fields().id;
    // Tampered with outside the application: its guards are out of the way.
    const QStringList triggers =
        shell(
            "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = "
            "'attachment_metadata'")
            .split(u'\n');
    QString tamper = QStringLiteral("PRAGMA ignore_check_constraints = 1;");
    for (const QString& name : triggers) {
        tamper += QStringLiteral(" DROP TRIGGER \"%1\";").arg(name);
    }
    tamper += QStringLiteral(
                  " UPDATE attachment_metadata SET storage_lifecycle = 'misplaced' "
                  "WHERE id = '%1';")
                  .arg(broken.text());
    shell(tamper);
    ASSERT_EQ(shell(QStringLiteral("SELECT storage_lifecycle FROM attachment_metadata WHERE id = "
                                   "'%1'")
                        .arg(broken.text())),
              QStringLiteral("misplaced"));

    const auto snapshot = documents().reconciliationSnapshot(portfolio);
    ASSERT_FALSE(snapshot.isSuccess());
    EXPECT_EQ(snapshot.failure().kind(), domain::DocumentPersistenceFailureKind::persistence);
    EXPECT_EQ(snapshot.failure().code(), QStringLiteral("document_persistence_failed"));
}

}  // namespace
}  // namespace corvel::data
