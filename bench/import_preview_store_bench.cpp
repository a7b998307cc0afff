#include "bench_workspace.h"
#include "corvel_data/database/portfolio_database_gateway.h"
#include "corvel_data/imports/sql_import_repository.h"
#include "corvel_data/repositories/sql_property_scope_repository.h"
#include "corvel_domain/core/domain_id_generator.h"
#include "corvel_domain/imports/import_commands.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace {

using corvel::domain::CreateImportPreviewCommand;
using corvel::domain::DomainId;
using corvel::domain::SanitizedImportRowPlan;

constexpr int importPreviewBenchRows = 100000;
constexpr int importPreviewBenchListings = 40;

corvel::domain::Instant importPreviewBenchInstant() {
    return corvel::domain::Instant::parse(u"2025-05-01T08:00:00.000Z").value();
}

QString importPreviewBenchHex(int serial, char fill) {
    return QLatin1Char(fill) + QStringLiteral("%1").arg(serial, 63, 16, QLatin1Char('0'));
}

// A workspace with one listing that the source listing keys of the preview map to.
struct ImportPreviewBenchWorkspace {
    QTemporaryDir directory;
    std::unique_ptr<corvel::data::PortfolioDatabaseGateway> gateway;
    corvel::domain::DomainIdGenerator ids;
    std::optional<DomainId> portfolio;

    ImportPreviewBenchWorkspace() {
        gateway = corvel::bench::openBenchWorkspace(
            directory.filePath(QStringLiteral("imports.sqlite3")));
        if (!gateway) {
            return;
        }
        portfolio =
            DomainId::tryParse(gateway->database()
                                   .connection()
                                   .scalar<QString>("SELECT id FROM portfolios WHERE is_active = 1")
                                   .value()
                                   .value_or(QString()));
        const auto listing = gateway->scopes().createProperty({
            .portfolioId = *portfolio,
            .displayName = QStringLiteral("Lake cabin"),
            .currencyCode = QStringLiteral("USD"),
            .timeZoneId = QStringLiteral("America/Chicago"),
            .correlationId = ids.next(),
            .time = importPreviewBenchInstant(),
        });
        if (!listing.isSuccess()) {
            gateway.reset();
            return;
        }
        for (int key = 0; key < importPreviewBenchListings; ++key) {
            corvel::domain::SaveImportListingMappingCommand mapping{
                .context = {*portfolio, importPreviewBenchInstant()}};
            mapping.sourceProfileId = QStringLiteral("airbnb_earnings_us_en");
            mapping.sourceListingKey = QStringLiteral("listing-%1").arg(key);
            mapping.propertyId = listing.value().id;
            if (!gateway->imports().saveMapping(mapping).isSuccess()) {
                gateway.reset();
                return;
            }
        }
    }

    // A preview of its own file and key, 100,000 rows over the mapped listing keys.
    CreateImportPreviewCommand preview(int file) const {
        CreateImportPreviewCommand command{.context = {*portfolio, importPreviewBenchInstant()}};
        command.sourceProfileId = QStringLiteral("airbnb_earnings_us_en");
        command.sourceProfileVersion = QStringLiteral("1");
        command.profileSupported = true;
        command.fileHash = importPreviewBenchHex(file, 'c');
        command.idempotencyKey = QStringLiteral("preview-%1").arg(file);
        command.rows.reserve(importPreviewBenchRows);
        for (int index = 0; index < importPreviewBenchRows; ++index) {
            SanitizedImportRowPlan row;
            row.rowIndex = index;
            row.rowFingerprint = importPreviewBenchHex(index, 'f');
            row.sanitizedRowIdentity = QStringLiteral("r:%1|ref:%2").arg(index).arg(file);
            row.sourceListingKey =
                QStringLiteral("listing-%1").arg(index % importPreviewBenchListings);
            row.localStartDate = QStringLiteral("2025-06-01");
            row.localEndExclusiveDate = QStringLiteral("2025-06-04");
            row.currencyCode = QStringLiteral("USD");
            row.grossAmountMinor = 30000 + index;
            row.platformFeeMinor = 900;
            command.rows.append(row);
        }
        return command;
    }
};

// One reviewed preview of 100,000 rows stored as one batch in one transaction, each row checked
// against the listing mappings and the committed rows, then read back.
void BM_ImportPreviewStore100k(benchmark::State& state) {
    ImportPreviewBenchWorkspace workspace;
    if (!workspace.gateway) {
        state.SkipWithError("the workspace did not open");
        return;
    }
    int file = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const CreateImportPreviewCommand command = workspace.preview(++file);
        state.ResumeTiming();
        const auto stored = workspace.gateway->imports().createPreview(command);
        if (!stored.isSuccess()) {
            state.SkipWithError(
                ("the preview was refused: " + stored.failure().code().toStdString()).c_str());
            return;
        }
        if (stored.value().rows.size() != importPreviewBenchRows) {
            state.SkipWithError("the preview was not stored whole");
            return;
        }
        benchmark::DoNotOptimize(stored.value().rows.size());
    }
    state.SetItemsProcessed(state.iterations() * importPreviewBenchRows);
}
BENCHMARK(BM_ImportPreviewStore100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
