#include "corvel_data/tests/documents/document_review_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using domain::CandidateIssueState;
using domain::DocumentDuplicateReason;
using domain::DocumentPersistenceFailureKind;

using DocumentReviewReadsTest = testing::DocumentReviewTest;

TEST_F(DocumentReviewReadsTest, AnAttachmentWithoutRecordsReadsAsEmptyLists) {
    const auto lone = savedAttachment().metadata.fields().id;
    const auto links = documents().linksForAttachment(portfolio, lone);
    const auto history = documents().confirmationHistory(portfolio, lone);
    const auto warnings = documents().duplicateWarnings(portfolio, lone);
    const auto queue = documents().reviewQueue(portfolio);
    ASSERT_TRUE(links.isSuccess() && history.isSuccess() && warnings.isSuccess() &&
                queue.isSuccess());
    EXPECT_TRUE(links.value().isEmpty());
    EXPECT_TRUE(history.value().isEmpty());
    EXPECT_TRUE(warnings.value().isEmpty());
    EXPECT_TRUE(queue.value().isEmpty());

    const auto missing = documents().duplicateWarnings(portfolio, newId());
    ASSERT_FALSE(missing.isSuccess());
    EXPECT_EQ(missing.failure().kind(), DocumentPersistenceFailureKind::notFound);
    EXPECT_EQ(missing.failure().code(), QStringLiteral("attachment_not_found"));
}

TEST_F(DocumentReviewReadsTest, LinksAndHistoryComeInCommitOrderWithTheirParts) {
    const auto attachment = savedAttachment();
    const Job job = runningJob(attachment);
    const auto total = candidate(job, "total", "1200");
    const auto vendor = candidate(job, "vendor", "Corner Hardware");
    const auto date = candidate(job, "date", "2025-04-30");
    succeed(job);
    const auto recordA = newId();
    const auto recordB = newId();
    const auto late =
        recordLink(job, confirm(job, total, "1200"), recordA, "2025-05-02T09:30:00.000Z");
    const auto early = recordLink(job, confirm(job, vendor, "Corner Hardware"), recordB,
                                  "2025-05-02T09:10:00.000Z");
    const QString hash = attachment.metadata.fields().contentHash;
    const auto second = batch(job, QStringLiteral("receipt-source:b"), hash,
                              QStringLiteral("dup-b"), "2025-05-02T09:20:00.000Z");
    const auto first = batch(job, QStringLiteral("receipt-source:a"), hash, QStringLiteral("dup-a"),
                             "2025-05-02T09:00:00.000Z");
    sql(QStringLiteral("INSERT INTO document_confirmation_batch_decisions (id, batch_id, "
                       "candidate_id, expected_disposition, final_disposition, created_at) "
                       "VALUES ('%1', '%2', '%3', 'unresolved', 'rejected', "
                       "'2025-05-02T09:00:00.000Z')")
            .arg(newId().text(), first.text(), date.text()));

    const auto links = documents().linksForAttachment(portfolio, job.attachmentId);
    ASSERT_TRUE(links.isSuccess()) << links.failure().code().toStdString();
    ASSERT_EQ(links.value().size(), 2);
    EXPECT_EQ(links.value()[0].fields().id, early);
    EXPECT_EQ(links.value()[0].fields().recordId, recordB);
    EXPECT_EQ(links.value()[1].fields().id, late);
    EXPECT_EQ(links.value()[1].fields().recordKind, domain::DocumentRecordKind::expense);
    EXPECT_EQ(shell("SELECT group_concat(state) FROM document_confirmations"),
              QStringLiteral("posted,posted"));

    const auto history = documents().confirmationHistory(portfolio, job.attachmentId);
    ASSERT_TRUE(history.isSuccess()) << history.failure().code().toStdString();
    ASSERT_EQ(history.value().size(), 2);
    const auto& older = history.value()[0].fields();
    EXPECT_EQ(older.id, first);
    ASSERT_EQ(older.decisions.size(), 1);
    EXPECT_EQ(older.decisions[0].fields().candidateId, date);
    EXPECT_EQ(older.decisions[0].fields().finalDisposition,
              domain::PersistedCandidateDisposition::rejected);
    ASSERT_EQ(older.intents.size(), 1);
    EXPECT_FALSE(older.intents[0].fields().candidateId.has_value());
    EXPECT_EQ(older.intents[0].fields().intent,
              domain::DocumentConfirmationRecordIntent::statementOnly);
    EXPECT_TRUE(older.statementOnlyRetained);
    EXPECT_EQ(history.value()[1].fields().id, second);
    EXPECT_TRUE(history.value()[1].fields().decisions.isEmpty());

    // Another portfolio sees none of it.
    EXPECT_TRUE(documents().linksForAttachment(newId(), job.attachmentId).value().isEmpty());
    EXPECT_TRUE(documents().confirmationHistory(newId(), job.attachmentId).value().isEmpty());
}

