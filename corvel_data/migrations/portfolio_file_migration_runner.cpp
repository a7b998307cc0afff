#include "corvel_data/migrations/portfolio_file_migration_runner.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/database/migration_history_verification.h"
#include "corvel_data/database/migration_object_verification.h"
#include "corvel_data/database/migration_registry.h"
#include "corvel_data/database/portfolio_database_gateway.h"
#include "corvel_data/migrations/portfolio_schema_migration.h"
#include "corvel_data/migrations/trusted_workspace_schema.h"
#include "corvel_data/persistence/persistence_failure_classification.h"
#include "corvel_data/tables/scope_property_tables.h"
#include "corvel_data/sqlite/backup.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace corvel::data {

namespace {

constexpr qint64 hashChunkBytes = 1024 * 1024;

class AlwaysRoomProbe final : public domain::StorageCapacityProbe {
public:
    bool hasCapacityForDatabaseOpen() const override { return true; }
};

MigrationRunResult failure(MigrationRunFailureKind kind, const char* code,
                           std::optional<QString> migrationId = std::nullopt,
                           std::optional<domain::PersistenceFailure> cause = std::nullopt) {
    return MigrationRunFailed{MigrationRunFailure{kind, QString::fromLatin1(code),
                                                  std::move(migrationId), std::move(cause)}};
}

// An open failure of the gateway, seen from the runner.
MigrationRunResult openFailure(const domain::PersistenceFailure& cause) {
    switch (cause.kind()) {
        case domain::PersistenceFailureKind::unsupportedSchema:
            return failure(MigrationRunFailureKind::unsupportedNewerSchema,
                           "migration_schema_newer_than_app", std::nullopt, cause);
        case domain::PersistenceFailureKind::corruptMetadata:
            return failure(MigrationRunFailureKind::checksumMismatch,
                           "migration_metadata_or_checksum_invalid", std::nullopt, cause);
        default:
            return failure(MigrationRunFailureKind::persistence, "migration_database_open_failed",
                           std::nullopt, cause);
    }
}

bool exists(const QString& path) {
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

int posixRename(const QString& from, const QString& to) {
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0
               ? 0
               : errno;
}

// Best effort: the renames are already visible; this only makes them survive a power loss.
void syncDirectoryOf(const QString& path) {
    const QByteArray directory = QFile::encodeName(QFileInfo(path).absolutePath());
    const int descriptor = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        (void)::fsync(descriptor);
        (void)::close(descriptor);
    }
}

bool syncFile(const QString& path) {
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool synced = ::fsync(descriptor) == 0;
    (void)::close(descriptor);
    return synced;
}

// Sets a file aside as "<path>.failed" (its WAL companions follow it); every error is ignored,
// and nothing set aside is ever read or deleted again.
void quarantine(const QString& path) {
    if (exists(path)) {
        (void)posixRename(path, path + QStringLiteral(".failed"));
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString companion = path + QLatin1String(suffix);
        if (exists(companion)) {
            (void)posixRename(companion, path + QStringLiteral(".failed") + QLatin1String(suffix));
        }
    }
}

// The file may come from outside this process (a restore, a retained copy). Its catalog is
// read on a connection where no schema object may call a function with side effects and SQL
// cannot corrupt the file (trusted_schema off, defensive on).
std::expected<sqlite::Connection, sqlite::SqliteError> openChecked(const QString& path,
                                                                   sqlite::OpenMode mode) {
    sqlite::OpenOptions options;
    options.mode = mode;
    options.defensive = true;
    options.foreignKeys = false;
    options.statementCacheCapacity = 16;
    return sqlite::Connection::open(path, options);
}

// The connections that migrate and open the file stay defensive. They keep trusting the schema:
// its own checks call the JSON functions, which this SQLite does not mark as harmless, and by
// then the schema check has shown that every object is one this build writes.
std::expected<sqlite::Connection, sqlite::SqliteError> openVerified(const QString& path,
                                                                    sqlite::OpenMode mode) {
    sqlite::OpenOptions options;
    options.mode = mode;
    options.statementCacheCapacity = 16;
    auto connection = sqlite::Connection::open(path, options);
    if (!connection) {
        return connection;
    }
    int enabled = 0;
    const int rc =
        sqlite3_db_config(connection->nativeHandle(), SQLITE_DBCONFIG_DEFENSIVE, 1, &enabled);
    if (rc != SQLITE_OK || enabled != 1) {
        return std::unexpected(sqlite::SqliteError(rc == SQLITE_OK ? SQLITE_ERROR : rc,
                                                   QStringLiteral("defensive mode refused"),
                                                   QStringLiteral("open")));
    }
    return connection;
}

struct SwapOutcome {
    bool ok = true;
    const char* code = nullptr;
};

}  // namespace

PortfolioFileMigrationRunner::PortfolioFileMigrationRunner(
    QString databasePath, std::shared_ptr<domain::DomainIdGenerator> idGenerator,
    MigrationConnectionSetup connectionSetup, Options options)
    : path_(std::move(databasePath)),
      idGenerator_(std::move(idGenerator)),
      connectionSetup_(std::move(connectionSetup)),
      options_(std::move(options)) {
    if (!options_.migrationStrategy) {
        options_.migrationStrategy = std::make_shared<PortfolioSchemaMigration>();
    }
    if (!options_.schemaCheck) {
        options_.schemaCheck = [](sqlite::Connection& connection) {
            return requireTrustedWorkspaceSchema(connection);
        };
    }
    if (!options_.clock) {
        options_.clock = &domain::Instant::now;
    }
    if (!options_.capacityProbe) {
        options_.capacityProbe = std::make_shared<AlwaysRoomProbe>();
    }
}

std::expected<int, sqlite::SqliteError> PortfolioFileMigrationRunner::readSchemaVersion(
    const QString& path) {
    auto connection = openChecked(path, sqlite::OpenMode::ReadOnly);
    if (!connection) {
        return std::unexpected(std::move(connection.error()));
    }
    auto version = connection->scalar<std::int64_t>("PRAGMA user_version;");
    connection->close();
    if (!version) {
        return std::unexpected(std::move(version.error()));
    }
    return static_cast<int>(version->value_or(0));
}

std::optional<QString> PortfolioFileMigrationRunner::hashFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    base::Sha256 digest;
    for (;;) {
        const QByteArray chunk = file.read(hashChunkBytes);
        if (chunk.isEmpty()) {
            break;
        }
        digest.update(chunk);
    }
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return base::toLowerHex(digest.finish());
}

// One call of migrate: the paths, the hashes and the step that was last seen running.
struct PortfolioFileMigrationRunner::Run {
    PortfolioFileMigrationRunner& runner;
    bool sourceExisted = false;
    QString firstHash;
    int sourceVersion = 0;
    QString stamp;
    QString stagedPath;
    // The step that had begun and not yet ended when the open failed.
    std::optional<QString> runningStep;
    bool hadWal = false;
    bool hadShm = false;

    QString originalPath() const {
        return runner.path_ + QStringLiteral(".migration-original-") + stamp;
    }

    int rename(const QString& from, const QString& to) const {
        if (runner.options_.faults.failRename) {
            if (const int injected = runner.options_.faults.failRename(from, to); injected != 0) {
                return injected;
            }
        }
        return posixRename(from, to);
    }

    std::function<std::expected<sqlite::Connection, sqlite::SqliteError>()> connectionFactory(
        const QString& path, sqlite::OpenMode mode) const {
        return [path, mode, setup = runner.connectionSetup_]()
                   -> std::expected<sqlite::Connection, sqlite::SqliteError> {
            auto connection = openVerified(path, mode);
            if (!connection) {
                return connection;
            }
            if (setup) {
                if (auto applied = setup(*connection); !applied) {
                    return std::unexpected(std::move(applied.error()));
                }
            }
            return connection;
        };
    }

    PortfolioDatabaseOpenResult openGateway(const QString& path, sqlite::OpenMode mode,
                                            MigrationBoundaryObserver observer) const {
        PortfolioDatabaseOpenArguments arguments;
        arguments.clock = runner.options_.clock;
        arguments.connectionFactory = connectionFactory(path, mode);
        arguments.idGenerator = runner.idGenerator_;
        arguments.migrationStrategy = runner.options_.migrationStrategy;
        arguments.capacityProbe = runner.options_.capacityProbe;
        arguments.startupRepairs = runner.options_.startupRepairs;
        arguments.migrationBoundaryObserver = std::move(observer);
        return PortfolioDatabaseGateway::open(std::move(arguments));
    }

    // The file's catalog holds only what this build writes.
    std::expected<void, PersistenceError> checkSchema(const QString& path) const {
        auto connection = openChecked(path, sqlite::OpenMode::ReadOnly);
        if (!connection) {
            return std::unexpected(PersistenceError(std::move(connection.error())));
        }
        auto checked = runner.options_.schemaCheck(*connection);
        connection->close();
        return checked;
    }

