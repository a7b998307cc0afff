// Staging incoming signed operations into a journal that already holds many rows: the cost of one
// stage (signature check, clock proof, origin and sequence lookups, one transaction) must not grow
// with the journal.

#include "sync_bench_workspace.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sqlite/transaction.h"
#include "corvel_data/sync_store/journal_rows.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_data/tests/sync_store/sync_test_trust.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

#include <time.h>

namespace {

using namespace corvel;
using namespace corvel::data;
using namespace Qt::Literals::StringLiterals;
namespace fixture = corvel::data::testing;

constexpr int kStagingBenchOperations = 1'000;

struct StagingBenchGroup {
    std::shared_ptr<fixture::TestTrustAuthority> trust =
        std::make_shared<fixture::TestTrustAuthority>();
    QTemporaryDir directory;
    std::shared_ptr<fixture::TestBlobFiles> files =
        std::make_shared<fixture::TestBlobFiles>(directory.filePath(u"blobs"_s));
    std::shared_ptr<fixture::TestOriginClock> clock =
        std::make_shared<fixture::TestOriginClock>(trust, 0);
    // Member 1's proof, kept in every journal; member 2 fills the journals.
    sync::CanonicalMap proof = trust->clockProof(1, 0, 1000, u"anchored"_s);
    sync::CanonicalMap fillerProof = trust->clockProof(2, 0, 1000, u"anchored"_s);

    SyncIdentity identity() const {
        const fixture::TrustMember desktop = trust->member(0);
        return SyncIdentity::create(desktop.key.device(), trust->environment(), desktop.origin)
            .value();
    }

    // Operations 1..count of the member under the proof, each naming its predecessor.
    QList<sync::CanonicalMap> chain(int member, int count, const sync::CanonicalMap& under) const {
        QList<sync::CanonicalMap> signedOperations;
        signedOperations.reserve(count);
        QString prev;
        auto recipe = trust->recipe(member);
        for (int seq = 1; seq <= count; ++seq) {
            recipe.seq = static_cast<std::uint64_t>(seq);
            if (seq > 1) {
                recipe.prev = prev;
                recipe.context = sync::testing::points({{recipe.origin, recipe.seq - 1}});
            }
            recipe.clock = fixture::clockUnder(under, 1000 + recipe.seq);
            recipe.changes = {sync::testing::change(u"bookings"_s, u"b-"_s + QString::number(seq))};
            const sync::CanonicalMap body = recipe.body();
            prev = sync::contentDigest(u"operation", body).value();
            signedOperations.append(trust->sign(member, body));
        }
        return signedOperations;
    }

    // A workspace whose journal holds `rows` staged operations of member 2, made once per size
    // and copied for every run.
    QString journalHolding(int rows) {
        return syncBenchTemplate(templates_, directory, rows, [&](PortfolioDatabase& database) {
            auto store = SyncStore::attach({}, trust, files, clock, database, identity());
            store->transaction({}, [&](const OwnerCallContext&) {
                for (const auto& kept : {proof, fillerProof}) {
                    store->sql("INSERT INTO bw_sync_clock_proofs VALUES (?,?)",
                               {fixture::anchorOf(kept), SyncStore::bytes(kept)});
                }
                for (const sync::CanonicalMap& filler : chain(2, rows, fillerProof)) {
                    const auto op = sync::ProtocolOperation::create(filler.value(u"operation"_s));
                    journal::insert(database.connection(), op.value(), false, filler);
                }
                store->sql("INSERT INTO bw_sync_origins VALUES (?,?,?,NULL)",
                           {trust->member(2).origin, u"0"_s, QString::number(rows)});
            });
            store->detach({});
            store.reset();
        });
    }

private:
    QHash<int, QString> templates_;
};

double stagingBenchCpuSeconds() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

StagingBenchGroup& stagingBenchGroup() {
    static StagingBenchGroup group;
    return group;
}

void BM_StageSignedOperations(benchmark::State& state) {
    StagingBenchGroup& group = stagingBenchGroup();
    const int rows = static_cast<int>(state.range(0));
    const QString journal = group.journalHolding(rows);
    const QList<sync::CanonicalMap> incoming = group.chain(1, kStagingBenchOperations, group.proof);
    int run = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = group.directory.filePath(u"run-%1-%2.sqlite3"_s.arg(rows).arg(run++));
        QFile::remove(file);
        if (!QFile::copy(journal, file)) {
            state.SkipWithError("cannot copy the journal");
            break;
        }
        auto database = openSyncBenchWorkspace(file);
        auto store = SyncStore::attach({}, group.trust, group.files, group.clock, *database,
                                       group.identity());
        state.ResumeTiming();

        const double cpuStart = stagingBenchCpuSeconds();
        for (const sync::CanonicalMap& signedOperation : incoming) {
            benchmark::DoNotOptimize(store->stage({}, signedOperation));
        }
        cpuSeconds += stagingBenchCpuSeconds() - cpuStart;

        state.PauseTiming();
        const QList<SqlRow> staged =
            selectRows(database->connection(), "SELECT staged FROM bw_sync_origins WHERE origin=?",
                       {group.trust->member(1).origin});
        if (staged.size() != 1 ||
            staged.front().text(u"staged") != QString::number(kStagingBenchOperations)) {
            state.SkipWithError("the operations were not staged");
        }
        store->detach({});
        store.reset();
        database.reset();
        QFile::remove(file);
        QFile::remove(file + u"-wal"_s);
        QFile::remove(file + u"-shm"_s);
        state.ResumeTiming();
    }
    // Seconds per staged operation: wall time (one synchronous commit each) and the calling
    // thread's processor time.
    state.counters["cpu_per_operation"] =
        cpuSeconds / (static_cast<double>(state.iterations()) * kStagingBenchOperations);
    state.counters["per_operation"] =
        benchmark::Counter(kStagingBenchOperations, benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
    state.counters["journal_rows"] = rows;
}

BENCHMARK(BM_StageSignedOperations)
    ->Arg(1'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace
