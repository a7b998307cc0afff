#include "bench_workspace.h"
#include "corvel_data/replica/shared_imports_v1.h"
#include "corvel_data/sync_store/sql_rows.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace {

using corvel::data::ImportNativeRows;
using corvel::data::SharedImportsV1;
using corvel::domain::DomainId;

constexpr int importBenchRowsPerBatch = 1000;

// A workspace whose portfolio holds `rows` pending import rows, a thousand to a batch.
struct ImportBenchWorkspace {
    QTemporaryDir directory;
    std::unique_ptr<corvel::data::PortfolioDatabaseGateway> gateway;
    std::optional<DomainId> portfolio;

    bool fill(int rows) {
        if (!directory.isValid()) {
            return false;
        }
        gateway = corvel::bench::openBenchWorkspace(directory.filePath(QStringLiteral("b.db")));
        if (!gateway) {
            return false;
        }
        auto& connection = gateway->database().connection();
        portfolio = DomainId::tryParse(
            connection.scalar<QString>("SELECT id FROM portfolios WHERE is_active = 1")
                .value()
                .value_or(QString()));
        if (!portfolio) {
            return false;
        }
        const QString at = QStringLiteral("2025-06-01T10:00:00.000Z");
        corvel::data::runStatement(connection, "BEGIN IMMEDIATE");
        QString batch;
        for (int index = 0; index < rows; ++index) {
            if (index % importBenchRowsPerBatch == 0) {
                batch = gateway->idGenerator().next().text();
                corvel::data::runStatement(
                    connection,
                    "INSERT INTO import_batches (id,portfolio_id,source_profile_id,"
                    "source_profile_version,file_hash,file_duplicate_decision,preview_status,"
                    "commit_status,rollback_status,idempotency_key,created_at,updated_at) VALUES "
                    "(?,?,'airbnb_earnings_us_en','2024-1',?,'none','ready','pending',"
                    "'notRequested',?,?,?)",
                    {batch, portfolio->text(), QString(64, u'a'),
                     QStringLiteral("preview-") + batch, at, at});
            }
            const QString fingerprint = QStringLiteral("%1").arg(index, 64, 16, QLatin1Char('0'));
            corvel::data::runStatement(
                connection,
                "INSERT INTO import_rows (id,batch_id,row_index,row_fingerprint,"
                "sanitized_row_identity,source_listing_key,duplicate_decision,status,"
                "local_start_date,local_end_exclusive_date,currency_code,gross_amount_minor,"
                "platform_fee_minor,created_at,updated_at) VALUES (?,?,?,?,?,'L-1','none','ready',"
                "'2025-06-01','2025-06-04','USD',?,?,?,?)",
                {gateway->idGenerator().next().text(), batch,
                 qint64{index % importBenchRowsPerBatch}, fingerprint,
                 QStringLiteral("kind:e|ref:") + fingerprint, qint64{30000 + index}, qint64{-4500},
                 at, at});
        }
        corvel::data::runStatement(connection, "COMMIT");
        // Reads then come from the database file, as in a workspace that was opened again.
        corvel::data::selectRows(connection, "PRAGMA wal_checkpoint(TRUNCATE)");
        return true;
    }
};

// The whole capture: the four queries, the decoding of every row and the family's rules. The
// "per_value" counter is the time per captured value, which stays nearly flat from 10,000 to
// 100,000 rows (linear work plus the sort) once the allocator is warm: the first run of the larger
// size pays for fresh pages, so the capture runs for at least ten seconds.
void BM_ImportCapture(benchmark::State& state) {
    ImportBenchWorkspace workspace;
    if (!workspace.fill(static_cast<int>(state.range(0)))) {
        state.SkipWithError("the import workspace was not set up");
        return;
    }
    auto& connection = workspace.gateway->database().connection();
    qsizetype values = 0;
    for (auto _ : state) {
        const auto family = SharedImportsV1::capture(connection, *workspace.portfolio);
        if (!family) {
            state.SkipWithError("the capture failed");
            return;
        }
        values = family->values().size();
        benchmark::DoNotOptimize(values);
    }
    state.SetItemsProcessed(state.iterations() * values);
    state.counters["per_value"] = benchmark::Counter(
        static_cast<double>(values),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ImportCapture)->Arg(10000)->Arg(100000)->MinTime(10)->Unit(benchmark::kMillisecond);

// Only the four queries, without decoding.
void BM_ImportCaptureRows(benchmark::State& state) {
    ImportBenchWorkspace workspace;
    if (!workspace.fill(static_cast<int>(state.range(0)))) {
        state.SkipWithError("the import workspace was not set up");
        return;
    }
    auto& connection = workspace.gateway->database().connection();
    qsizetype values = 0;
    for (auto _ : state) {
        const ImportNativeRows rows =
            SharedImportsV1::captureRows(connection, *workspace.portfolio);
        values = rows.batches.size() + rows.rows.size();
        benchmark::DoNotOptimize(values);
    }
    state.SetItemsProcessed(state.iterations() * values);
    state.counters["per_value"] = benchmark::Counter(
        static_cast<double>(values),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ImportCaptureRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Only the decoding and the family's rules, on rows already read.
void BM_ImportDecodeRows(benchmark::State& state) {
    ImportBenchWorkspace workspace;
    if (!workspace.fill(static_cast<int>(state.range(0)))) {
        state.SkipWithError("the import workspace was not set up");
        return;
    }
    const ImportNativeRows rows = SharedImportsV1::captureRows(
        workspace.gateway->database().connection(), *workspace.portfolio);
    const auto values = rows.batches.size() + rows.rows.size();
    for (auto _ : state) {
        const auto family = SharedImportsV1::decodeRows(*workspace.portfolio, rows);
        if (!family) {
            state.SkipWithError("the rows were refused");
            return;
        }
        benchmark::DoNotOptimize(family->values().size());
    }
    state.SetItemsProcessed(state.iterations() * values);
    state.counters["per_value"] = benchmark::Counter(
        static_cast<double>(values),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ImportDecodeRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
