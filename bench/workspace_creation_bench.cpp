#include "corvel_data/database/portfolio_database_gateway.h"
#include "corvel_data/migrations/portfolio_schema_migration.h"
#include "corvel_data/sqlite/connection.h"

#include <benchmark/benchmark.h>

#include <QByteArrayList>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <variant>

namespace {

using namespace corvel::data;

class RoomProbe final : public corvel::domain::StorageCapacityProbe {
public:
    bool hasCapacityForDatabaseOpen() const override { return true; }
};

// The live workspace's connection settings: durable writes on a real file.
std::expected<sqlite::Connection, sqlite::SqliteError> openDurable(const QString& path) {
    sqlite::OpenOptions options;
    options.journalMode = sqlite::JournalMode::Wal;
    options.synchronous = sqlite::Synchronous::Full;
    return sqlite::Connection::open(path, options);
}

void removeDatabase(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile::remove(path + QLatin1String(suffix));
    }
}

bool createWorkspace(const QString& path) {
    PortfolioDatabaseOpenArguments arguments;
    arguments.connectionFactory = [path] { return openDurable(path); };
    arguments.idGenerator = std::make_shared<corvel::domain::DomainIdGenerator>();
    arguments.migrationStrategy = std::make_shared<PortfolioSchemaMigration>();
    arguments.capacityProbe = std::make_shared<RoomProbe>();
    auto opened = PortfolioDatabaseGateway::open(std::move(arguments));
    auto* ready = std::get_if<PortfolioDatabaseReady>(&opened);
    if (ready == nullptr) {
        return false;
    }
    ready->gateway->dispose();
    return true;
}

// The statements of a new workspace's schema as its catalog holds them, in creation order.
QByteArrayList finalSchemaScript(const QString& directory) {
    const QString path = directory + QStringLiteral("/reference.sqlite3");
    QByteArrayList statements;
    if (!createWorkspace(path)) {
        return statements;
    }
    auto connection = openDurable(path);
    if (!connection) {
        return statements;
    }
    auto rows = connection->prepare(
        "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite\\_%' "
        "ESCAPE '\\' ORDER BY rowid");
    if (rows) {
        (void)rows->forEach(
            [&](const sqlite::Statement& row) { statements << row.columnText(0).toUtf8(); });
    }
    connection->close();
    removeDatabase(path);
    return statements;
}

// A new workspace as the application makes one: the gateway creates schema 61, verifies it and
// bootstraps the portfolio. Compare with BM_FinalSchemaAsOneTransaction in the same run. The
// first creation in a process runs the creation routines themselves, and later ones replay what
// they made; it is timed apart ("first_ms") so that the iterations show every later one.
void BM_CreateWorkspaceThroughGateway(benchmark::State& state) {
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("workspace.sqlite3"));
    static const double firstMilliseconds = [&path] {
        const auto start = std::chrono::steady_clock::now();
        const bool created = createWorkspace(path);
        const std::chrono::duration<double, std::milli> spent =
            std::chrono::steady_clock::now() - start;
        removeDatabase(path);
        return created ? spent.count() : -1.0;
    }();
    state.counters["first_ms"] = firstMilliseconds;
    for (auto _ : state) {
        if (!createWorkspace(path)) {
            state.SkipWithError("workspace creation failed");
            break;
        }
        state.PauseTiming();
        removeDatabase(path);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateWorkspaceThroughGateway)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor for the above: the same final schema, read back from a new workspace, run as one
// script in one transaction on the same settings.
void BM_FinalSchemaAsOneTransaction(benchmark::State& state) {
    QTemporaryDir directory;
    const QByteArrayList script = finalSchemaScript(directory.path());
    if (script.isEmpty()) {
        state.SkipWithError("reference workspace failed");
        return;
    }
    const QString path = directory.filePath(QStringLiteral("script.sqlite3"));
    for (auto _ : state) {
        auto connection = openDurable(path);
        bool done = connection.has_value();
        if (done) {
            auto transaction = connection->beginTransaction(sqlite::TransactionKind::Immediate);
            done = transaction.has_value();
            for (const QByteArray& statement : script) {
                done = done && connection->exec(statement).has_value();
            }
            done = done && transaction->commit().has_value();
            connection->close();
        }
        if (!done) {
            state.SkipWithError("schema script failed");
            break;
        }
        state.PauseTiming();
        removeDatabase(path);
        state.ResumeTiming();
    }
    state.counters["statements"] = static_cast<double>(script.size());
}
BENCHMARK(BM_FinalSchemaAsOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
