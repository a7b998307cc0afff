#include "bench_workspace.h"
#include "corvel_data/database/portfolio_database_gateway.h"
#include "corvel_data/migrations/portfolio_schema_migration.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/portfolio_queries/sql_portfolio_query_repository.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <variant>

namespace {

using namespace corvel::data;
using corvel::domain::BoundedQueryRequest;
using corvel::domain::RepositoryQueryCursor;

constexpr int auditBenchEvents = 100'000;

// One workspace holding 100,000 audit events of its portfolio, each a second after the other,
// and the cursor that starts each page, made once for the whole run.
struct AuditBenchWorkspace {
    QTemporaryDir directory;
    std::unique_ptr<PortfolioDatabaseGateway> gateway;
    std::optional<corvel::domain::DomainId> portfolio;
    // Page number (from 1) to the cursor that asks for it.
    std::map<int, std::optional<RepositoryQueryCursor>> cursors;

    AuditBenchWorkspace() {
        const QString path = directory.filePath(QStringLiteral("audit.sqlite3"));
        gateway = corvel::bench::openBenchWorkspace(path);
        if (!gateway) {
            return;
        }
        sqlite::Connection& connection = gateway->database().connection();
        portfolio = corvel::domain::DomainId::parse(
                        connection.scalar<QString>("SELECT id FROM portfolios WHERE is_active = 1")
                            .value()
                            .value())
                        .value();
        auto transaction = connection.beginTransaction(sqlite::TransactionKind::Immediate);
        corvel::domain::DomainIdGenerator ids;
        const std::int64_t start = 1'735'689'600'000'000;  // 2025-01-01T00:00:00Z
        for (int i = 0; i < auditBenchEvents; ++i) {
            const QString entity = ids.next().text();
            if (!connection
                     .run("INSERT INTO audit_events VALUES (?, ?, ?, 'user', 'settingsUpdated', "
                          "'portfolio', ?, ?, '{\"operation\":\"save\",\"record_count\":\"1\"}')",
                          ids.next().text(), portfolio->text(),
                          canonicalInstant(corvel::domain::Instant::fromMicrosecondsSinceEpoch(
                              start + std::int64_t{i} * 1'000'000)),
                          entity, entity)
                     .has_value()) {
                gateway.reset();
                return;
            }
        }
        if (!transaction || !transaction->commit()) {
            gateway.reset();
            return;
        }
        // Walk every page once to learn where each begins.
        std::optional<RepositoryQueryCursor> cursor;
        for (int page = 1;; ++page) {
            cursors[page] = cursor;
            const auto result =
                gateway->queries().auditHistory(*portfolio, BoundedQueryRequest(cursor));
            if (!result.isSuccess() || !result.value().nextCursor()) {
                break;
            }
            cursor = result.value().nextCursor();
        }
    }
};

AuditBenchWorkspace& auditBenchWorkspace() {
    static AuditBenchWorkspace workspace;
    return workspace;
}

// One page of the audit history: the keyset cursor starts page 500 right after page 499, so it
// costs about as much as page 1 (no offset skips the earlier rows).
void BM_AuditHistoryPage(benchmark::State& state) {
    AuditBenchWorkspace& workspace = auditBenchWorkspace();
    const int page = static_cast<int>(state.range(0));
    if (!workspace.gateway || !workspace.cursors.contains(page)) {
        state.SkipWithError("the audit workspace could not be made");
        return;
    }
    const SqlPortfolioQueryRepository& queries = workspace.gateway->queries();
    const BoundedQueryRequest request(workspace.cursors[page]);
    for (auto _ : state) {
        const auto result = queries.auditHistory(*workspace.portfolio, request);
        if (!result.isSuccess() || result.value().items().size() != 200) {
            state.SkipWithError("a page was refused or short");
            return;
        }
        benchmark::DoNotOptimize(result.value().items().data());
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_AuditHistoryPage)->Arg(1)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace
