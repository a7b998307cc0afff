#include "corvel_data/tests/documents/extraction_jobs_fixture.h"

#include <vector>

namespace corvel::data {
namespace {

using domain::DocumentPageProcessingState;
using domain::DocumentPersistenceFailureKind;
using domain::ExtractionJobStatus;

class ExtractionJobTest : public testing::ExtractionJobsTest {
protected:
    template <typename T>
    static QString codeOf(const domain::DocumentPersistenceResult<T>& result) {
        return result.isSuccess() ? QStringLiteral("ok") : result.failure().code();
    }
};

TEST_F(ExtractionJobTest, RepeatedStartReturnsTheStoredJobWhateverItsState) {
    const auto command = startCommand(QStringLiteral("lan-receipt:req-1"));
    const auto job = started(command);
    EXPECT_EQ(job.fields().status, ExtractionJobStatus::running);
    EXPECT_EQ(job.fields().checkpointVersion, 1);
    EXPECT_EQ(job.fields().checkpointRevisionId, revision().fields().id);
    EXPECT_EQ(started(command).fields().id, job.fields().id);

    const auto done = complete(job.fields().id, 1);
    ASSERT_TRUE(done.isSuccess()) << done.failure().code().toStdString();
    EXPECT_EQ(done.value().fields().status, ExtractionJobStatus::succeeded);
    EXPECT_EQ(done.value().fields().checkpointVersion, 2);

    const qint64 before = totalChanges();
    const auto again = complete(job.fields().id, 1);
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value().fields().checkpointVersion, 2);
    EXPECT_EQ(again.value().fields().updatedAt, done.value().fields().updatedAt);
    EXPECT_EQ(totalChanges(), before);

    const auto replayed = started(command);
    EXPECT_EQ(replayed.fields().id, job.fields().id);
    EXPECT_EQ(replayed.fields().status, ExtractionJobStatus::succeeded);