TEST_F(DocumentReviewReadsTest, DuplicateWarningsNameTheStrongestMatchOfLiveSavedAttachments) {
    const QString documentPrint = hashOf(QStringLiteral("document"));
    const QString statementPrint = hashOf(QStringLiteral("statement"));
    const auto withPrints = [&](const QString& seed, std::optional<QString> document,
                                std::optional<QString> statement, bool draft = false) {
        auto command = initialCommand(QStringLiteral("upload:") + newId().text(), draft);
        if (draft) {
            command.revision.idempotencyKey = QStringLiteral("document-draft:") + newId().text();
        }
        command.revision.sourceHash = hashOf(seed);
        command.revision.documentFingerprint = std::move(document);
        command.revision.statementFingerprint = std::move(statement);
        return committed(command).metadata.fields().id;
    };
    const auto mine = withPrints(QStringLiteral("a"), documentPrint, statementPrint);
    const auto sameBytes = withPrints(QStringLiteral("a"), documentPrint, std::nullopt);
    const auto sameDocument = withPrints(QStringLiteral("b"), documentPrint, std::nullopt);
    const auto sameStatement = withPrints(QStringLiteral("c"), std::nullopt, statementPrint);
    withPrints(QStringLiteral("d"), std::nullopt, std::nullopt);
    withPrints(QStringLiteral("a"), documentPrint, statementPrint, true);
    deleted(withPrints(QStringLiteral("a"), documentPrint, statementPrint));

    const auto warnings = documents().duplicateWarnings(portfolio, mine);
    ASSERT_TRUE(warnings.isSuccess()) << warnings.failure().code().toStdString();
    QList<std::pair<domain::DomainId, DocumentDuplicateReason>> expected{
        {sameBytes, DocumentDuplicateReason::contentHash},
        {sameDocument, DocumentDuplicateReason::documentFingerprint},
        {sameStatement, DocumentDuplicateReason::statementFingerprint},
    };
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(warnings.value().size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(warnings.value()[i].attachmentId, expected[i].first);
        EXPECT_EQ(warnings.value()[i].reason, expected[i].second);
    }

    // Seen from the other side, only the statement fingerprint matches.
    const auto plain = documents().duplicateWarnings(portfolio, sameStatement);
    ASSERT_TRUE(plain.isSuccess());
    ASSERT_EQ(plain.value().size(), 1);
    EXPECT_EQ(plain.value()[0].attachmentId, mine);
    EXPECT_EQ(plain.value()[0].reason, DocumentDuplicateReason::statementFingerprint);
}

TEST_F(DocumentReviewReadsTest, ReviewQueueListsOnlyJobsThatStillNeedTheOwner) {
    // Listed, oldest update first: only the draft candidates, by field kind then id.
    const Job later = runningJob(savedAttachment());
    const auto laterTotal = candidate(later, "total", "12");
    const auto confirmed = candidate(later, "date", "2025-04-30");
    const auto laterAmount = candidate(later, "amount", "12");
    succeed(later, "2025-05-03T12:00:00.000Z");
    confirm(later, confirmed, "2025-04-30");
    const Job earlier = runningJob(savedAttachment());
    const auto first = candidate(earlier, "total", "10");
    const auto rival = candidate(earlier, "total", "11");
    alternative(first, rival);
    succeed(earlier, "2025-05-02T12:00:00.000Z");

    // Left out: still running; every candidate decided; an unsaved document draft.
    candidate(runningJob(savedAttachment()), "total", "1");
    const Job decided = runningJob(savedAttachment());
    const auto only = candidate(decided, "total", "5");
    succeed(decided);
    confirm(decided, only, "5");
    auto draftCommand = initialCommand(QStringLiteral("document-draft:") + newId().text(), true);
    draftCommand.revision.sourceHash = hashOf(QStringLiteral("draft"));
    const Job draft = runningJob(committed(draftCommand));
    candidate(draft, "total", "7");
    succeed(draft);

    // Left out once its receipt is retained as a reviewed statement-only source.
    const auto receipt = savedAttachment();
    const Job retained = runningJob(receipt);
    candidate(retained, "total", "9");
    succeed(retained, "2025-05-01T13:00:00.000Z");
    const auto expense = confirmedExpense();
    const QString hash = receipt.metadata.fields().contentHash;
    const QString duplicateKey = QStringLiteral("receipt-source:") + expense.text() + u':' + hash;
    batch(retained, QStringLiteral("receipt-source:") + newId().text(), hash, duplicateKey,
          "2025-05-02T08:00:00.000Z");

    const auto listed = [&] {
        const auto queue = documents().reviewQueue(portfolio);
        if (!queue.isSuccess()) {
            throw std::runtime_error(queue.failure().code().toStdString());
        }
        QList<domain::DomainId> jobs;
        for (const auto& item : queue.value()) {
            jobs.append(item.job().fields().id);
        }
        return std::pair(queue.value(), jobs);
    };
    // Without the owner link the statement does not stand: the job still needs review.
    EXPECT_EQ(listed().second, (QList<domain::DomainId>{retained.id, earlier.id, later.id}));
    receiptLink(retained, expense);
    const auto [items, jobs] = listed();
    ASSERT_EQ(jobs, (QList<domain::DomainId>{earlier.id, later.id}));

    const auto& rivals = items[0].candidates();
    ASSERT_EQ(rivals.size(), 2);
    EXPECT_EQ(rivals[0].fields().id, first);
    EXPECT_EQ(rivals[0].fields().issueState, CandidateIssueState::conflict);
    EXPECT_EQ(rivals[0].fields().alternativeCandidateIds, (QList<domain::DomainId>{rival}));
    EXPECT_EQ(rivals[1].fields().issueState, CandidateIssueState::none);
    EXPECT_FALSE(rivals[0].fields().idempotencyKey.has_value());
    EXPECT_EQ(items[0].job().fields().inputPolicyVersion, QStringLiteral("legacy"));

    const auto& drafts = items[1].candidates();
    ASSERT_EQ(drafts.size(), 2);
    EXPECT_EQ(drafts[0].fields().id, laterAmount);
    EXPECT_EQ(drafts[1].fields().id, laterTotal);

    // The retained statement's expense archived: its job needs review again.
    sql(QStringLiteral("UPDATE expenses SET archived_at = '2025-06-01T00:00:00.000Z' WHERE id = "
                       "'%1'")
            .arg(expense.text()));
    EXPECT_EQ(listed().second.size(), 3);
}

}  // namespace
}  // namespace corvel::data
