// Handing signed operations to peers from journals of a thousand and a hundred thousand applied
// operations: one `pending` call (64 deliveries) and one operation page (256 operations) must cost
// the same however long the journal behind them is.

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/migrations/portfolio_schema_migration.h"
#include "corvel_data/owner/desktop_sqlite_settings.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sync_store/journal_rows.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_data/tests/sync_store/sync_test_trust.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <benchmark/benchmark.h>

#include <QHash>
#include <QTemporaryDir>

#include <limits>
#include <memory>
#include <stdexcept>

namespace {

using namespace corvel;
using namespace corvel::data;
using namespace Qt::Literals::StringLiterals;
namespace fixture = corvel::data::testing;

// Operations every peer still waits for, whatever the journal's length.
constexpr int kDeliveryBenchBacklog = 256;

struct DeliveryBenchJournal {
    QTemporaryDir directory;
    std::unique_ptr<PortfolioDatabase> database;
    std::unique_ptr<SyncStore> store;
};

struct DeliveryBenchGroup {
    std::shared_ptr<fixture::TestTrustAuthority> trust =
        std::make_shared<fixture::TestTrustAuthority>();
    QTemporaryDir blobs;
    std::shared_ptr<fixture::TestBlobFiles> files =
        std::make_shared<fixture::TestBlobFiles>(blobs.path());
    std::shared_ptr<fixture::TestOriginClock> clock =
        std::make_shared<fixture::TestOriginClock>(trust, 0);
    sync::CanonicalMap proof = trust->clockProof(1, 0, 1000, u"anchored"_s);

    SyncIdentity identity() const {
        const fixture::TrustMember desktop = trust->member(0);
        return SyncIdentity::create(desktop.key.device(), trust->environment(), desktop.origin)
            .value();
    }

    QString peer() const { return trust->member(2).key.device(); }
    QString origin() const { return trust->member(1).origin; }

    // A journal of `rows` applied operations of member 1, each peer having applied all but the
    // last 256 (or none, when `backlogAll`).
    DeliveryBenchJournal& journal(int rows, bool backlogAll) {
        const int key = backlogAll ? -rows : rows;
        auto found = journals_.find(key);
        if (found != journals_.end()) {
            return **found;
        }
        auto made = std::make_unique<DeliveryBenchJournal>();
        auto connection = sqlite::Connection::open(made->directory.filePath(u"journal.sqlite3"_s),
                                                   sqlite::OpenOptions{});
        if (!connection || !configureDesktopSqlite(*connection)) {
            throw std::runtime_error("cannot open the bench workspace");
        }
        made->database = std::make_unique<PortfolioDatabase>(
            std::move(*connection), std::make_shared<PortfolioSchemaMigration>());
        if (!made->database->ensureOpen()) {
            throw std::runtime_error("cannot create the bench workspace schema");
        }
        made->store = SyncStore::attach({}, trust, files, clock, *made->database, identity());
        SyncStore& store = *made->store;
        const int covered = backlogAll ? 0 : rows - kDeliveryBenchBacklog;
        store.transaction({}, [&](const OwnerCallContext&) {
            store.sql("INSERT INTO bw_sync_clock_proofs VALUES (?,?)",
                      {fixture::anchorOf(proof), SyncStore::bytes(proof)});
            auto recipe = trust->recipe(1);
            QString prev;
            for (int seq = 1; seq <= rows; ++seq) {
                recipe.seq = static_cast<std::uint64_t>(seq);
                if (seq > 1) {
                    recipe.prev = prev;
                    recipe.context = sync::testing::points({{recipe.origin, recipe.seq - 1}});
                }
                recipe.clock = fixture::clockUnder(proof, 1000 + recipe.seq);
                recipe.changes = {
                    sync::testing::change(u"bookings"_s, u"b-"_s + QString::number(seq))};
                const sync::CanonicalMap body = recipe.body();
                const auto operation = sync::ProtocolOperation::create(body).value();
                journal::insert(made->database->connection(), operation, false,
                                trust->sign(1, body));
                prev = operation.id();
            }
            store.sql("UPDATE bw_sync_operations SET state='applied'");
            store.sql("INSERT INTO bw_sync_origins VALUES (?,?,?,?)",
                      {origin(), QString::number(rows), QString::number(rows), prev});
            if (covered > 0) {
                for (const QString& device : trust->activePeers()) {
                    store.sql(
                        "INSERT INTO bw_sync_peer_prefixes VALUES (?,?,?,?)",
                        {device, origin(), QString::number(covered), QString::number(covered)});
                }
            }
        });
        store.refreshPeers({});
        return *journals_.insert(key, std::move(made)).value();
    }

private:
    QHash<int, std::shared_ptr<DeliveryBenchJournal>> journals_;
};

DeliveryBenchGroup& deliveryBenchGroup() {
    static DeliveryBenchGroup group;
    return group;
}

void BM_PendingDeliveries(benchmark::State& state) {
    DeliveryBenchGroup& group = deliveryBenchGroup();
    const int rows = static_cast<int>(state.range(0));
    const bool backlogAll = state.range(1) != 0;
    SyncStore& store = *group.journal(rows, backlogAll).store;
    const QString peer = group.peer();
    for (auto _ : state) {
        const auto due = store.pending({}, peer, std::numeric_limits<qint64>::max());
        if (due.size() != 64) {
            state.SkipWithError("pending did not hand out 64 deliveries");
            break;
        }
        benchmark::DoNotOptimize(due);
    }
    state.counters["journal_rows"] = rows;
    state.counters["waiting"] = backlogAll ? rows : kDeliveryBenchBacklog;
}

void BM_ReadOperationPage(benchmark::State& state) {
    DeliveryBenchGroup& group = deliveryBenchGroup();
    const int rows = static_cast<int>(state.range(0));
    // 0: the journal's first page; 1: its last full page.
    const bool tail = state.range(1) != 0;
    SyncStore& store = *group.journal(rows, false).store;
    const std::uint64_t after = tail ? std::uint64_t(rows - 256) : 0;
    for (auto _ : state) {
        const auto page = store.readOperationPage({}, group.origin(), after, after + 100'000);
        if (page.operations.size() != 256) {
            state.SkipWithError("the page does not hold 256 operations");
            break;
        }
        benchmark::DoNotOptimize(page);
    }
    state.counters["journal_rows"] = rows;
}

// The peer refresh every pending call begins with, alone: with nothing changed since the last
// one it must not visit the journal.
void BM_RefreshPeers(benchmark::State& state) {
    DeliveryBenchGroup& group = deliveryBenchGroup();
    const int rows = static_cast<int>(state.range(0));
    SyncStore& store = *group.journal(rows, false).store;
    for (auto _ : state) {
        store.refreshPeers({});
    }
    state.counters["journal_rows"] = rows;
}

BENCHMARK(BM_RefreshPeers)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PendingDeliveries)
    ->Args({1'000, 0})
    ->Args({100'000, 0})
    ->Args({1'000, 1})
    ->Args({100'000, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ReadOperationPage)
    ->Args({1'000, 0})
    ->Args({100'000, 0})
    ->Args({1'000, 1})
    ->Args({100'000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