    auto otherCount = command;
    otherCount.pageCount = 3;
    const auto conflict = documents().startJob(otherCount);
    ASSERT_FALSE(conflict.isSuccess());
    EXPECT_EQ(conflict.failure().kind(), DocumentPersistenceFailureKind::conflict);
    EXPECT_EQ(conflict.failure().code(), QStringLiteral("document_job_idempotency_conflict"));
    EXPECT_EQ(shell("SELECT count(*) FROM document_extraction_jobs"), QStringLiteral("1"));
}

TEST_F(ExtractionJobTest, StartChecksEveryTextCountAndRevision) {
    const auto other = savedAttachment();
    const std::vector<
        std::pair<std::function<void(domain::StartExtractionJobCommand&)>, const char*>>
        cases{
            {[](auto& c) { c.engineId = QString(80, u'e'); }, "ok"},
            {[](auto& c) { c.engineId = QString(81, u'e'); }, "document_engine_invalid"},
            {[](auto& c) { c.engineId = QStringLiteral("   "); }, "document_engine_invalid"},
            {[](auto& c) { c.engineVersion.clear(); }, "document_engine_version_invalid"},
            {[](auto& c) { c.profileId = QString(81, u'p'); }, "document_profile_invalid"},
            {[](auto& c) { c.profileVersion = QString(41, u'1'); },
             "document_profile_version_invalid"},
            {[](auto& c) { c.inputPolicyVersion.clear(); },
             "document_input_policy_version_invalid"},
            {[](auto& c) { c.normalizationVersion = QStringLiteral("\t"); },
             "document_normalization_version_invalid"},
            {[](auto& c) { c.idempotencyKey = QString(121, u'k'); },
             "document_job_idempotency_invalid"},
            {[](auto& c) { c.pageCount = 1; }, "ok"},
            {[](auto& c) { c.pageCount = 1000; }, "ok"},
            {[](auto& c) { c.pageCount = 0; }, "document_page_count_invalid"},
            {[](auto& c) { c.pageCount = 1001; }, "document_page_count_invalid"},
            {[&](auto& c) { c.attachmentRevisionId = other.revision->fields().id; },
             "document_job_revision_invalid"},
            {[&](auto& c) { c.attachmentRevisionId = newId(); }, "document_job_revision_invalid"},
            // A result whose digest is neither of the revision's files and carries no upload.
            {[](auto& c) { c.serverResult = serverResult(hashOf(QStringLiteral("elsewhere")), 2); },
             "document_server_result_source_invalid"},
            {[&](auto& c) { c.serverResult = serverResult(revision().fields().sourceHash, 1); },
             "document_server_result_source_invalid"},
        };
    int n = 0;
    for (const auto& [edit, code] : cases) {
        auto command = startCommand(QStringLiteral("case:") + QString::number(n++));
        edit(command);
        EXPECT_EQ(codeOf(documents().startJob(command)), QLatin1String(code)) << code << " " << n;
    }
}

TEST_F(ExtractionJobTest, RetainedServerResultReadsBackExactlyUntilItsRevisionIsDeleted) {
    const QByteArray uploaded = QByteArrayLiteral("%PDF-1.7 the uploaded copy");
    auto foreign = startCommand(QStringLiteral("lan-receipt:foreign"));
    foreign.serverResult = serverResult(base::Sha256::hexDigest(uploaded), 2, uploaded);
    const auto foreignJob = started(foreign);
    EXPECT_EQ(foreignJob.fields().serverResultSha256, foreign.serverResult->answerHash());

    auto own = startCommand(QStringLiteral("lan-receipt:own"));
    own.serverResult = serverResult(revision().fields().sourceHash, 2);
    const auto ownJob = started(own);
    EXPECT_EQ(started(own).fields().id, ownJob.fields().id);

    const auto read = documents().serverResultForJob(portfolio, foreignJob.fields().id);
    ASSERT_TRUE(read.isSuccess()) << read.failure().code().toStdString();
    ASSERT_TRUE(read.value().has_value());
    EXPECT_EQ(read.value()->answerBytes(), foreign.serverResult->answerBytes());
    EXPECT_EQ(read.value()->uploadedBytes(), uploaded);
    EXPECT_EQ(read.value()->requestId(), QStringLiteral("req-1"));
    // Bytes that are the revision's own source file are not stored a second time.
    EXPECT_EQ(shell("SELECT upload_bytes IS NULL FROM document_server_results WHERE job_id = '" +
                    ownJob.fields().id.text() + "'"),
              QStringLiteral("1"));

    auto plain = startCommand(QStringLiteral("lan-receipt:plain"));
    const auto plainJob = started(plain);
    const auto none = documents().serverResultForJob(portfolio, plainJob.fields().id);
    ASSERT_TRUE(none.isSuccess());
    EXPECT_FALSE(none.value().has_value());
    EXPECT_EQ(codeOf(documents().serverResultForJob(newId(), plainJob.fields().id)),
              QStringLiteral("document_job_not_found"));
    // A repeat that now carries a result is another start.
    plain.serverResult = own.serverResult;
    EXPECT_EQ(codeOf(documents().startJob(plain)),
              QStringLiteral("document_job_idempotency_conflict"));

    const auto impact = documents().attachmentLifecycleImpact(portfolio, attachmentId());
    ASSERT_TRUE(impact.isSuccess());
    const qint64 version = impact.value().attachmentVersion();
    ASSERT_TRUE(documents()
                    .beginDelete({context(), attachmentId(), version, impact.value().fingerprint()})
                    .isSuccess());
    ASSERT_TRUE(documents().completeDelete({context(), attachmentId(), version + 1}).isSuccess());
    const auto gone = documents().serverResultForJob(portfolio, foreignJob.fields().id);
    ASSERT_FALSE(gone.isSuccess());
    EXPECT_EQ(gone.failure().kind(), DocumentPersistenceFailureKind::conflict);
    EXPECT_EQ(gone.failure().code(), QStringLiteral("document_server_result_unavailable"));
    EXPECT_FALSE(gone.failure().cause().has_value());
}

TEST_F(ExtractionJobTest, CompletionNeedsAFittingCodeARunningJobAndTheSeenVersion) {
    const auto jobId = started(startCommand(QStringLiteral("lan-receipt:complete"))).fields().id;
    using S = ExtractionJobStatus;
    const std::vector<std::tuple<S, std::optional<QString>, qint64, const char*>> refused{
        {S::succeeded, QStringLiteral("document_extraction_failed"), 1,
         "document_job_completion_invalid"},
        {S::failed, std::nullopt, 1, "document_job_completion_invalid"},
        {S::failed, QStringLiteral("Document_failed"), 1, "document_job_completion_invalid"},
        {S::cancelled, QStringLiteral("a") + QString(80, u'b'), 1,
         "document_job_completion_invalid"},
        {S::running, std::nullopt, 1, "document_job_completion_invalid"},
        {S::failed, QStringLiteral("document_extraction_failed"), 2,
         "document_job_version_conflict"},
    };
    for (const auto& [status, code, version, expected] : refused) {
        EXPECT_EQ(codeOf(complete(jobId, version, status, code)), QLatin1String(expected))
            << expected;
    }
    const auto failed = complete(jobId, 1, S::failed, QStringLiteral("a") + QString(79, u'b'));
    ASSERT_TRUE(failed.isSuccess()) << failed.failure().code().toStdString();
    EXPECT_EQ(failed.value().fields().checkpointVersion, 2);
    const auto late = complete(jobId, 2, S::succeeded);
    EXPECT_EQ(codeOf(late), QStringLiteral("document_job_transition_invalid"));
    EXPECT_EQ(late.failure().kind(), DocumentPersistenceFailureKind::invalidTransition);
    EXPECT_EQ(codeOf(complete(newId(), 1)), QStringLiteral("document_job_not_found"));
}

TEST_F(ExtractionJobTest, PagesAreRecordedOncePerIndexWhileTheJobRuns) {
    const auto jobId = started(startCommand(QStringLiteral("lan-receipt:pages"), 3)).fields().id;
    const auto first = page(jobId, 0);
    EXPECT_EQ(first.fields().processingState, DocumentPageProcessingState::processing);
    EXPECT_EQ(page(jobId, 0).fields().id, first.fields().id);
    page(jobId, 2);

    const auto record = [&](int index, int width) {
        return documents().recordPage({.context = context(),
                                       .jobId = jobId,
                                       .pageIndex = index,
                                       .widthPixels = width,
                                       .heightPixels = 1600});
    };
    EXPECT_EQ(codeOf(record(0, 1201)), QStringLiteral("document_page_idempotency_conflict"));
    EXPECT_EQ(codeOf(record(-1, 1200)), QStringLiteral("document_page_invalid"));
    EXPECT_EQ(codeOf(record(1, 0)), QStringLiteral("document_page_invalid"));
    EXPECT_EQ(codeOf(record(3, 1200)), QStringLiteral("document_persistence_failed"));

    ASSERT_TRUE(complete(jobId, 1).isSuccess());
    EXPECT_EQ(codeOf(record(1, 1200)), QStringLiteral("document_persistence_failed"));

    const auto snapshot = documents().extractionCheckpoint(portfolio, jobId);
    ASSERT_TRUE(snapshot.isSuccess());
    ASSERT_EQ(snapshot.value().pages.size(), 2);
    EXPECT_EQ(snapshot.value().pages[0].fields().id, first.fields().id);
    EXPECT_EQ(snapshot.value().pages[1].fields().pageIndex, 2);
    EXPECT_EQ(snapshot.value().job.fields().checkpointVersion, 2);
    EXPECT_EQ(codeOf(documents().extractionCheckpoint(newId(), jobId)),
              QStringLiteral("document_job_not_found"));
}

TEST_F(ExtractionJobTest, RowsWithoutCheckpointsReadWithTheirDefaults) {
    const QString job = newId().text();
    const QString pageId = newId().text();
    ok(
        db().run("INSERT INTO document_extraction_jobs (id, portfolio_id, attachment_id, "
                 "engine_id, engine_version, profile_id, profile_version, status, page_count, "
                 "idempotency_key, created_at, updated_at) VALUES (?, ?, ?, 'lan-ocr', '1', "
                 "'DOC_RECEIPT_INVOICE', '1.0.0', 'running', 1, 'old', '2024-01-01T00:00:00.000Z', "
                 "'2024-01-01T00:00:00.000Z')",
                 job, portfolio.text(), attachmentId().text()));
    ok(
        db().run("INSERT INTO document_pages (id, job_id, page_index, width_pixels, "
                 "height_pixels, quality_state, created_at) VALUES (?, ?, 0, 10, 10, 'clear', "
                 "'2024-01-01T00:00:00.000Z')",
                 pageId, job));
    const auto jobId = domain::DomainId::parse(job).value();
    const auto snapshot = documents().extractionCheckpoint(portfolio, jobId);
    ASSERT_TRUE(snapshot.isSuccess()) << snapshot.failure().code().toStdString();
    const auto& f = snapshot.value().job.fields();
    EXPECT_EQ(f.inputPolicyVersion, QStringLiteral("legacy"));
    EXPECT_EQ(f.normalizationVersion, QStringLiteral("legacy"));
    EXPECT_EQ(f.checkpointVersion, 1);
    EXPECT_FALSE(f.checkpointRevisionId.has_value());
    EXPECT_FALSE(f.serverResultSha256.has_value());
    ASSERT_EQ(snapshot.value().pages.size(), 1);
    EXPECT_EQ(snapshot.value().pages[0].fields().processingState,
              DocumentPageProcessingState::complete);
    EXPECT_EQ(codeOf(documents().recordPage({.context = context(),
                                             .jobId = jobId,
                                             .pageIndex = 0,
                                             .widthPixels = 10,
                                             .heightPixels = 10})),
              QStringLiteral("document_page_idempotency_conflict"));
    // Without a checkpoint there is no version to move: completion changes the job alone.
    const auto done = complete(jobId, 1);
    ASSERT_TRUE(done.isSuccess()) << done.failure().code().toStdString();
    EXPECT_EQ(done.value().fields().checkpointVersion, 1);
}

}  // namespace
}  // namespace corvel::data

