#include "bench_workspace.h"
#include "corvel_base/crypto/sha256.h"
#include "corvel_data/database/portfolio_database_gateway.h"
#include "corvel_data/documents/sql_document_repository.h"
#include "corvel_data/expenses/sql_expense_repository.h"
#include "corvel_data/migrations/portfolio_schema_migration.h"
#include "corvel_data/repositories/sql_property_scope_repository.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_domain/core/domain_id_generator.h"
#include "corvel_domain/expenses/expense_commands.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

namespace {

using namespace corvel::data;
using corvel::domain::DocumentConfirmationBatchDecisionInput;
using corvel::domain::DocumentConfirmationBatchIntentInput;
using corvel::domain::DocumentConfirmationDestinationRecord;
using corvel::domain::DomainId;
using corvel::domain::PersistedCandidateDisposition;

constexpr int confirmationBenchDecisions = 200;
constexpr int confirmationBenchIntents = 100;
const QString confirmationBenchAt = QStringLiteral("2025-05-02T10:00:00.000Z");

corvel::domain::Instant confirmationBenchInstant() {
    return corvel::domain::Instant::parse(confirmationBenchAt).value();
}

void confirmationBenchNeed(const std::expected<void, sqlite::SqliteError>& done) {
    if (!done) {
        throw std::runtime_error(done.error().toString().toStdString());
    }
}

// A workspace with one listing in US dollars; each review gets a new document of its own.
struct ConfirmationBenchWorkspace {
    QTemporaryDir directory;
    std::unique_ptr<PortfolioDatabaseGateway> gateway;
    corvel::domain::DomainIdGenerator ids;
    std::optional<DomainId> portfolio;
    std::optional<DomainId> property;
    std::optional<DomainId> category;
    int documents = 0;

    ConfirmationBenchWorkspace() {
        const QString path = directory.filePath(QStringLiteral("confirmations.sqlite3"));
        gateway = corvel::bench::openBenchWorkspace(path);
        if (!gateway) {
            return;
        }
        sqlite::Connection& connection = gateway->database().connection();
        portfolio = DomainId::tryParse(
            connection.scalar<QString>("SELECT id FROM portfolios WHERE is_active = 1")
                .value()
                .value_or(QString()));
        category = DomainId::tryParse(
            connection
                .scalar<QString>(
                    "SELECT id FROM expense_categories WHERE built_in_key = 'cleaning'")
                .value()
                .value_or(QString()));
        const auto listing = gateway->scopes().createProperty({
            .portfolioId = *portfolio,
            .displayName = QStringLiteral("Lake cabin"),
            .currencyCode = QStringLiteral("USD"),
            .timeZoneId = QStringLiteral("America/Chicago"),
            .correlationId = ids.next(),
            .time = confirmationBenchInstant(),
        });
        if (!listing.isSuccess() || !portfolio || !category) {
            gateway.reset();
            return;
        }
        property = listing.value().id;
    }

    corvel::domain::DocumentMutationContext context() {
        return {*portfolio, ids.next(), confirmationBenchInstant()};
    }

    // A new saved document whose succeeded job read 200 values, and the review of all of them:
    // the first 100 accepted, each with an expense intent, the rest rejected.
    corvel::domain::CommitDocumentConfirmationBatchCommand review() {
        ++documents;
        corvel::domain::AttachmentRevisionInput revision{.revisionId = ids.next()};
        revision.role = QStringLiteral("receipt");
        revision.detectedType = QStringLiteral("PDF");
        revision.detectedMimeType = QStringLiteral("application/pdf");
        revision.sourceToken = QStringLiteral("documents/") + revision.revisionId.text() + ".pdf";
        // Every document differs, or its links would be refused as a duplicate post.
        revision.sourceHash =
            corvel::base::Sha256::hexDigest(QByteArray::number(documents) + "confirmation-bench");
        revision.sourceByteCount = 4096;
        revision.pageCount = 1;
        revision.acquiredAtLocal = QStringLiteral("2025-05-01T12:00:00");
        revision.idempotencyKey = QStringLiteral("upload:") + revision.revisionId.text();
        const DomainId attachmentId = ids.next();
        const auto saved = gateway->documents().commitInitialRevision({.context = context(),
                                                                       .attachmentId = attachmentId,
                                                                       .revision = revision,
                                                                       .owner = std::nullopt,
                                                                       .draft = false});
        if (!saved.isSuccess()) {
            throw std::runtime_error("the document could not be saved");
        }
        sqlite::Connection& connection = gateway->database().connection();
        auto transaction = connection.beginTransaction(sqlite::TransactionKind::Immediate);
        if (!transaction) {
            throw std::runtime_error("no transaction");
        }
        const DomainId jobId = ids.next();
        confirmationBenchNeed(connection.run(
            "INSERT INTO document_extraction_jobs (id, portfolio_id, attachment_id, engine_id, "
            "engine_version, profile_id, profile_version, status, page_count, idempotency_key, "
            "created_at, updated_at) VALUES (?, ?, ?, 'lan-ocr', '1', 'receipt', '1', "
            "'running', 1, ?, ?, ?)",
            jobId.text(), portfolio->text(), attachmentId.text(), "job:" + jobId.text(),
            confirmationBenchAt, confirmationBenchAt));
        confirmationBenchNeed(connection.run(
            "INSERT INTO document_extraction_job_checkpoints (job_id, portfolio_id, "
            "attachment_revision_id, input_policy_version, normalization_version, version, "
            "created_at, updated_at) VALUES (?, ?, ?, '1.0.0', '1.1.0', 2, ?, ?)",
            jobId.text(), portfolio->text(), revision.revisionId.text(), confirmationBenchAt,
            confirmationBenchAt));
        QList<DocumentConfirmationBatchDecisionInput> decisions;
        QList<DocumentConfirmationBatchIntentInput> intents;
        for (int i = 0; i < confirmationBenchDecisions; ++i) {
            const DomainId candidate = ids.next();
            const QString value = QStringLiteral("USD:%1").arg(1000 + i);
            confirmationBenchNeed(connection.run(
                "INSERT INTO document_candidate_fields (id, job_id, field_kind, "
                "normalized_value, quality_state, issue_state, review_state, created_at, "
                "updated_at) VALUES (?, ?, 'line_amount', ?, 'clear', 'none', 'draft', ?, ?)",
                candidate.text(), jobId.text(), value, confirmationBenchAt, confirmationBenchAt));
            if (i < confirmationBenchIntents) {
                decisions.append({candidate, PersistedCandidateDisposition::unresolved,
                                  PersistedCandidateDisposition::accepted, value});
                intents.append({ids.next(), candidate,
                                corvel::domain::DocumentConfirmationRecordIntent::expense,
                                QStringLiteral("line"), std::nullopt,
                                QStringLiteral("line-%1").arg(i)});
            } else {
                decisions.append({candidate, PersistedCandidateDisposition::unresolved,
                                  PersistedCandidateDisposition::rejected, std::nullopt});
            }
        }
        confirmationBenchNeed(connection.run(
            "UPDATE document_extraction_jobs SET status = 'succeeded', completed_at = ? WHERE "
            "id = ?",
            confirmationBenchAt, jobId.text()));
        confirmationBenchNeed(transaction->commit());
        const DomainId requestId = ids.next();
        return {.context = context(),
                .requestId = requestId,
                .jobId = jobId,
                .jobVersion = 2,
                .attachmentRevisionId = revision.revisionId,
                .sourceHash = revision.sourceHash,
                .profileId = QStringLiteral("receipt"),
                .profileVersion = QStringLiteral("1"),
                .targetKind = QStringLiteral("property"),
                .targetSnapshotJson = QStringLiteral("{\"property\":\"lake\"}"),
                .targetFingerprint = QStringLiteral("target"),
                .reviewFingerprint = QStringLiteral("review"),
                .decisions = decisions,
                .intents = intents,
                .statementOnlyRetained = false,
                .explicitUserConfirmation = true,
                .idempotencyKey = QStringLiteral("document-confirmation:") + requestId.text()};
    }