    SwapOutcome swap() {
        QList<std::pair<QString, QString>> companions;
        const QString original = originalPath();
        bool sourceChanged = false;
        bool failed = false;
        if (sourceExisted) {
            failed = rename(runner.path_, original) != 0;
            for (const char* suffix : {"-wal", "-shm"}) {
                if (failed) {
                    break;
                }
                const QString from = runner.path_ + QLatin1String(suffix);
                const QString to = original + QLatin1String(suffix);
                if (exists(from)) {
                    failed = rename(from, to) != 0;
                    if (!failed) {
                        companions.append({from, to});
                    }
                }
            }
            if (!failed) {
                sourceChanged = hashFile(original) != std::optional<QString>(firstHash);
                failed = sourceChanged;
            }
        }
        if (!failed) {
            failed = rename(stagedPath, runner.path_) != 0;
        }
        if (!failed) {
            syncDirectoryOf(runner.path_);
            for (const auto& companion : companions) {
                if (exists(companion.second)) {
                    (void)QFile::remove(companion.second);
                }
            }
            if (exists(original)) {
                (void)QFile::remove(original);
            }
            syncDirectoryOf(runner.path_);
            return {};
        }
        for (auto pair = companions.crbegin(); pair != companions.crend(); ++pair) {
            if (!exists(pair->first) && exists(pair->second)) {
                (void)posixRename(pair->second, pair->first);
            }
        }
        if (!exists(runner.path_) && exists(original)) {
            (void)posixRename(original, runner.path_);
        }
        syncDirectoryOf(runner.path_);
        return {false, sourceChanged ? "migration_original_changed_before_commit"
                                     : "migration_atomic_replacement_failed"};
    }

    QStringList appliedIds() const {
        QStringList ids;
        for (const PortfolioMigrationDescriptor& descriptor : portfolioMigrationRegistry()) {
            if (descriptor.version() > sourceVersion) {
                ids << descriptor.migrationId();
            }
        }
        return ids;
    }

    MigrationRunResult verifyInPlace() {
        if (auto checked = checkSchema(runner.path_); !checked) {
            return failure(MigrationRunFailureKind::verificationFailed, "migration_source_invalid",
                           std::nullopt, classifyPersistenceFailure(checked.error()));
        }
        auto opened = openGateway(runner.path_, sqlite::OpenMode::ReadWrite, {});
        if (auto* failed = std::get_if<PortfolioDatabaseOpenFailed>(&opened)) {
            return openFailure(failed->failure);
        }
        std::get<PortfolioDatabaseReady>(opened).gateway->dispose();
        return MigrationRunSucceeded{
            MigrationRunReport{portfolioSchemaVersion, portfolioSchemaVersion, {}, true}};
    }

    // Steps after a successful open of the staged copy; anything that fails here is an
    // interrupted run.
    std::expected<void, PersistenceError> finishStagedCopy(PortfolioDatabaseGateway& gateway) {
        auto& connection = gateway.database().connection();
        if (sourceVersion == 2) {
            if (auto canonical = scope_property_tables::canonicalizeLegacyCoreSchema(connection);
                !canonical) {
                return canonical;
            }
        }
        if (auto history = verifyPortfolioMigrationHistory(connection); !history) {
            return history;
        }
        if (auto objects = verifyPortfolioMigrationObjects(
                connection, runner.options_.migrationStrategy->recurringConfirmationTriggerSql());
            !objects) {
            return objects;
        }
        if (auto checkpoint = connection.exec("PRAGMA wal_checkpoint(TRUNCATE)"); !checkpoint) {
            return std::unexpected(PersistenceError(std::move(checkpoint.error())));
        }
        return {};
    }

    MigrationRunResult failAfterOpen() {
        quarantine(stagedPath);
        if (sourceExisted && exists(runner.path_) &&
            hashFile(runner.path_) != std::optional<QString>(firstHash)) {
            return failure(MigrationRunFailureKind::replacementFailed,
                           "migration_original_preservation_failed");
        }
        return failure(MigrationRunFailureKind::interrupted, "migration_interrupted", runningStep);
    }

