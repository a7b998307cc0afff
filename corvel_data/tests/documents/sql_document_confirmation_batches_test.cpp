// Confirmation batches: a whole review committed at once, replayed without a second write, and
// undone completely when the destination writer fails or the process dies in the middle. The
// kill case runs this test executable again as a child (CORVEL_CONFIRMATION_KILL_CHILD set),
// which dies with SIGKILL inside the writer, and counts what the file kept with sqlite3.

#include "corvel_data/tests/database/open_test_workspace.h"
#include "corvel_data/tests/documents/document_repository_fixture.h"
#include "corvel_domain/expenses/expense_commands.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <functional>

namespace corvel::data {
namespace {

using domain::DocumentConfirmationBatchDecisionInput;
using domain::DocumentConfirmationBatchIntentInput;
using domain::DocumentConfirmationDestinationRecord;
using domain::DocumentConfirmationRecordIntent;
using domain::DocumentPersistenceFailureKind;
using domain::DomainId;
using domain::PersistedCandidateDisposition;

constexpr char kBatchKillChildVariable[] = "CORVEL_CONFIRMATION_KILL_CHILD";
constexpr char kBatchAt[] = "2025-05-03T10:00:00.000Z";

// A write of the set-up; a failure ends the test.
void batchOk(const std::expected<void, sqlite::SqliteError>& result) {
    if (!result) {
        throw std::runtime_error(result.error().toString().toStdString());
    }
}

// Every row of a query, its columns as text joined with "|".
QStringList batchRows(sqlite::Connection& connection, QByteArrayView sql) {
    QStringList lines;
    auto statement = connection.prepare(sql);
    if (!statement) {
        throw std::runtime_error(statement.error().toString().toStdString());
    }
    batchOk(statement->forEach([&](const sqlite::Statement& row) {
        QStringList cells;
        for (int i = 0; i < row.columnCount(); ++i) {
            cells << row.columnText(i);
        }
        lines << cells.join(u'|');
    }));
    return lines;
}

// A succeeded job of one attachment with its candidates, as the review saw it.
struct BatchReviewedJob {
    DomainId attachmentId;
    DomainId revisionId;
    QString sourceHash;
    DomainId jobId;
    QList<DomainId> candidates;
};

// Rows of a review on any open connection: a running job reads `values`, then succeeds with its
// checkpoint at version 2.
BatchReviewedJob batchInsertReviewedJob(sqlite::Connection& connection,
                                        domain::DomainIdGenerator& ids,
                                        const domain::AttachmentMetadataRecord& attachment,
                                        const QStringList& values) {
    const auto& a = attachment.fields();
    BatchReviewedJob job{a.id, *a.currentRevisionId, a.contentHash, ids.next(), {}};
    const QString at = QStringLiteral("2025-05-02T10:00:00.000Z");
    batchOk(connection.run(
        "INSERT INTO document_extraction_jobs (id, portfolio_id, attachment_id, engine_id, "
        "engine_version, profile_id, profile_version, status, page_count, idempotency_key, "
        "created_at, updated_at) VALUES (?, ?, ?, 'lan-ocr', '1', 'receipt', '1', 'running', 1, "
        "?, ?, ?)",
        job.jobId.text(), a.portfolioId.text(), a.id.text(), "job:" + job.jobId.text(), at, at));
    batchOk(connection.run(
        "INSERT INTO document_extraction_job_checkpoints (job_id, portfolio_id, "
        "attachment_revision_id, input_policy_version, normalization_version, version, "
        "created_at, updated_at) VALUES (?, ?, ?, '1.0.0', '1.1.0', 2, ?, ?)",
        job.jobId.text(), a.portfolioId.text(), job.revisionId.text(), at, at));
    for (const QString& value : values) {
        const DomainId id = ids.next();
        batchOk(connection.run(
            "INSERT INTO document_candidate_fields (id, job_id, field_kind, normalized_value, "
            "quality_state, issue_state, review_state, created_at, updated_at) VALUES (?, ?, "
            "'total_amount', ?, 'clear', 'none', 'draft', ?, ?)",
            id.text(), job.jobId.text(), value, at, at));
        job.candidates.append(id);
    }
    batchOk(
        connection.run("UPDATE document_extraction_jobs SET status = 'succeeded', completed_at = "
                       "?, updated_at = ? WHERE id = ?",
                       at, at, job.jobId.text()));
    return job;
}

DocumentConfirmationBatchDecisionInput batchDecision(const DomainId& candidate,
                                                     PersistedCandidateDisposition finalDisposition,
                                                     std::optional<QString> value = std::nullopt) {
    return {candidate, PersistedCandidateDisposition::unresolved, finalDisposition,
            std::move(value)};
}

DocumentConfirmationBatchIntentInput batchIntent(
    domain::DomainIdGenerator& ids, std::optional<DomainId> candidate, int index,
    DocumentConfirmationRecordIntent intent = DocumentConfirmationRecordIntent::expense) {
    return {ids.next(),   std::move(candidate),
            intent,       QStringLiteral("receipt_total"),
            std::nullopt, QStringLiteral("component-%1").arg(index)};
}

domain::CommitDocumentConfirmationBatchCommand batchCommand(
    const domain::DocumentMutationContext& context, const DomainId& requestId,
    const BatchReviewedJob& job, QList<DocumentConfirmationBatchDecisionInput> decisions,
    QList<DocumentConfirmationBatchIntentInput> intents) {
    bool statementOnly = false;
    for (const auto& intent : intents) {
        statementOnly |= intent.intent == DocumentConfirmationRecordIntent::statementOnly;
    }
    return {.context = context,
            .requestId = requestId,
            .jobId = job.jobId,
            .jobVersion = 2,
            .attachmentRevisionId = job.revisionId,
            .sourceHash = job.sourceHash,
            .profileId = QStringLiteral("receipt"),
            .profileVersion = QStringLiteral("1"),
            .targetKind = QStringLiteral("property"),
            .targetSnapshotJson = QStringLiteral("{\"property\":\"lake\"}"),
            .targetFingerprint = QStringLiteral("target-1"),
            .reviewFingerprint = QStringLiteral("review-1"),
            .decisions = std::move(decisions),
            .intents = std::move(intents),
            .statementOnlyRetained = statementOnly,
            .explicitUserConfirmation = true,
            .idempotencyKey = QStringLiteral("document-confirmation:") + requestId.text()};
}

// Accepts every candidate's value, with one expense intent per candidate.
domain::CommitDocumentConfirmationBatchCommand batchAcceptAll(
    const domain::DocumentMutationContext& context, domain::DomainIdGenerator& ids,
    const BatchReviewedJob& job, const QStringList& values) {
    QList<DocumentConfirmationBatchDecisionInput> decisions;
    QList<DocumentConfirmationBatchIntentInput> intents;
    for (qsizetype i = 0; i < job.candidates.size(); ++i) {
        decisions.append(
            batchDecision(job.candidates[i], PersistedCandidateDisposition::accepted, values[i]));
        intents.append(batchIntent(ids, job.candidates[i], static_cast<int>(i)));
    }
    return batchCommand(context, ids.next(), job, decisions, intents);
}

// Creates an expense through the gateway's expense repository for each of the intents; what
// it returns is up to the caller.
QList<DocumentConfirmationDestinationRecord> batchCreateExpenses(
    PortfolioDatabaseGateway& gateway, domain::DomainIdGenerator& ids, const DomainId& portfolio,
    const DomainId& property, const QList<DocumentConfirmationBatchIntentInput>& intents) {
    const auto category = DomainId::parse(batchRows(gateway.database().connection(),
                                                    "SELECT id FROM expense_categories WHERE "
                                                    "built_in_key = 'cleaning'")
                                              .value(0))
                              .value();
    QList<DocumentConfirmationDestinationRecord> records;
    for (const auto& intent : intents) {
        const auto created = gateway.expenses().createExpense({
            .context = {portfolio, ids.next(), testing::scopeInstant(kBatchAt)},
            .categoryId = category,
            .utilityServiceIds = {},
            .utilityBillNumber = std::nullopt,
            .receiptSelectionJson = std::nullopt,
            .expenseDate = domain::LocalDate::parse(u"2025-05-01").value(),
            .paidInFullDate = std::nullopt,
            .servicePeriod = std::nullopt,
            .originalAmountMinor = 4599,
            .originalCurrencyCode = QStringLiteral("USD"),
            .sourceKind = domain::ExpenseSourceKind::manual,
            .sourceKey = std::nullopt,
            .sourceFingerprint = std::nullopt,
            .importLinkKey = std::nullopt,
            .vendorLabel = std::nullopt,
            .notes = std::nullopt,
            .receiptExpectation = domain::ReceiptExpectation::optional,
            .reviewState = domain::ExpenseReviewState::pending,
            .treatmentKind = domain::ExpenseTreatmentKind::unreviewed,
            .target = domain::ExpenseTargetSnapshot::property(property),
            .allocationState = domain::ExpenseAllocationState::notRequired,
        });
        if (!created.isSuccess()) {
            throw std::runtime_error("expense: " + created.failure().code().toStdString());
        }
        records.append({intent.intentId, domain::DocumentRecordKind::expense, created.value().id});
    }
    return records;
}

DomainId batchUsdProperty(PortfolioDatabaseGateway& gateway, domain::DomainIdGenerator& ids,
                          const DomainId& portfolio) {
    const auto created = gateway.scopes().createProperty({
        .portfolioId = portfolio,
        .displayName = QStringLiteral("Lake cabin"),
        .currencyCode = QStringLiteral("USD"),
        .timeZoneId = QStringLiteral("America/Chicago"),
        .correlationId = ids.next(),
        .time = testing::scopeInstant("2025-04-01T09:00:00.000Z"),
    });
    if (!created.isSuccess()) {
        throw std::runtime_error("listing: " + created.failure().code().toStdString());
    }
    return created.value().id;
}

// The child's side: commits a batch whose writer creates the expenses and dies before it
// returns them, with the batch's transaction open.
TEST(ConfirmationBatchKillChild, Run) {
    const QString task = qEnvironmentVariable(kBatchKillChildVariable);
    if (task.isEmpty()) {
        GTEST_SKIP() << "runs only as the child process of the confirmation kill test";
    }
    const QStringList parts = task.split(QLatin1Char('|'));
    ASSERT_EQ(parts.size(), 4);
    auto gateway = testing::openTestWorkspace(parts[0]);
    const DomainId portfolio = DomainId::parse(parts[1]).value();
    const DomainId attachment = DomainId::parse(parts[2]).value();
    const DomainId property = DomainId::parse(parts[3]).value();
    sqlite::Connection& connection = gateway->database().connection();
    const QStringList job = batchRows(connection,
                                      "SELECT j.id || '|' || c.attachment_revision_id FROM "
                                      "document_extraction_jobs j JOIN "
                                      "document_extraction_job_checkpoints c ON c.job_id = j.id");
    ASSERT_EQ(job.size(), 1);
    BatchReviewedJob reviewed{
        attachment,
        DomainId::parse(job[0].section(u'|', 1)).value(),
        batchRows(connection, "SELECT source_hash FROM attachment_revisions").value(0),
        DomainId::parse(job[0].section(u'|', 0, 0)).value(),
        {}};
    QStringList values;
    for (const QString& row :
         batchRows(connection,
                   "SELECT id || '|' || normalized_value FROM document_candidate_fields "
                   "ORDER BY id")) {
        reviewed.candidates.append(DomainId::parse(row.section(u'|', 0, 0)).value());
        values.append(row.section(u'|', 1));
    }
    domain::DomainIdGenerator ids;
    const domain::DocumentMutationContext context{portfolio, ids.next(),
                                                  testing::scopeInstant(kBatchAt)};
    const auto command = batchAcceptAll(context, ids, reviewed, values);
    [[maybe_unused]] const auto result = gateway->documents().commitConfirmationBatch(command, [&] {
        const auto records =
            batchCreateExpenses(*gateway, ids, portfolio, property, command.intents);
        std::printf("written\t%lld\n", static_cast<long long>(records.size()));
        std::fflush(stdout);
        ::kill(::getpid(), SIGKILL);
        return records;
    });
    FAIL() << "the child outlived its own kill";
}

class ConfirmationBatchTest : public testing::DocumentRepositoryTest {
protected:
    void SetUp() override {
        DocumentRepositoryTest::SetUp();
        property = batchUsdProperty(*gateway, ids, portfolio);
    }

    // An unsaved draft with a reviewed job reading `values`.
    BatchReviewedJob reviewedDraft(const QStringList& values) {
        const auto draft =
            committed(initialCommand(QStringLiteral("document-draft:") + newId().text(), true));
        return batchInsertReviewedJob(db(), ids, draft.metadata, values);
    }

    domain::DocumentMutationContext batchContext() {
        return {portfolio, correlation, testing::scopeInstant(kBatchAt)};
    }

    QList<DocumentConfirmationDestinationRecord> expensesFor(
        const QList<DocumentConfirmationBatchIntentInput>& intents) {
        return batchCreateExpenses(*gateway, ids, portfolio, property, intents);
    }

    // What the workspace file holds of batches, confirmations, links, reviewed candidates,
    // expenses and audit events, and the attachment's state, as sqlite3 prints it.
    QString stored(const DomainId& attachment) const {
        return shell(
            QStringLiteral("SELECT (SELECT count(*) FROM document_confirmation_batches), (SELECT "
                           "count(*) FROM document_confirmation_batch_decisions), (SELECT count(*) "
                           "FROM document_confirmation_batch_intents), (SELECT count(*) FROM "
                           "document_confirmations), (SELECT count(*) FROM document_record_links), "
                           "(SELECT count(*) FROM document_candidate_fields WHERE review_state <> "
                           "'draft' OR disposition <> 'unresolved'), (SELECT count(*) FROM "
                           "expenses), (SELECT count(*) FROM audit_events), (SELECT lifecycle || "
                           "'/' || storage_lifecycle FROM attachment_metadata WHERE id = '%1')")
                .arg(attachment.text()));
    }

