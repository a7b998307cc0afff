#pragma once

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/database/portfolio_migration_strategy.h"
#include "corvel_data/database/portfolio_startup_repairs.h"
#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_domain/contracts/persistence/persistence_failure.h"
#include "corvel_domain/contracts/services/storage_capacity_probe.h"
#include "corvel_domain/core/domain_id_generator.h"
#include "corvel_domain/core/instant.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace corvel::data {

enum class MigrationRunFailureKind {
    checksumMismatch,
    verificationFailed,
    unsupportedNewerSchema,
    replacementFailed,
    interrupted,
    persistence,
};

struct MigrationRunReport {
    int sourceVersion = 0;  // 0 for a file that did not exist
    int targetVersion = portfolioSchemaVersion;
    // The registry ids above the source version, in registry order.
    QStringList appliedMigrationIds;
    bool verified = true;
};

struct MigrationRunFailure {
    MigrationRunFailureKind kind = MigrationRunFailureKind::persistence;
    QString code;
    // The step that was running when the open failed.
    std::optional<QString> migrationId;
    std::optional<domain::PersistenceFailure> cause;
};

struct MigrationRunSucceeded {
    MigrationRunReport report;
};

struct MigrationRunFailed {
    MigrationRunFailure failure;
};

using MigrationRunResult = std::variant<MigrationRunSucceeded, MigrationRunFailed>;

// Applied to every connection the runner opens on the workspace file or its staged copy, right
// after it is opened (the owner passes its desktop settings).
using MigrationConnectionSetup =
    std::function<std::expected<void, sqlite::SqliteError>(sqlite::Connection&)>;

// Refuses a file whose catalog holds anything this program would not have written, before
// any text or trigger of it runs.
using MigrationSchemaCheck =
    std::function<std::expected<void, PersistenceError>(sqlite::Connection&)>;

// Brings one workspace file to the current schema without ever migrating it in place: an older
// file is copied to "<path>.migration-stage-<stamp>", the copy is opened and upgraded through
// the gateway, verified once more and only then swapped in for the file with renames; the source
// is kept until the swap succeeded. A failed copy is set aside as "....failed" and never deleted.
// A file at the current version is checked and opened in place; a missing one is created on a
// staged copy and moved into place. Expects to be the only user of the file (the owner's lease).
class PortfolioFileMigrationRunner {
public:
    struct Options {
        // Default: the workspace schema migration of this build.
        std::shared_ptr<PortfolioMigrationStrategy> migrationStrategy;
        // Default: every object of the file must be one this build's creation or upgrade ladder
        // writes (sync-store objects excepted).
        MigrationSchemaCheck schemaCheck;
        // Default: the system clock. Gives the stamp of the staged names and the gateway's clock.
        std::function<domain::Instant()> clock;
        // Default: room is assumed.
        std::shared_ptr<const domain::StorageCapacityProbe> capacityProbe;
        std::shared_ptr<PortfolioStartupRepairs> startupRepairs;

        // Fault injection for tests.
        struct Faults {
            // Asked before each rename of the swap (from, to); a non-zero errno fails it.
            std::function<int(const QString&, const QString&)> failRename;
            // Called around every upgrade step of the staged copy; an error fails the step.
            MigrationBoundaryObserver atBoundary;
            // Called after the staged copy was migrated and closed, before the source is hashed
            // again (a test writes to the source here).
            std::function<void()> beforeCommit;
        };
        Faults faults;
    };

    PortfolioFileMigrationRunner(QString databasePath,
                                 std::shared_ptr<domain::DomainIdGenerator> idGenerator,
                                 MigrationConnectionSetup connectionSetup, Options options = {});

    // Never throws; every failure is a MigrationRunFailed.
    MigrationRunResult migrate();

    // The user version of a file, read from a read-only connection closed again afterwards.
    static std::expected<int, sqlite::SqliteError> readSchemaVersion(const QString& path);
    // SHA-256 of the file's bytes as 64 lower-case hex digits; nullopt when it cannot be read.
    static std::optional<QString> hashFile(const QString& path);

private:
    struct Run;

    QString path_;
    std::shared_ptr<domain::DomainIdGenerator> idGenerator_;
    MigrationConnectionSetup connectionSetup_;
    Options options_;
};

}  // namespace corvel::data