    MigrationRunResult migrateCopy() {
        stamp = QString::number(runner.options_.clock().microsecondsSinceEpoch());
        stagedPath = runner.path_ + QStringLiteral(".migration-stage-") + stamp;
        if (sourceExisted) {
            auto source = openChecked(runner.path_, sqlite::OpenMode::ReadOnly);
            if (!source) {
                return failure(MigrationRunFailureKind::persistence,
                               "migration_database_open_failed", std::nullopt,
                               classifyPersistenceFailure(source.error()));
            }
            auto copied = sqlite::Backup::copyToFile(*source, stagedPath);
            source->close();
            if (!copied) {
                quarantine(stagedPath);
                return failure(MigrationRunFailureKind::persistence,
                               "migration_database_open_failed", std::nullopt,
                               classifyPersistenceFailure(copied.error()));
            }
        }

        MigrationBoundaryObserver observer =
            [this](const PortfolioMigrationDescriptor& descriptor,
                   MigrationBoundaryPhase phase) -> std::expected<void, PersistenceError> {
            if (phase == MigrationBoundaryPhase::beforeApply) {
                runningStep = descriptor.migrationId();
            }
            if (runner.options_.faults.atBoundary) {
                if (auto passed = runner.options_.faults.atBoundary(descriptor, phase); !passed) {
                    return passed;
                }
            }
            if (phase == MigrationBoundaryPhase::afterApply) {
                runningStep.reset();
            }
            return {};
        };
        auto opened = openGateway(stagedPath, sqlite::OpenMode::ReadWriteCreate, observer);
        if (auto* failed = std::get_if<PortfolioDatabaseOpenFailed>(&opened)) {
            quarantine(stagedPath);
            if (!runningStep) {
                return openFailure(failed->failure);
            }
            return failure(MigrationRunFailureKind::interrupted, "migration_interrupted",
                           runningStep, failed->failure);
        }

        auto gateway = std::move(std::get<PortfolioDatabaseReady>(opened).gateway);
        bool finished = false;
        try {
            finished = finishStagedCopy(*gateway).has_value();
        } catch (...) {
            finished = false;
        }
        gateway->dispose();
        gateway.reset();
        if (!finished || !syncFile(stagedPath)) {
            return failAfterOpen();
        }
        if (runner.options_.faults.beforeCommit) {
            runner.options_.faults.beforeCommit();
        }
        if (sourceExisted && hashFile(runner.path_) != std::optional<QString>(firstHash)) {
            quarantine(stagedPath);
            return failure(MigrationRunFailureKind::verificationFailed,
                           "migration_original_changed_before_commit");
        }
        const SwapOutcome swapped = swap();
        if (!swapped.ok) {
            quarantine(stagedPath);
            if (sourceExisted && exists(runner.path_) &&
                hashFile(runner.path_) != std::optional<QString>(firstHash)) {
                return failure(MigrationRunFailureKind::replacementFailed,
                               "migration_original_preservation_failed");
            }
            return failure(MigrationRunFailureKind::replacementFailed, swapped.code);
        }
        return MigrationRunSucceeded{
            MigrationRunReport{sourceVersion, portfolioSchemaVersion, appliedIds(), true}};
    }

    // A read-only connection to a file in WAL mode leaves an empty log and its shared memory
    // behind; the ones this run made are removed again when the file stays where it was.
    void tidyCompanions() const {
        const QString wal = runner.path_ + QStringLiteral("-wal");
        const QString shm = runner.path_ + QStringLiteral("-shm");
        if (!exists(runner.path_) || hadWal || !exists(wal) || QFileInfo(wal).size() != 0) {
            return;
        }
        if (QFile::remove(wal) && !hadShm && exists(shm)) {
            (void)QFile::remove(shm);
        }
    }

    MigrationRunResult run() {
        if (!validatePortfolioMigrationRegistry()) {
            return failure(MigrationRunFailureKind::checksumMismatch, "migration_registry_invalid");
        }
        sourceExisted = exists(runner.path_);
        hadWal = exists(runner.path_ + QStringLiteral("-wal"));
        hadShm = exists(runner.path_ + QStringLiteral("-shm"));
        if (sourceExisted) {
            auto hash = hashFile(runner.path_);
            auto version = readSchemaVersion(runner.path_);
            if (!hash || !version) {
                return failure(MigrationRunFailureKind::verificationFailed,
                               "migration_source_invalid");
            }
            firstHash = *hash;
            sourceVersion = *version;
        }
        if (sourceVersion > portfolioSchemaVersion) {
            return failure(MigrationRunFailureKind::unsupportedNewerSchema,
                           "migration_schema_newer_than_app");
        }
        if (sourceVersion == portfolioSchemaVersion) {
            return verifyInPlace();
        }
        if (sourceExisted) {
            if (auto checked = checkSchema(runner.path_); !checked) {
                return failure(MigrationRunFailureKind::verificationFailed,
                               "migration_source_invalid", std::nullopt,
                               classifyPersistenceFailure(checked.error()));
            }
        }
        return migrateCopy();
    }
};

MigrationRunResult PortfolioFileMigrationRunner::migrate() {
    std::optional<Run> run;
    try {
        run.emplace(*this);
        MigrationRunResult result = run->run();
        run->tidyCompanions();
        return result;
    } catch (...) {
        // Whatever raised, a staged copy is set aside as on every other failure path (its
        // gateway, if any, was closed while the stack unwound).
        MigrationRunResult result =
            failure(MigrationRunFailureKind::interrupted, "migration_interrupted");
        try {
            if (run && !run->stagedPath.isEmpty()) {
                result = run->failAfterOpen();
            }
            if (run) {
                run->tidyCompanions();
            }
        } catch (...) {
        }
        return result;
    }
}

}  // namespace corvel::data
