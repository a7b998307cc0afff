// The delete protocol of attachments: impact, begin, then complete or mark failed. The restart
// case kills a real child process (this test executable again, started with
// CORVEL_DOCUMENT_DELETE_CHILD set) right after it began a delete, and finishes the delete from a
// fresh open of the same file.

#include "corvel_data/tests/database/open_test_workspace.h"
#include "corvel_data/tests/documents/document_repository_fixture.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace corvel::data {
namespace {

using domain::AttachmentOwnerKind;
using domain::AttachmentStorageLifecycle;
using domain::DocumentPersistenceFailureKind;

constexpr char kDeleteChildVariable[] = "CORVEL_DOCUMENT_DELETE_CHILD";

// The child's side: previews and begins the delete, reports the version it began at, and dies
// before anything else happens.
TEST(DocumentDeleteKillChild, Run) {
    const QString task = qEnvironmentVariable(kDeleteChildVariable);
    if (task.isEmpty()) {
        GTEST_SKIP() << "runs only as the child process of the delete restart test";
    }
    const QStringList parts = task.split(QLatin1Char('|'));
    ASSERT_EQ(parts.size(), 3);
    auto gateway = testing::openTestWorkspace(parts[0]);
    const auto portfolio = domain::DomainId::parse(parts[1]).value();
    const auto attachment = domain::DomainId::parse(parts[2]).value();
    const auto impact = gateway->documents().attachmentLifecycleImpact(portfolio, attachment);
    ASSERT_TRUE(impact.isSuccess());
    ASSERT_TRUE(impact.value().byteDeletionEligible());
    const domain::DomainId correlation = domain::DomainIdGenerator().next();
    const auto begun = gateway->documents().beginDelete(
        {{portfolio, correlation, domain::Instant::parse(u"2025-06-01T00:00:00Z").value()},
         attachment,
         impact.value().attachmentVersion(),
         impact.value().fingerprint()});
    ASSERT_TRUE(begun.isSuccess());
    std::printf("begun\t%lld\n", static_cast<long long>(impact.value().attachmentVersion()));
    std::fflush(stdout);
    ::kill(::getpid(), SIGKILL);
}

class AttachmentDeletionTest : public testing::DocumentRepositoryTest {
protected:
    domain::AttachmentLifecycleImpact impactOf(const domain::DomainId& attachmentId) {
        const auto impact = documents().attachmentLifecycleImpact(portfolio, attachmentId);
        if (!impact.isSuccess()) {
            throw std::runtime_error("impact: " + impact.failure().code().toStdString());
        }
        return impact.value();
    }

    domain::DocumentPersistenceResult<domain::AttachmentLifecycleMutationRecord> begin(
        const domain::AttachmentLifecycleImpact& impact) {
        return documents().beginDelete({context("2025-06-01T00:00:00.000Z"), impact.attachmentId(),
                                        impact.attachmentVersion(), impact.fingerprint()});
    }

