// The recovery fingerprint of a workspace at the largest size it accepts (512 MiB), against
// the sqlite3 command line dumping the same file. Run with
//   build/bench/corvel_bench --benchmark_filter=Recovery
// The file is generated once per run in a temporary folder (about half a minute).

#include "corvel_data/recovery/recovery_files.h"
#include "corvel_data/sqlite/connection.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace corvel::data;

constexpr qint64 kRecoveryBenchTargetBytes = RecoveryFiles::kMaxDatabaseBytes - (4 << 20);

// A workspace-shaped database just under the fingerprint's size limit: text keys, foreign keys,
// amounts, dates, free text and an occasional blob. With `scattered` the keys are not in
// insertion order, so reading rows in key order jumps around the file (the hash reads in key
// order, the dump in storage order).
struct RecoveryBenchWorkspace {
    QTemporaryDir dir;
    QString root;
    qint64 bytes = 0;
    bool ok = false;
};

std::unique_ptr<RecoveryBenchWorkspace> makeRecoveryBenchWorkspace(bool scattered) {
    {
        auto made = std::make_unique<RecoveryBenchWorkspace>();
        made->root = made->dir.path();
        const QString file = RecoveryFiles::database(made->root);
        sqlite::OpenOptions options;
        options.journalMode = sqlite::JournalMode::Wal;
        options.synchronous = sqlite::Synchronous::Off;
        auto connection = sqlite::Connection::open(file, options);
        if (!connection ||
            !connection->exec("PRAGMA user_version = 61;"
                              "CREATE TABLE expenses (id TEXT PRIMARY KEY NOT NULL, "
                              "portfolio_id TEXT NOT NULL, category TEXT NOT NULL, "
                              "amount_minor INTEGER NOT NULL, currency TEXT NOT NULL, "
                              "occurred_on TEXT NOT NULL, note TEXT, receipt BLOB, "
                              "revision INTEGER NOT NULL);"
                              "CREATE INDEX expenses_by_portfolio ON expenses (portfolio_id, "
                              "occurred_on);")) {
            return made;
        }
        const QByteArray note(700, 'n');
        const QByteArray receipt(200, '\x5a');
        qint64 row = 0;
        for (;;) {
            auto transaction = connection->beginTransaction();
            if (!transaction) {
                return made;
            }
            for (int i = 0; i < 2000; ++i, ++row) {
                // An odd multiplier permutes the 24-bit key space.
                const qint64 key = scattered ? (row * 0x9e3779) & 0xffffff : row;
                const QString id = QStringLiteral("01890a5d-%1-7%2-b302099a8057")
                                       .arg(key / 4096, 4, 16, QLatin1Char('0'))
                                       .arg(key % 4096, 3, 16, QLatin1Char('0'));
                auto inserted = connection->run(
                    "INSERT INTO expenses VALUES (?, ?, ?, ?, 'EUR', ?, ?, ?, ?)", id,
                    QStringLiteral("portfolio-%1").arg(row % 7), QStringLiteral("cleaning"),
                    static_cast<std::int64_t>(row * 37 % 100000), QStringLiteral("2025-03-01"),
                    QString::fromLatin1(note),
                    row % 10 == 0 ? std::optional<QByteArray>(receipt) : std::nullopt,
                    static_cast<std::int64_t>(row % 3));
                if (!inserted) {
                    return made;
                }
            }
            if (!transaction->commit()) {
                return made;
            }
            auto pages = connection->scalar<std::int64_t>("PRAGMA page_count");
            if (!pages || !*pages || **pages * 4096 >= kRecoveryBenchTargetBytes) {
                break;
            }
        }
        connection->exec("PRAGMA wal_checkpoint(TRUNCATE)");
        connection->close();
        made->bytes = QFileInfo(file).size();
        made->ok = made->bytes <= RecoveryFiles::kMaxDatabaseBytes;
        return made;
    }
}

RecoveryBenchWorkspace& recoveryBenchWorkspace(bool scattered) {
    static std::unique_ptr<RecoveryBenchWorkspace> workspaces[2];
    auto& workspace = workspaces[scattered ? 1 : 0];
    if (!workspace) {
        workspace = makeRecoveryBenchWorkspace(scattered);
    }
    return *workspace;
}

void BM_RecoveryFingerprint512MiB(benchmark::State& state) {
    RecoveryBenchWorkspace& workspace = recoveryBenchWorkspace(state.range(0) != 0);
    if (!workspace.ok) {
        state.SkipWithError("the benchmark workspace could not be built");
        return;
    }
    const RecoveryFiles files(workspace.root);
    for (auto _ : state) {
        auto fingerprint = files.fingerprint(workspace.root);
        if (!fingerprint) {
            state.SkipWithError(fingerprint.error().toString().toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(fingerprint->databaseHash);
    }
    state.SetBytesProcessed(state.iterations() * workspace.bytes);
}
BENCHMARK(BM_RecoveryFingerprint512MiB)
    ->ArgName("scattered")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The reference: `sqlite3 <file> .dump`, its text hashed by sha256sum or thrown away.
void recoveryBenchShell(benchmark::State& state, const char* tail) {
    RecoveryBenchWorkspace& workspace = recoveryBenchWorkspace(state.range(0) != 0);
    if (!workspace.ok) {
        state.SkipWithError("the benchmark workspace could not be built");
        return;
    }
    const std::string command =
        "sqlite3 '" + RecoveryFiles::database(workspace.root).toStdString() + "' .dump " + tail;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sqlite3 .dump failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * workspace.bytes);
}

void BM_RecoverySqliteDumpSha256sum(benchmark::State& state) {
    recoveryBenchShell(state, "| sha256sum > /dev/null");
}
BENCHMARK(BM_RecoverySqliteDumpSha256sum)
    ->ArgName("scattered")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_RecoverySqliteDumpToNull(benchmark::State& state) {
    recoveryBenchShell(state, "> /dev/null");
}
BENCHMARK(BM_RecoverySqliteDumpToNull)
    ->ArgName("scattered")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