    DomainId property = newId();
};

TEST_F(ConfirmationBatchTest, ABatchSentTwiceIsStoredOnceAndTheWriterRunsOnce) {
    const QStringList values{"USD:4599", "2025-05-01", "Lake Store"};
    const BatchReviewedJob job = reviewedDraft(values);
    auto command = batchCommand(
        batchContext(), newId(), job,
        {batchDecision(job.candidates[0], PersistedCandidateDisposition::accepted, values[0]),
         batchDecision(job.candidates[1], PersistedCandidateDisposition::edited,
                       QStringLiteral(" 2025-05-02")),
         batchDecision(job.candidates[2], PersistedCandidateDisposition::rejected)},
        {batchIntent(ids, job.candidates[0], 0), batchIntent(ids, job.candidates[1], 1)});
    int calls = 0;
    const auto writer = [&] {
        ++calls;
        return expensesFor(command.intents);
    };

    const auto first = documents().commitConfirmationBatch(command, writer);
    ASSERT_TRUE(first.isSuccess()) << first.failure().code().toStdString();
    const auto& batch = first.value().fields();
    EXPECT_EQ(batch.id, command.requestId);
    EXPECT_EQ(batch.attachmentId, job.attachmentId);
    ASSERT_EQ(batch.decisions.size(), 3);
    ASSERT_EQ(batch.intents.size(), 2);
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(batch.decisions[i].fields().candidateId, job.candidates[i]);
    }
    EXPECT_EQ(batch.decisions[1].fields().finalNormalizedValue, QStringLiteral(" 2025-05-02"));
    EXPECT_FALSE(batch.decisions[2].fields().confirmationId.has_value());
    EXPECT_EQ(batch.intents[0].fields().intentId, command.intents[0].intentId);
    EXPECT_TRUE(batch.intents[1].fields().recordLinkId.has_value());
    EXPECT_EQ(shell("SELECT group_concat(review_state || '/' || disposition, ',') FROM (SELECT * "
                    "FROM document_candidate_fields ORDER BY id)"),
              QStringLiteral("confirmed/accepted,confirmed/edited,rejected/rejected"));
    EXPECT_EQ(shell("SELECT group_concat(state, ',') FROM document_confirmations"),
              QStringLiteral("posted,posted"));
    EXPECT_EQ(shell("SELECT count(*) FROM expenses e JOIN document_record_links l ON l.record_id "
                    "= e.id JOIN document_confirmation_batch_intents i ON i.record_link_id = "
                    "l.id"),
              QStringLiteral("2"));
    const QString afterFirst = stored(job.attachmentId);
    EXPECT_TRUE(afterFirst.endsWith(QStringLiteral("finalized/finalized")))
        << afterFirst.toStdString();

