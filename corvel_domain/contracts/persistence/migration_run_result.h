#pragma once

#include "corvel_domain/contracts/persistence/persistence_failure.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>

namespace corvel::domain {

class MigrationRunReport {
public:
    MigrationRunReport(int schemaVersionBefore, int schemaVersionAfter, QStringList appliedStepIds,
                       bool verified)
        : schemaVersionBefore_(schemaVersionBefore),
          schemaVersionAfter_(schemaVersionAfter),
          appliedStepIds_(std::move(appliedStepIds)),
          verified_(verified) {}

    // 0 for a new file.
    int schemaVersionBefore() const { return schemaVersionBefore_; }
    // The number of registered migration steps.
    int schemaVersionAfter() const { return schemaVersionAfter_; }
    // Empty when the file was already current.
    const QStringList& appliedStepIds() const { return appliedStepIds_; }
    // True once the migrated file passed its checks.
    bool verified() const { return verified_; }

    friend bool operator==(const MigrationRunReport&, const MigrationRunReport&) = default;

private:
    int schemaVersionBefore_;
    int schemaVersionAfter_;
    QStringList appliedStepIds_;
    bool verified_;
};

enum class MigrationRunFailureKind {
    checksumMismatch,
    verificationFailed,
    unsupportedNewerSchema,
    replacementFailed,
    interrupted,
    persistence,
};

class MigrationRunFailure {
public:
    MigrationRunFailure(MigrationRunFailureKind kind, QString code,
                        std::optional<QString> detail = std::nullopt,
                        std::optional<PersistenceFailure> cause = std::nullopt)
        : kind_(kind),
          code_(std::move(code)),
          detail_(std::move(detail)),
          cause_(std::move(cause)) {}

    MigrationRunFailureKind kind() const { return kind_; }
    // Such as "migration_schema_newer_than_app" or "migration_interrupted".
    const QString& code() const { return code_; }
    // Such as the step that was running.
    const std::optional<QString>& detail() const { return detail_; }
    const std::optional<PersistenceFailure>& cause() const { return cause_; }

    friend bool operator==(const MigrationRunFailure&, const MigrationRunFailure&) = default;

private:
    MigrationRunFailureKind kind_;
    QString code_;
    std::optional<QString> detail_;
    std::optional<PersistenceFailure> cause_;
};

class MigrationRunSucceeded {
public:
    explicit MigrationRunSucceeded(MigrationRunReport report) : report_(std::move(report)) {}
    const MigrationRunReport& report() const { return report_; }

private:
    MigrationRunReport report_;
};

class MigrationRunFailed {
public:
    explicit MigrationRunFailed(MigrationRunFailure failure) : failure_(std::move(failure)) {}
    const MigrationRunFailure& failure() const { return failure_; }

private:
    MigrationRunFailure failure_;
};

// The outcome of migrating one workspace file.
class MigrationRunResult {
public:
    MigrationRunResult(MigrationRunSucceeded succeeded) : case_(std::move(succeeded)) {}
    MigrationRunResult(MigrationRunFailed failed) : case_(std::move(failed)) {}

    // nullptr when the result holds the other case.
    const MigrationRunSucceeded* succeeded() const {
        return std::get_if<MigrationRunSucceeded>(&case_);
    }
    const MigrationRunFailed* failed() const { return std::get_if<MigrationRunFailed>(&case_); }

private:
    std::variant<MigrationRunSucceeded, MigrationRunFailed> case_;
};

}  // namespace corvel::domain
