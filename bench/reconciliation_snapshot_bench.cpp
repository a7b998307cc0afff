#include "bench_workspace.h"
#include "corvel_data/database/portfolio_database_gateway.h"
#include "corvel_data/documents/sql_document_repository.h"
#include "corvel_data/migrations/portfolio_schema_migration.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <variant>

namespace {

using namespace corvel::data;
using corvel::domain::DomainId;

constexpr int snapshotBenchAttachments = 2'000;

// One workspace whose portfolio holds 2,000 saved attachments, each with its revision and an
// owner link, every second one with a succeeded extraction job and every fourth with a review
// hold: made once for the whole run.
struct SnapshotBenchWorkspace {
    QTemporaryDir directory;
    std::unique_ptr<PortfolioDatabaseGateway> gateway;
    std::optional<DomainId> portfolio;

    SnapshotBenchWorkspace() {
        const QString path = directory.filePath(QStringLiteral("documents.sqlite3"));
        gateway = corvel::bench::openBenchWorkspace(path);
        if (!gateway) {
            return;
        }
        if (!fill()) {
            gateway.reset();
        }
    }

    bool fill() {
        sqlite::Connection& connection = gateway->database().connection();
        auto active = connection.scalar<QString>("SELECT id FROM portfolios WHERE is_active = 1");
        if (!active || !*active) {
            return false;
        }
        portfolio = DomainId::parse(**active).value();
        auto transaction = connection.beginTransaction(sqlite::TransactionKind::Immediate);
        if (!transaction) {
            return false;
        }
        corvel::domain::DomainIdGenerator ids;
        const auto at = corvel::domain::Instant::parse(u"2025-05-01T10:00:00.000Z").value();
        const corvel::domain::DocumentMutationContext context{*portfolio, ids.next(), at};
        SqlDocumentRepository& documents = gateway->documents();
        for (int i = 0; i < snapshotBenchAttachments; ++i) {
            const QString number = QString::number(i);
            corvel::domain::AttachmentRevisionInput revision{.revisionId = ids.next()};
            revision.role = QStringLiteral("receipt");
            revision.detectedType = QStringLiteral("PDF");
            revision.detectedMimeType = QStringLiteral("application/pdf");
            revision.sourceToken =
                QStringLiteral("documents/") + revision.revisionId.text() + QStringLiteral(".pdf");
            revision.sourceHash = QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'));
            revision.sourceByteCount = 4096 + i;
            revision.pageCount = 1;
            revision.acquiredAtLocal = QStringLiteral("2025-05-01T12:00:00");
            revision.idempotencyKey = QStringLiteral("upload:") + number;
            const DomainId attachmentId = ids.next();
            const auto committed = documents.commitInitialRevision(
                {.context = context,
                 .attachmentId = attachmentId,
                 .revision = revision,
                 .owner = corvel::domain::AttachmentOwnerLinkInput{
                     .ownerKind = corvel::domain::AttachmentOwnerKind::expense,
                     .ownerId = ids.next(),
                     .linkKey = QStringLiteral("expense-receipt:") + number}});
            if (!committed.isSuccess()) {
                return false;
            }
            if (i % 4 == 0 &&
                !documents
                     .setRetentionHold({.context = context,
                                        .attachmentId = attachmentId,
                                        .holderId = ids.next(),
                                        .idempotencyKey = QStringLiteral("hold:") + number,
                                        .holdId = ids.next()})
                     .isSuccess()) {
                return false;
            }
            if (i % 2 == 0 && !job(connection, ids.next(), attachmentId, revision.revisionId)) {
                return false;
            }
        }
        return transaction->commit().has_value();
    }

    bool job(sqlite::Connection& connection, const DomainId& id, const DomainId& attachmentId,
             const DomainId& revisionId) {
        return connection
                   .run(
                       "INSERT INTO document_extraction_jobs (id, portfolio_id, attachment_id, "
                       "engine_id, engine_version, profile_id, profile_version, status, "
                       "page_count, idempotency_key, created_at, updated_at) VALUES (?, ?, ?, "
                       "'lan-ocr', '1', 'DOC_RECEIPT_INVOICE', '1.5.4', 'running', 1, ?, "
                       "'2025-05-01T11:00:00.000Z', '2025-05-01T11:00:00.000Z')",
                       id.text(), portfolio->text(), attachmentId.text(),
                       QStringLiteral("job:") + id.text())
                   .has_value() &&
               connection
                   .run(
                       "INSERT INTO document_extraction_job_checkpoints (job_id, portfolio_id, "
                       "attachment_revision_id, input_policy_version, normalization_version, "
                       "version, created_at, updated_at) VALUES (?, ?, ?, '1.0.0', '1.1.0', 1, "
                       "'2025-05-01T11:00:00.000Z', '2025-05-01T11:00:00.000Z')",
                       id.text(), portfolio->text(), revisionId.text())
                   .has_value() &&
               connection
                   .run(
                       "UPDATE document_extraction_jobs SET status = 'succeeded', completed_at "
                       "= '2025-05-01T12:00:00.000Z', updated_at = '2025-05-01T12:00:00.000Z' "
                       "WHERE id = ?",
                       id.text())
                   .has_value();
    }
};

SnapshotBenchWorkspace& snapshotBenchWorkspace() {
    static SnapshotBenchWorkspace workspace;
    return workspace;
}

// The whole attachment state of the portfolio, read as the replica capture and the restore
// read it: inside one read transaction.
void BM_AttachmentReconciliationSnapshot(benchmark::State& state) {
    SnapshotBenchWorkspace& workspace = snapshotBenchWorkspace();
    if (!workspace.gateway) {
        state.SkipWithError("the document workspace could not be made");
        return;
    }
    sqlite::Connection& connection = workspace.gateway->database().connection();
    const SqlDocumentRepository& documents = workspace.gateway->documents();
    for (auto _ : state) {
        auto transaction = connection.beginTransaction(sqlite::TransactionKind::Deferred);
        const auto snapshot = documents.reconciliationSnapshot(*workspace.portfolio);
        if (!transaction || !snapshot.isSuccess() ||
            snapshot.value().attachments().size() != snapshotBenchAttachments) {
            state.SkipWithError("the snapshot was refused or short");
            return;
        }
        benchmark::DoNotOptimize(snapshot.value().attachments().data());
        (void)transaction->commit();
    }
    state.SetItemsProcessed(state.iterations() * snapshotBenchAttachments);
}
BENCHMARK(BM_AttachmentReconciliationSnapshot)->Unit(benchmark::kMillisecond);

}  // namespace