    const auto again = documents().commitConfirmationBatch(command, writer);
    ASSERT_TRUE(again.isSuccess()) << again.failure().code().toStdString();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(again.value().fields().decisions[0].fields().id, batch.decisions[0].fields().id);
    EXPECT_EQ(stored(job.attachmentId), afterFirst);

    auto newKey = command;
    newKey.idempotencyKey = QStringLiteral("another-key");
    const auto sameRequest = documents().commitConfirmationBatch(newKey, writer);
    ASSERT_TRUE(sameRequest.isSuccess());
    EXPECT_EQ(sameRequest.value().fields().idempotencyKey, command.idempotencyKey);

    auto otherReview = command;
    otherReview.reviewFingerprint = QStringLiteral("review-2");
    auto otherDecision = command;
    otherDecision.decisions[1].finalNormalizedValue = QStringLiteral("2025-05-03");
    auto otherRequest = command;
    otherRequest.idempotencyKey = QStringLiteral("yet-another-key");
    otherRequest.targetSnapshotJson = QStringLiteral("{\"property\":\"harbor\"}");
    for (const auto* changed : {&otherReview, &otherDecision, &otherRequest}) {
        const auto refused = documents().commitConfirmationBatch(*changed, writer);
        ASSERT_FALSE(refused.isSuccess());
        EXPECT_EQ(refused.failure().kind(), DocumentPersistenceFailureKind::conflict);
        EXPECT_EQ(refused.failure().code(),
                  QStringLiteral("document_confirmation_batch_idempotency_conflict"));
        EXPECT_EQ(documents().lookupConfirmationBatch(*changed).failure().code(),
                  QStringLiteral("document_confirmation_batch_idempotency_conflict"));
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(stored(job.attachmentId), afterFirst);

    const auto found = documents().lookupConfirmationBatch(command);
    ASSERT_TRUE(found.isSuccess());
    ASSERT_TRUE(found.value().has_value());
    EXPECT_EQ(found.value()->fields().id, command.requestId);
    auto unknown = command;
    unknown.requestId = newId();
    unknown.idempotencyKey = QStringLiteral("never-sent");
    ASSERT_TRUE(documents().lookupConfirmationBatch(unknown).isSuccess());
    EXPECT_FALSE(documents().lookupConfirmationBatch(unknown).value().has_value());
}

TEST_F(ConfirmationBatchTest, AFailingWriterLeavesNothingOfTheBatch) {
    struct Case {
        const char* name;
        std::function<QList<DocumentConfirmationDestinationRecord>(
            const QList<DocumentConfirmationBatchIntentInput>&)>
            writer;
        DocumentPersistenceFailureKind kind;
        const char* code;
    };
    const Case cases[] = {
        {"throws after writing",
         [&](const auto& intents) -> QList<DocumentConfirmationDestinationRecord> {
             expensesFor(intents);
             throw std::runtime_error("the destination failed");
         },
         DocumentPersistenceFailureKind::persistence, "document_persistence_failed"},
        {"returns one record too few",
         [&](const auto& intents) {
             auto records = expensesFor(intents);
             records.removeLast();
             return records;
         },
         DocumentPersistenceFailureKind::invalidInput,
         "document_confirmation_batch_destination_mismatch"},
        {"returns a record for an unknown intent",
         [&](const auto& intents) {
             auto records = expensesFor(intents);
             records.last().intentId = newId();
             return records;
         },
         DocumentPersistenceFailureKind::invalidInput,
         "document_confirmation_batch_destination_mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList values{"USD:1200", "USD:300"};
        const BatchReviewedJob job = reviewedDraft(values);
        const QString before = stored(job.attachmentId);
        EXPECT_TRUE(before.endsWith(QStringLiteral("pending/pending")));
        const auto command = batchAcceptAll(batchContext(), ids, job, values);
        const auto result =
            documents().commitConfirmationBatch(command, [&] { return c.writer(command.intents); });
        ASSERT_FALSE(result.isSuccess());
        EXPECT_EQ(result.failure().kind(), c.kind);
        EXPECT_EQ(result.failure().code(), QString::fromLatin1(c.code));
        EXPECT_EQ(stored(job.attachmentId), before);
    }
}

TEST_F(ConfirmationBatchTest, CommandsOutOfBoundsAreRefusedBeforeAnyRead) {
    const QStringList values{"USD:4599", "note"};
    const BatchReviewedJob job = reviewedDraft(values);
    const auto base = batchAcceptAll(batchContext(), ids, job, values);
    using Edit = std::function<void(domain::CommitDocumentConfirmationBatchCommand&)>;
    const auto manyDecisions = [&](int count) {
        return [&, count](domain::CommitDocumentConfirmationBatchCommand& c) {
            c.decisions.clear();
            for (int i = 0; i < count; ++i) {
                c.decisions.append(batchDecision(newId(), PersistedCandidateDisposition::rejected));
            }
            c.decisions.append(batchDecision(job.candidates[0],
                                             PersistedCandidateDisposition::accepted, values[0]));
            c.decisions.append(batchDecision(job.candidates[1],
                                             PersistedCandidateDisposition::accepted, values[1]));
        };
    };
    const struct {
        const char* name;
        Edit edit;
        const char* code;
    } cases[] = {
        {"201 decisions", manyDecisions(199), "document_confirmation_batch_invalid"},
        {"no intent", [](auto& c) { c.intents.clear(); }, "document_confirmation_batch_invalid"},
        {"101 intents",
         [&](auto& c) {
             for (int i = 2; i < 101; ++i) {
                 c.intents.append(
                     batchIntent(ids, std::nullopt, i, DocumentConfirmationRecordIntent::reminder));
             }
         },
         "document_confirmation_batch_invalid"},
        {"job version 0", [](auto& c) { c.jobVersion = 0; }, "document_confirmation_batch_invalid"},
        {"upper-case hash", [](auto& c) { c.sourceHash = c.sourceHash.toUpper(); },
         "document_confirmation_batch_invalid"},
        {"one-character snapshot", [](auto& c) { c.targetSnapshotJson = QStringLiteral("{"); },
         "document_confirmation_batch_invalid"},
        {"array snapshot", [](auto& c) { c.targetSnapshotJson = QStringLiteral("[]"); },
         "document_confirmation_batch_target_invalid"},
        {"value of 2001 characters",
         [](auto& c) { c.decisions[0].finalNormalizedValue = QString(2001, u'7'); },
         "document_confirmation_batch_decision_invalid"},
        {"blank value", [](auto& c) { c.decisions[0].finalNormalizedValue = QStringLiteral("  "); },
         "document_confirmation_batch_decision_invalid"},
        {"repeated candidate", [](auto& c) { c.decisions[1] = c.decisions[0]; },
         "document_confirmation_batch_decision_invalid"},
        {"expense intent without a candidate",
         [](auto& c) { c.intents[0].candidateId = std::nullopt; },
         "document_confirmation_batch_intent_invalid"},
        {"repeated duplicate key",
         [](auto& c) { c.intents[1].componentDuplicateKey = c.intents[0].componentDuplicateKey; },
         "document_confirmation_batch_intent_invalid"},
        {"statement flag without a statement intent",
         [](auto& c) { c.statementOnlyRetained = true; },
         "document_confirmation_batch_statement_choice_invalid"},
    };
    const qint64 changes = totalChanges();
    int calls = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto command = base;
        c.edit(command);
        const auto result = documents().commitConfirmationBatch(command, [&] {
            ++calls;
            return QList<DocumentConfirmationDestinationRecord>();
        });
        ASSERT_FALSE(result.isSuccess());
        EXPECT_EQ(result.failure().kind(), DocumentPersistenceFailureKind::invalidInput);
        EXPECT_EQ(result.failure().code(), QString::fromLatin1(c.code));
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(totalChanges(), changes);

    // A value of exactly 2000 characters is within bounds: it reaches the candidate check.
    auto longest = base;
    longest.decisions[0].finalNormalizedValue = QString(2000, u'7');
    EXPECT_EQ(documents().commitConfirmationBatch(longest, {}).failure().code(),
              QStringLiteral("document_confirmation_batch_candidate_stale"));
}

TEST_F(ConfirmationBatchTest, AReviewOfChangedDataIsStale) {
    const QStringList values{"USD:4599"};
    const BatchReviewedJob job = reviewedDraft(values);
    const auto base = batchAcceptAll(batchContext(), ids, job, values);
    const auto code = [&](const domain::CommitDocumentConfirmationBatchCommand& command) {
        const auto result = documents().commitConfirmationBatch(
            command, [&] { return expensesFor(command.intents); });
        return result.isSuccess() ? QStringLiteral("stored") : result.failure().code();
    };
    auto oldVersion = base;
    oldVersion.jobVersion = 1;
    EXPECT_EQ(code(oldVersion), QStringLiteral("document_confirmation_batch_stale"));
    auto otherHash = base;
    otherHash.sourceHash = hashOf(QStringLiteral("other bytes"));
    EXPECT_EQ(code(otherHash), QStringLiteral("document_confirmation_batch_stale"));
    auto acceptedOther = base;
    acceptedOther.decisions[0].finalNormalizedValue = QStringLiteral("USD:4600");
    EXPECT_EQ(code(acceptedOther), QStringLiteral("document_confirmation_batch_candidate_stale"));
    auto editedSame = base;
    editedSame.decisions[0].finalDisposition = PersistedCandidateDisposition::edited;
    EXPECT_EQ(code(editedSame), QStringLiteral("document_confirmation_batch_candidate_stale"));
    EXPECT_EQ(shell("SELECT count(*) FROM expenses"), QStringLiteral("0"));

    ASSERT_EQ(code(base), QStringLiteral("stored"));
    // The candidate is confirmed now: a second review of it cannot confirm it again.
    auto again = batchAcceptAll(batchContext(), ids, job, values);
    EXPECT_EQ(code(again), QStringLiteral("document_confirmation_batch_candidate_stale"));
    again.decisions[0].expectedDisposition = PersistedCandidateDisposition::accepted;
    EXPECT_EQ(code(again), QStringLiteral("document_candidate_not_confirmable"));
}

TEST_F(ConfirmationBatchTest, AStatementOnlyBatchNeverCallsTheWriterAndStaysUnposted) {
    const QStringList values{"2024", "USD:125000"};
    const BatchReviewedJob job = reviewedDraft(values);
    const auto command = batchCommand(
        batchContext(), newId(), job,
        {batchDecision(job.candidates[0], PersistedCandidateDisposition::accepted, values[0]),
         batchDecision(job.candidates[1], PersistedCandidateDisposition::edited,
                       QStringLiteral("USD:126000"))},
        {batchIntent(ids, std::nullopt, 0, DocumentConfirmationRecordIntent::statementOnly)});
    int calls = 0;
    const auto result = documents().commitConfirmationBatch(command, [&] {
        ++calls;
        return QList<DocumentConfirmationDestinationRecord>();
    });
    ASSERT_TRUE(result.isSuccess()) << result.failure().code().toStdString();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(result.value().fields().statementOnlyRetained);
    EXPECT_FALSE(result.value().fields().intents[0].fields().recordKind.has_value());
    const auto unposted = documents().confirmedUnposted(portfolio);
    ASSERT_TRUE(unposted.isSuccess());
    ASSERT_EQ(unposted.value().size(), 2);
    EXPECT_EQ(unposted.value()[1].fields().confirmedNormalizedValue, QStringLiteral("USD:126000"));
    EXPECT_EQ(unposted.value()[0].fields().idempotencyKey,
              QStringLiteral("batch:") + command.requestId.text() +
                  ":candidate:" + job.candidates[0].text());
    EXPECT_EQ(shell("SELECT count(*) FROM document_record_links"), QStringLiteral("0"));
}

TEST_F(ConfirmationBatchTest, AProcessKilledInsideTheWriterLeavesNothingOfTheBatch) {
    const QStringList values{"USD:1200", "USD:300", "USD:45"};
    const BatchReviewedJob job = reviewedDraft(values);
    const QString before = stored(job.attachmentId);
    gateway->dispose();
    gateway.reset();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    environment.insert(
        QString::fromLatin1(kBatchKillChildVariable),
        file + u'|' + portfolio.text() + u'|' + job.attachmentId.text() + u'|' + property.text());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ConfirmationBatchKillChild.Run")});
    ASSERT_TRUE(child.waitForFinished(300000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << output.toStdString();
    ASSERT_TRUE(output.contains(QStringLiteral("written\t3"))) << output.toStdString();

    EXPECT_EQ(stored(job.attachmentId), before);
    gateway = testing::openTestWorkspace(file);
    const auto command = batchAcceptAll(batchContext(), ids, job, values);
    const auto retried =
        documents().commitConfirmationBatch(command, [&] { return expensesFor(command.intents); });
    ASSERT_TRUE(retried.isSuccess()) << retried.failure().code().toStdString();
    EXPECT_EQ(shell("SELECT count(*) FROM expenses"), QStringLiteral("3"));
}

}  // namespace
}  // namespace corvel::data