namespace corvel::data {
namespace {

// A receipt kept by the user as the statement-only source of a confirmed expense.
class ReviewedStatementJobTest : public testing::ExtractionJobsTest {
protected:
    // A succeeded job of the saved attachment with a batch that keeps it as the source of a
    // confirmed expense; `retained` is the batch's statement-only flag.
    QString reviewedJob(const QString& expense, bool retained) {
        const auto job = started(startCommand(QStringLiteral("receipt:") + newId().text(), 1));
        const auto done = complete(job.fields().id, 1);
        if (!done.isSuccess()) {
            throw std::runtime_error("complete: " + done.failure().code().toStdString());
        }
        const QString batch = newId().text();
        const QString hash = revision().fields().sourceHash;
        ok(db().run(
            "INSERT INTO document_confirmation_batches (id, portfolio_id, request_id, "
            "attachment_id, attachment_revision_id, job_id, job_version, profile_id, "
            "profile_version, source_hash, target_kind, target_snapshot_json, "
            "target_fingerprint, review_fingerprint, statement_only_retained, "
            "explicit_user_confirmed, idempotency_key, audit_correlation_id, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, 2, 'DOC_RECEIPT_INVOICE', '1.5.4', ?, 'property', "
            "'{}', 'target', 'review', ?, 1, ?, ?, '2025-05-01T12:00:00.000Z')",
            batch, portfolio.text(), batch, attachmentId().text(), revision().fields().id.text(),
            job.fields().id.text(), hash, std::int64_t{retained ? 1 : 0},
            QStringLiteral("receipt-source:") + batch, correlation.text()));
        ok(
            db().run("INSERT INTO document_confirmation_batch_intents (id, batch_id, intent_id, "
                     "intent, component_role_id, component_duplicate_key, created_at) VALUES (?, "
                     "?, ?, 'statement_only', 'receipt.source_record', ?, "
                     "'2025-05-01T12:00:00.000Z')",
                     newId().text(), batch, newId().text(),
                     QStringLiteral("receipt-source:") + expense + u':' + hash));
        return job.fields().id.text();
    }