    // An extraction job read from the revision, with its retained OCR service result.
    QString jobWithServerResult(const domain::AttachmentRevisionRecord& revision) {
        const QString job = newId().text();
        const auto& r = revision.fields();
        ok(
            db().run("INSERT INTO document_extraction_jobs (id, portfolio_id, attachment_id, "
                     "engine_id, engine_version, profile_id, profile_version, status, page_count, "
                     "idempotency_key, created_at, updated_at) VALUES (?, ?, ?, 'lan-ocr', '1', "
                     "'receipt', '1', 'running', 1, ?, '2025-05-01T10:00:00.000Z', "
                     "'2025-05-01T10:00:00.000Z')",
                     job, r.portfolioId.text(), r.attachmentId.text(), "job:" + job));
        ok(
            db().run("INSERT INTO document_extraction_job_checkpoints (job_id, portfolio_id, "
                     "attachment_revision_id, input_policy_version, normalization_version, "
                     "version, created_at, updated_at, server_response_sha256) VALUES (?, ?, ?, "
                     "'1.0.0', '1.1.0', 1, '2025-05-01T10:00:00.000Z', "
                     "'2025-05-01T10:00:00.000Z', ?)",
                     job, r.portfolioId.text(), r.id.text(), hashOf(job)));
        ok(
            db().run("INSERT INTO document_server_results (job_id, request_id, source_sha256) "
                     "VALUES (?, ?, ?)",
                     job, "request-" + job, r.sourceHash));
        return job;
    }
};

TEST_F(AttachmentDeletionTest, ADeleteBegunBeforeAKillIsCompletedAfterReopening) {
    const auto first = savedAttachment();
    jobWithServerResult(*first.revision);
    const auto second = replaced(first, QStringLiteral("second"));
    jobWithServerResult(*second.revision);
    const domain::DomainId attachmentId = first.metadata.fields().id;
    ASSERT_EQ(shell("SELECT count(*) FROM document_server_results"), QStringLiteral("2"));
    gateway->dispose();
    gateway.reset();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    environment.insert(QString::fromLatin1(kDeleteChildVariable),
                       file + u'|' + portfolio.text() + u'|' + attachmentId.text());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DocumentDeleteKillChild.Run")});
    ASSERT_TRUE(child.waitForFinished(300000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << output.toStdString();
    const qsizetype at = output.indexOf(QStringLiteral("begun\t"));
    ASSERT_GE(at, 0) << output.toStdString();
    const qint64 v = output.mid(at + 6).section(u'\n', 0, 0).toLongLong();
    EXPECT_EQ(v, 3);

    gateway = testing::openTestWorkspace(file);
    const domain::CompleteAttachmentDeleteCommand complete{context("2025-06-01T00:05:00.000Z"),
                                                           attachmentId, v + 1};
    const auto done = documents().completeDelete(complete);
    ASSERT_TRUE(done.isSuccess()) << done.failure().code().toStdString();
    EXPECT_FALSE(done.value().replayed);
    EXPECT_FALSE(done.value().revision.has_value());
    EXPECT_EQ(done.value().metadata.fields().version, v + 2);
    const auto repeated = documents().completeDelete(complete);
    ASSERT_TRUE(repeated.isSuccess());
    EXPECT_TRUE(repeated.value().replayed);

    EXPECT_EQ(shell("SELECT storage_lifecycle, lifecycle, deleted_at, "
                    "coalesce(current_revision_id, '-') FROM attachment_metadata"),
              QStringLiteral("deleted|finalized|2025-06-01T00:05:00.000Z|-"));
    EXPECT_EQ(shell("SELECT group_concat(lifecycle, ',') FROM (SELECT lifecycle FROM "
                    "attachment_revisions ORDER BY revision_sequence)"),
              QStringLiteral("deleted,deleted"));
    EXPECT_EQ(shell("SELECT count(*) FROM document_server_results"), QStringLiteral("0"));
}

TEST_F(AttachmentDeletionTest, AFailedDeleteMovesEveryRevisionAndMustBeBegunAgain) {
    const auto first = savedAttachment();
    replaced(first, QStringLiteral("second"));
    const domain::DomainId id = first.metadata.fields().id;
    const auto impact = impactOf(id);
    ASSERT_TRUE(begin(impact).isSuccess());
    const auto replay = begin(impact);
    ASSERT_TRUE(replay.isSuccess());
    EXPECT_TRUE(replay.value().replayed);
    EXPECT_EQ(query("SELECT lifecycle FROM attachment_revisions ORDER BY revision_sequence"),
              (QStringList{"pendingDelete", "pendingDelete"}));

    const domain::MarkAttachmentDeleteFailedCommand failed{context(), id, 4};
    const auto marked = documents().markDeleteFailed(failed);
    ASSERT_TRUE(marked.isSuccess());
    EXPECT_EQ(marked.value().metadata.fields().safeFailureCode,
              QStringLiteral("attachment_file_delete_failed"));
    EXPECT_TRUE(documents().markDeleteFailed(failed).value().replayed);
    EXPECT_EQ(query("SELECT lifecycle FROM attachment_revisions ORDER BY revision_sequence"),
              (QStringList{"deleteFailed", "deleteFailed"}));

    const auto stale = documents().completeDelete({context(), id, 5});
    ASSERT_TRUE(stale.isRejected());
    EXPECT_EQ(stale.failure().code(), QStringLiteral("attachment_delete_completion_stale"));
    auto badCode = failed;
    badCode.safeFailureCode = QStringLiteral("Disk-Error");
    EXPECT_EQ(documents().markDeleteFailed(badCode).failure().code(),
              QStringLiteral("attachment_delete_failure_code_invalid"));

    const auto again = impactOf(id);
    EXPECT_TRUE(again.byteDeletionEligible());
    ASSERT_TRUE(begin(again).isSuccess());
    ASSERT_TRUE(documents().completeDelete({context(), id, 6}).isSuccess());
    EXPECT_EQ(query("SELECT lifecycle FROM attachment_revisions ORDER BY revision_sequence"),
              (QStringList{"deleted", "deleted"}));

    // A deleted attachment takes no new link or hold: the schema refuses both.
    const domain::DomainId owner = newId();
    const auto link = documents().linkOwner(
        {context(), id, {AttachmentOwnerKind::expense, owner, "expense-receipt:" + owner.text()}});
    ASSERT_TRUE(link.isRejected());
    EXPECT_EQ(link.failure().kind(), DocumentPersistenceFailureKind::persistence);
    EXPECT_EQ(link.failure().code(), QStringLiteral("document_persistence_failed"));
    const auto hold = documents().setRetentionHold({.context = context(),
                                                    .attachmentId = id,
                                                    .holderId = owner,
                                                    .idempotencyKey = "review:" + owner.text(),
                                                    .holdId = newId()});
    ASSERT_TRUE(hold.isRejected());
    EXPECT_EQ(hold.failure().code(), QStringLiteral("document_persistence_failed"));
}

TEST_F(AttachmentDeletionTest, AHoldAskedForWhileTheDeleteIsPendingIsRefusedAndWritesNothing) {
    const auto saved = savedAttachment();
    const domain::DomainId id = saved.metadata.fields().id;
    ASSERT_TRUE(begin(impactOf(id)).isSuccess());
    const QString before = dump();
    const domain::DomainId holder = newId();
    const auto hold =
        documents().setRetentionHold({.context = context(),
                                      .attachmentId = id,
                                      .kind = domain::AttachmentRetentionHoldKind::review,
                                      .holderId = holder,
                                      .idempotencyKey = "review:" + holder.text(),
                                      .holdId = newId()});
    ASSERT_TRUE(hold.isRejected());
    EXPECT_EQ(hold.failure().kind(), DocumentPersistenceFailureKind::invalidTransition);
    EXPECT_EQ(hold.failure().code(), QStringLiteral("attachment_hold_delete_in_progress"));
    EXPECT_EQ(dump(), before);
}

TEST_F(AttachmentDeletionTest, ActiveLinksConfirmationsAndHoldsKeepTheBytes) {
    const auto saved = savedAttachment();
    const domain::DomainId id = saved.metadata.fields().id;
    const auto free = impactOf(id);
    EXPECT_TRUE(free.byteDeletionEligible());
    EXPECT_EQ(impactOf(id).fingerprint(), free.fingerprint());

    const domain::DomainId expense = newId();
    ASSERT_TRUE(documents()
                    .linkOwner({context(),
                                id,
                                {AttachmentOwnerKind::expense, expense,
                                 "expense-receipt:" + expense.text() + ":" + id.text()}})
                    .isSuccess());
    const auto linked = impactOf(id);
    EXPECT_FALSE(linked.byteDeletionEligible());
    EXPECT_EQ(linked.activeLinkIds().size(), 1);
    EXPECT_NE(linked.fingerprint(), free.fingerprint());
    const auto blocked = begin(linked);
    ASSERT_TRUE(blocked.isRejected());
    EXPECT_EQ(blocked.failure().kind(), DocumentPersistenceFailureKind::invalidTransition);
    EXPECT_EQ(blocked.failure().code(), QStringLiteral("attachment_delete_blocked"));
    // The preview the owner saw before the link no longer holds.
    EXPECT_EQ(begin(free).failure().code(), QStringLiteral("attachment_delete_preview_stale"));

    const auto held = savedAttachment();
    const domain::DomainId holder = newId();
    ASSERT_TRUE(documents()
                    .setRetentionHold({.context = context(),
                                       .attachmentId = held.metadata.fields().id,
                                       .holderId = holder,
                                       .idempotencyKey = "review:" + holder.text(),
                                       .holdId = newId()})
                    .isSuccess());
    const auto holdImpact = impactOf(held.metadata.fields().id);
    EXPECT_FALSE(holdImpact.byteDeletionEligible());
    EXPECT_EQ(holdImpact.activeHoldIds().size(), 1);

    auto upper = domain::BeginAttachmentDeleteCommand{context(), id, free.attachmentVersion(),
                                                      free.fingerprint().toUpper()};
    EXPECT_EQ(documents().beginDelete(upper).failure().code(),
              QStringLiteral("attachment_impact_fingerprint_invalid"));
    EXPECT_EQ(documents().attachmentLifecycleImpact(portfolio, newId()).failure().code(),
              QStringLiteral("attachment_not_found"));
}

TEST_F(AttachmentDeletionTest, AConfirmationBatchOfTheAttachmentKeepsTheBytes) {
    const auto saved = savedAttachment();
    const auto& revision = saved.revision->fields();
    const QString job = jobWithServerResult(*saved.revision);
    const domain::DomainId batch = newId();
    ok(
        db().run("INSERT INTO document_confirmation_batches (id, portfolio_id, request_id, "
                 "attachment_id, attachment_revision_id, job_id, job_version, profile_id, "
                 "profile_version, source_hash, target_kind, target_snapshot_json, "
                 "target_fingerprint, review_fingerprint, statement_only_retained, "
                 "explicit_user_confirmed, idempotency_key, audit_correlation_id, created_at) "
                 "VALUES (?, ?, ?, ?, ?, ?, 1, 'receipt', '1', ?, 'expense', '{}', 'target', "
                 "'review', 0, 1, 'batch:1', ?, '2025-05-01T11:00:00.000Z')",
                 batch.text(), portfolio.text(), batch.text(), revision.attachmentId.text(),
                 revision.id.text(), job, revision.sourceHash, correlation.text()));
    const auto impact = impactOf(revision.attachmentId);
    EXPECT_EQ(impact.confirmationIds(), QList<domain::DomainId>{batch});
    EXPECT_FALSE(impact.byteDeletionEligible());
    EXPECT_EQ(begin(impact).failure().code(), QStringLiteral("attachment_delete_blocked"));
}

TEST_F(AttachmentDeletionTest, ALegacyIntakeSelfLinkAloneDoesNotBlockAndIsUnlinked) {
    const domain::DomainId intake = newId();
    auto command = initialCommand("document-intake:" + intake.text());
    command.owner =
        domain::AttachmentOwnerLinkInput{AttachmentOwnerKind::statement, command.attachmentId,
                                         "document-intake-link:" + intake.text()};
    const auto saved = committed(command);
    const domain::DomainId id = saved.metadata.fields().id;
    const auto impact = impactOf(id);
    EXPECT_TRUE(impact.byteDeletionEligible());
    EXPECT_EQ(impact.activeLinkIds().size(), 1);
    ASSERT_TRUE(begin(impact).isSuccess());
    EXPECT_EQ(query("SELECT state, version, unlinked_at FROM attachment_owner_links"),
              QStringList{"unlinked|2|2025-06-01T00:00:00.000Z"});

    // The same self link under another key keeps the bytes.
    auto other = initialCommand("document-intake:" + newId().text());
    other.owner = domain::AttachmentOwnerLinkInput{
        AttachmentOwnerKind::statement, other.attachmentId, QStringLiteral("statement-link:other")};
    committed(other);
    EXPECT_FALSE(impactOf(other.attachmentId).byteDeletionEligible());
}

TEST_F(AttachmentDeletionTest, OnlyAnUnsavedDraftMayBeDeletedWhilePending) {
    const auto draft =
        committed(initialCommand(QStringLiteral("document-draft:") + newId().text(), true));
    const auto impact = impactOf(draft.metadata.fields().id);
    EXPECT_TRUE(impact.byteDeletionEligible());
    const auto begun = begin(impact);
    ASSERT_TRUE(begun.isSuccess()) << begun.failure().code().toStdString();
    EXPECT_EQ(begun.value().metadata.fields().storageLifecycle,
              AttachmentStorageLifecycle::pendingDelete);
    EXPECT_EQ(begun.value().revision->fields().lifecycle,
              domain::PersistedAttachmentRevisionLifecycle::pendingDelete);

    // A pending attachment under another key is no draft: its bytes stay.
    const QString pending = newId().text();
    const QString revision = newId().text();
    const QString at = QStringLiteral("2025-05-01T10:00:00.000Z");
    const QString hash = hashOf(pending);
    ok(
        db().run("INSERT INTO attachment_metadata (id, portfolio_id, content_hash, mime_type, "
                 "document_type, byte_count, relative_token, lifecycle, owner_kind, "
                 "idempotency_key, created_at, updated_at) VALUES (?, ?, ?, 'application/pdf', "
                 "'receipt', 10, 'documents/pending.pdf', 'pending', 'unlinked', "
                 "'upload:pending', ?, ?)",
                 pending, portfolio.text(), hash, at, at));
    ok(
        db().run("INSERT INTO attachment_revisions (id, attachment_id, portfolio_id, "
                 "revision_sequence, role, detected_type, detected_mime_type, source_token, "
                 "source_hash, source_byte_count, acquisition_kind, acquired_at_local, "
                 "input_policy_version, normalization_version, location_metadata_removed, "
                 "metadata_removal_result_code, lifecycle, idempotency_key, "
                 "audit_correlation_id, created_at, updated_at) VALUES (?, ?, ?, 1, 'receipt', "
                 "'PDF', 'application/pdf', 'documents/pending.pdf', ?, 10, 'file_picker', "
                 "'2025-05-01T12:00:00', '1.0.0', '1.1.0', 1, 'DOC_OK', 'staged', "
                 "'upload:pending', ?, ?, ?)",
                 revision, pending, portfolio.text(), hash, correlation.text(), at, at));
    ok(
        db().run("UPDATE attachment_metadata SET current_revision_id = ?, version = 2, "
                 "audit_correlation_id = ? WHERE id = ?",
                 revision, correlation.text(), pending));
    const auto notDraft = impactOf(domain::DomainId::parse(pending).value());
    EXPECT_FALSE(notDraft.byteDeletionEligible());
    EXPECT_EQ(begin(notDraft).failure().code(), QStringLiteral("attachment_delete_blocked"));
}

}  // namespace
}  // namespace corvel::data
