// One desktop save journalled by the sync store in a workspace whose journal already holds many
// operations of this desktop: the median and 95th percentile of one commitLocal (the workflow's
// row, the planned operation, its resolution records, the command row and one synchronous
// commit).

#include "sync_bench_workspace.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sync_store/journal_rows.h"
#include "corvel_data/sync_store/mutation_commit.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/sync_store/sync_test_trust.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/ops/unit_key.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace corvel;
using namespace corvel::data;
using namespace Qt::Literals::StringLiterals;
namespace fixture = corvel::data::testing;

constexpr std::uint64_t kCommitBenchBaseMs = 1'000'000;

struct CommitBenchGroup {
    std::shared_ptr<fixture::TestTrustAuthority> trust =
        std::make_shared<fixture::TestTrustAuthority>();
    QTemporaryDir directory;
    std::shared_ptr<fixture::TestBlobFiles> files =
        std::make_shared<fixture::TestBlobFiles>(directory.filePath(u"blobs"_s));
    // The anchor the desktop's clock rests on, as its origin clock issues it.
    sync::CanonicalMap proof = trust->clockProof(0, 0, kCommitBenchBaseMs, u"anchored"_s);

    SyncIdentity identity() const {
        const fixture::TrustMember desktop = trust->member(0);
        return SyncIdentity::create(desktop.key.device(), trust->environment(), desktop.origin)
            .value();
    }

    std::shared_ptr<fixture::TestOriginClock> clock() const {
        auto made = std::make_shared<fixture::TestOriginClock>(trust, 0, kCommitBenchBaseMs);
        made->calibrate(proof);
        return made;
    }

    // A workspace whose journal holds `rows` signed operations of this desktop, as its earlier
    // saves left them (commands, resolution rows, pointers, the last clock, peers' deliveries);
    // made once per size and copied for every run.
    QString journalHolding(int rows) {
        return syncBenchTemplate(templates_, directory, rows, [&](PortfolioDatabase& database) {
            auto store = SyncStore::attach({}, trust, files, clock(), database, identity());
            const QString origin = trust->member(0).origin;
            store->transaction({}, [&](const OwnerCallContext&) {
                store->sql("INSERT INTO bw_sync_clock_proofs VALUES (?,?)",
                           {fixture::anchorOf(proof), SyncStore::bytes(proof)});
                auto recipe = trust->recipe(0);
                QString prev;
                sync::CanonicalMap lastClock;
                for (int seq = 1; seq <= rows; ++seq) {
                    recipe.seq = static_cast<std::uint64_t>(seq);
                    if (seq > 1) {
                        recipe.prev = prev;
                        recipe.context = sync::testing::points({{origin, recipe.seq - 1}});
                    }
                    recipe.clock = fixture::clockUnder(proof, kCommitBenchBaseMs + recipe.seq);
                    lastClock = recipe.clock;
                    const sync::CanonicalMap change =
                        sync::testing::change(u"portfolio"_s, u"earlier-"_s + QString::number(seq));
                    recipe.changes = {change};
                    const sync::CanonicalMap body = recipe.body();
                    const auto operation = sync::ProtocolOperation::create(body).value();
                    prev = operation.id();
                    journal::insert(database.connection(), operation, true, trust->sign(0, body));
                    const QString unit = sync::changeUnitKey(change).value();
                    const QByteArray changeBytes = SyncStore::bytes(change);
                    store->sql("INSERT INTO bw_sync_revisions VALUES (?,?,?)",
                               {unit, prev, changeBytes});
                    store->sql(
                        "INSERT INTO bw_sync_units VALUES (?,?,?,?)",
                        {unit, prev, changeBytes, SyncStore::bytes(sync::CanonicalList{prev})});
                    store->sql("INSERT INTO bw_sync_commands VALUES (?,?,?)",
                               {base::Sha256::hexDigest("earlier " + QByteArray::number(seq)),
                                sync::testing::hex('c'), prev});
                }
                store->sql("UPDATE bw_sync_operations SET state='applied'");
                store->sql("INSERT INTO bw_sync_origins VALUES (?,?,?,?)",
                           {origin, QString::number(rows), QString::number(rows), prev});
                const sync::CanonicalMap continuity{
                    {u"process"_s, sync::testing::hex('7')},
                    {u"elapsed"_s, QString::number(rows)},
                    {u"wall"_s, QString::number(kCommitBenchBaseMs + std::uint64_t(rows))},
                    {u"proof"_s, fixture::anchorOf(proof)},
                };
                store->sql("UPDATE bw_sync_scope SET clock=?,continuity=? WHERE singleton=1",
                           {SyncStore::bytes(lastClock), SyncStore::bytes(continuity)});
                store->refreshPeersInside();
            });
            store->detach({});
            store.reset();
        });
    }

private:
    QHash<int, QString> templates_;
};

CommitBenchGroup& commitBenchGroup() {
    static CommitBenchGroup group;
    return group;
}

// The workflow of one save: one portfolio row and its change.
SyncStore::Mutate commitBenchSave(int number) {
    return [number](const OwnerCallContext&, SyncTransaction& transaction) {
        const QString id = u"01920000-0000-7000-8000-%1"_s.arg(number, 12, 10, QLatin1Char('0'));
        transaction.execute(
            u"INSERT INTO portfolios (id, display_name, is_active, created_at, "
            "updated_at, archived_at) VALUES (?, 'Bench', 0, "
            "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', NULL)"_s,
            {id});
        return MutationCommit{
            {sync::testing::change(u"portfolio"_s, id)},
            ProjectionCommit{u"canonical_replica_v1"_s, sync::testing::hex('d'), std::nullopt}};
    };
}

double commitBenchPercentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1));
    return samples.at(index);
}

void BM_CommitLocal(benchmark::State& state) {
    CommitBenchGroup& group = commitBenchGroup();
    const int rows = static_cast<int>(state.range(0));
    const QString journal = group.journalHolding(rows);
    const QString file = group.directory.filePath(u"run-%1.sqlite3"_s.arg(rows));
    QFile::remove(file);
    if (!QFile::copy(journal, file)) {
        state.SkipWithError("cannot copy the journal");
        return;
    }
    auto database = openSyncBenchWorkspace(file);
    auto store =
        SyncStore::attach({}, group.trust, group.files, group.clock(), *database, group.identity());
    const sync::CanonicalMap metadata{{u"workflow"_s, u"bench"_s}};

    std::vector<double> milliseconds;
    int number = 0;
    for (auto _ : state) {
        ++number;
        const QString command = base::Sha256::hexDigest("bench " + QByteArray::number(number));
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(
            store->commitLocal({}, command, metadata, commitBenchSave(number)));
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        milliseconds.push_back(elapsed.count() * 1000);
    }

    const QList<SqlRow> applied =
        selectRows(database->connection(), "SELECT applied FROM bw_sync_origins WHERE origin=?",
                   {group.trust->member(0).origin});
    if (applied.size() != 1 || applied.front().text(u"applied") != QString::number(rows + number)) {
        state.SkipWithError("the saves were not journalled");
    }
    store->detach({});
    store.reset();
    database.reset();
    for (const QString& suffix : {u""_s, u"-wal"_s, u"-shm"_s}) {
        QFile::remove(file + suffix);
    }
    state.counters["p50_ms"] = commitBenchPercentile(milliseconds, 0.50);
    state.counters["p95_ms"] = commitBenchPercentile(milliseconds, 0.95);
    state.counters["journal_rows"] = rows;
}

BENCHMARK(BM_CommitLocal)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->UseManualTime();

}  // namespace
