#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/diagnostics/integrity_diagnostic_report.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// The failure of a capture, revision reading, inspection or retained-file validation, with one
// code ("snapshot_schema_not_reviewed", "snapshot_cancelled", ...).
class PortfolioSnapshotFailure {
public:
    explicit PortfolioSnapshotFailure(QString code, QString detail = {})
        : code_(std::move(code)), detail_(std::move(detail)) {}
    const QString& code() const { return code_; }
    // What went wrong underneath the code (a SQLite message, a failed check), for diagnostics;
    // empty when the code says it all.
    const QString& detail() const { return detail_; }
    friend bool operator==(const PortfolioSnapshotFailure&,
                           const PortfolioSnapshotFailure&) = default;

private:
    QString code_;
    QString detail_;
};

// A refusal of the projection policy or of a domain check that judges content ("a format
// error"), as opposed to a failure to read.
struct SnapshotFormatError {
    QString code;
};

// An error of a domain check: either a format error or a failure to run it.
struct SnapshotCheckError {
    bool formatError = false;
    QString code;
};

// How the rows of a backup are minimised on their way into a copy (the backup projection policy
// of the backup subsystem): a row map is the row's columns in schema order with their values.
class PortfolioSnapshotRowPolicy {
public:
    virtual ~PortfolioSnapshotRowPolicy() = default;
    // The row as it goes into the copy, with the same column names; a table the policy does
    // not know, or a payload it refuses, is a format error.
    virtual std::expected<base::JsonObject, SnapshotFormatError> project(
        const QString& table, const base::JsonObject& row) const = 0;
    // Completes when every value already equals its projected value.
    virtual std::expected<void, SnapshotFormatError> requireAlreadyMinimized(
        const QString& table, const base::JsonObject& row) const = 0;
};

// The relationship checks of other record families, run on a raw connection to a copy.
class PortfolioSnapshotDomainChecks {
public:
    virtual ~PortfolioSnapshotDomainChecks() = default;
    virtual std::expected<void, SnapshotCheckError> requireMortgageSnapshotIntegrity(
        sqlite::Connection& connection) const = 0;
    virtual std::expected<void, SnapshotCheckError> requirePlatformAnnualSnapshotIntegrity(
        sqlite::Connection& connection) const = 0;
    virtual std::expected<void, SnapshotCheckError> verifyBuildingRentalUseProofs(
        sqlite::Connection& connection) const = 0;
};

struct PortfolioProjectedSnapshot {
    QString revision;
    QString databaseSchemaFingerprint;
    std::int64_t databaseSchemaVersion = 0;
    // Every table of the source schema with the number of rows copied.
    QHash<QString, std::int64_t> tableCounts;
};

struct PortfolioSnapshotInspection {
    bool integrityCheckPassed = false;
    bool foreignKeysPassed = false;
    bool domainChecksPassed = false;
    domain::IntegrityDiagnosticReport diagnostics;
};

// Copies a workspace database into a separate file that can be proven: the copy gets this
// build's own schema 61 (never the source's catalog text), every row passes the row policy,
// rows are visited in key order and a SHA-256 revision over the visited rows names the state
// that was copied. Also inspects such a copy and validates a file retained from an earlier
// capture. Runs on the caller's thread (the reference schema too, on its own in-memory database).
class PortfolioSnapshotProjection {
public:
    using RowListener = std::function<void(const QString& table, const base::JsonObject& row)>;
    using CancellationTest = std::function<bool()>;

    static constexpr std::int64_t expectedSchemaVersion = 61;
    static constexpr qsizetype pageSize = 128;
    static constexpr qsizetype rowCharacterLimit = 1048576;
    static constexpr qsizetype rowByteLimit = 1048576;
    static constexpr std::int64_t retainedRowLimit = 1000000;

    // `tables` is the exact set of tables the source must have.
    PortfolioSnapshotProjection(sqlite::Connection& source, QSet<QString> tables,
                                std::shared_ptr<const PortfolioSnapshotRowPolicy> policy,
                                std::shared_ptr<const PortfolioSnapshotDomainChecks> checks);

    // Writes the copy to `target`, which must not exist; the file is complete, committed and on
    // disk when this returns, and gone when it fails.
    std::expected<PortfolioProjectedSnapshot, PortfolioSnapshotFailure> capture(
        const QString& target, const CancellationTest& cancelled = {},
        const RowListener& listener = {}) const;
    std::expected<QString, PortfolioSnapshotFailure> readCurrentRevision() const;
    std::expected<PortfolioSnapshotInspection, PortfolioSnapshotFailure> inspectProjected(
        const QString& file) const;

    // Needs no source database.
    static std::expected<void, PortfolioSnapshotFailure> validateRetainedFile(
        const QSet<QString>& tables, const QString& file,
        std::shared_ptr<const PortfolioSnapshotRowPolicy> policy,
        std::shared_ptr<const PortfolioSnapshotDomainChecks> checks);

private:
    sqlite::Connection& source_;
    QSet<QString> tables_;
    std::shared_ptr<const PortfolioSnapshotRowPolicy> policy_;
    std::shared_ptr<const PortfolioSnapshotDomainChecks> checks_;
};

}  // namespace corvel::data