    QSet<QString> reviewed() {
        const auto result = documents().reviewedStatementJobs(portfolio);
        if (!result.isSuccess()) {
            throw std::runtime_error("reviewed: " + result.failure().code().toStdString());
        }
        QSet<QString> texts;
        for (const auto& id : result.value()) {
            texts.insert(id.text());
        }
        return texts;
    }
};

TEST_F(ReviewedStatementJobTest, KeepsOnlyJobsRetainedForARecordThatStillStands) {
    const auto flat = listing(QStringLiteral("Harbour flat"));
    const QString property = flat.id.text();
    const QStringList categories =
        query(("SELECT id FROM expense_categories WHERE portfolio_id = '" + portfolio.text() +
               "' ORDER BY id LIMIT 1")
                  .toUtf8());
    ASSERT_EQ(categories.size(), 1);
    const QString expense = newId().text();
    ok(
        db().run("INSERT INTO expenses (id, portfolio_id, category_id, expense_date, "
                 "original_amount_minor, original_currency_code, source_kind, receipt_expectation, "
                 "review_state, treatment_kind, target_kind, target_ref_id, allocation_state, "
                 "authority_revision, created_at, updated_at) VALUES (?, ?, ?, '2025-04-30', "
                 "1250, ?, 'manual', 'expected', 'confirmed', 'operating', 'property', ?, "
                 "'notRequired', 1, '2025-05-01T00:00:00.000Z', '2025-05-01T00:00:00.000Z')",
                 expense, portfolio.text(), categories.front(), flat.currency_code, property));
    const QString kept = reviewedJob(expense, true);
    reviewedJob(expense, false);
    EXPECT_TRUE(reviewed().isEmpty());

    const auto link = documents().linkOwner(
        {context(),
         attachmentId(),
         {domain::AttachmentOwnerKind::expense, domain::DomainId::parse(expense).value(),
          QStringLiteral("expense-receipt:") + expense + u':' + attachmentId().text()}});
    ASSERT_TRUE(link.isSuccess()) << link.failure().code().toStdString();
    EXPECT_EQ(reviewed(), QSet<QString>{kept});

    ok(db().run("UPDATE expenses SET review_state = 'pending' WHERE id = ?", expense));
    EXPECT_TRUE(reviewed().isEmpty());
}

}  // namespace
}  // namespace corvel::data