    // One expense per intent, through the gateway's expense repository.
    QList<DocumentConfirmationDestinationRecord> expenses(
        const QList<DocumentConfirmationBatchIntentInput>& intents) {
        QList<DocumentConfirmationDestinationRecord> records;
        for (const auto& intent : intents) {
            const auto created = gateway->expenses().createExpense({
                .context = {*portfolio, ids.next(), confirmationBenchInstant()},
                .categoryId = *category,
                .utilityServiceIds = {},
                .utilityBillNumber = std::nullopt,
                .receiptSelectionJson = std::nullopt,
                .expenseDate = corvel::domain::LocalDate::parse(u"2025-05-01").value(),
                .paidInFullDate = std::nullopt,
                .servicePeriod = std::nullopt,
                .originalAmountMinor = 1000,
                .originalCurrencyCode = QStringLiteral("USD"),
                .sourceKind = corvel::domain::ExpenseSourceKind::manual,
                .sourceKey = std::nullopt,
                .sourceFingerprint = std::nullopt,
                .importLinkKey = std::nullopt,
                .vendorLabel = std::nullopt,
                .notes = std::nullopt,
                .receiptExpectation = corvel::domain::ReceiptExpectation::optional,
                .reviewState = corvel::domain::ExpenseReviewState::pending,
                .treatmentKind = corvel::domain::ExpenseTreatmentKind::unreviewed,
                .target = corvel::domain::ExpenseTargetSnapshot::property(*property),
                .allocationState = corvel::domain::ExpenseAllocationState::notRequired,
            });
            if (!created.isSuccess()) {
                throw std::runtime_error("an expense was refused");
            }
            records.append(
                {intent.intentId, corvel::domain::DocumentRecordKind::expense, created.value().id});
        }
        return records;
    }
};

// One full-size review committed: 200 decisions (100 confirmed, 100 rejected), 100 intents and
// the 100 expenses they ask for, all in one transaction on a WAL file with full synchronous
// writes. With argument 1 the writer creates the expenses through the expense repository inside
// the batch (the whole save); with 0 they are made before, untimed, and the writer only returns
// them (the batch's own share). Making the document and its job is never timed.
void BM_ConfirmationBatchCommit(benchmark::State& state) {
    static ConfirmationBenchWorkspace workspace;
    if (!workspace.gateway) {
        state.SkipWithError("the confirmation workspace could not be made");
        return;
    }
    const bool writerCreates = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<corvel::domain::CommitDocumentConfirmationBatchCommand> command;
        QList<DocumentConfirmationDestinationRecord> made;
        try {
            command = workspace.review();
            if (!writerCreates) {
                made = workspace.expenses(command->intents);
            }
        } catch (const std::exception&) {
            state.SkipWithError("the review could not be made");
            return;
        }
        state.ResumeTiming();
        const auto result = workspace.gateway->documents().commitConfirmationBatch(
            *command, [&] { return writerCreates ? workspace.expenses(command->intents) : made; });
        if (!result.isSuccess() ||
            result.value().fields().intents.size() != confirmationBenchIntents) {
            state.SkipWithError("the batch was refused");
            return;
        }
        benchmark::DoNotOptimize(result.value().fields().decisions.data());
    }
    state.SetItemsProcessed(state.iterations() * confirmationBenchDecisions);
}
BENCHMARK(BM_ConfirmationBatchCommit)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
