#pragma once

#include "corvel_base/text/enum_text.h"

#include "corvel_domain/configuration_history_models/configuration_mutation_context.h"
#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>

namespace corvel::domain {

// Stored by value name.
enum class BackupAttemptKind { created, restored };
// Stored by value name.
enum class HistoryOperationResult { succeeded, failed, cancelled };

QString backupAttemptKindName(BackupAttemptKind kind);
std::optional<BackupAttemptKind> backupAttemptKindFromName(QStringView name);
QString historyOperationResultName(HistoryOperationResult result);
std::optional<HistoryOperationResult> historyOperationResultFromName(QStringView name);

// One backup written or restored, as entered in the workspace history.
class BackupHistoryRecord {
public:
    struct Fields {
        DomainId id;
        DomainId portfolioId;
        BackupAttemptKind attemptKind = BackupAttemptKind::created;
        // The writer's version, "; backup-format=" and the backup format.
        QString applicationVersion{};
        int schemaVersion = 0;
        // Lower-case SHA-256 hex of the written file.
        std::optional<QString> artifactHash{};
        std::int64_t artifactSizeBytes = 0;
        // Such as "macOS file picker".
        QString destinationProviderLabel{};
        HistoryOperationResult result = HistoryOperationResult::succeeded;
        std::optional<QString> safeFailureCode{};
        Instant createdAt;
    };

    // Refuses (argument error on the field) an empty version or provider label, a schema
    // version below 1, a hash that is not 64 lower-case hex digits, a negative size and a
    // failure code that is not snake_case: the code is all that may describe a failure.
    static std::expected<BackupHistoryRecord, DomainError> create(Fields fields);

    const Fields& fields() const { return fields_; }

private:
    friend class RecordBackupAttemptCommand;
    explicit BackupHistoryRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class RecordBackupAttemptCommand {
public:
    struct Fields {
        ConfigurationMutationContext context;
        BackupAttemptKind attemptKind = BackupAttemptKind::created;
        QString applicationVersion{};
        int schemaVersion = 0;
        std::optional<QString> artifactHash{};
        std::optional<std::int64_t> artifactSizeBytes{};
        QString destinationProviderLabel{};
        HistoryOperationResult result = HistoryOperationResult::succeeded;
        std::optional<QString> safeFailureCode{};
    };

    // The same rules as the history record it makes.
    static std::expected<RecordBackupAttemptCommand, DomainError> create(Fields fields);

    const Fields& fields() const { return fields_; }

    // The history record: id, portfolio and time from the context, an unknown size as 0.
    BackupHistoryRecord toHistoryRecord() const;

private:
    explicit RecordBackupAttemptCommand(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

// One HTML export, as entered in the workspace history.
class HtmlExportManifestRecord {
public:
    struct Fields {
        DomainId id;
        DomainId portfolioId;
        // What was selected for the export.
        QString selectionJson{};
        std::optional<QString> artifactRelativeToken{};
        std::optional<QString> artifactHash{};
        std::int64_t artifactSizeBytes = 0;
        int schemaVersion = 0;
        QString calculationVersion{};
        HistoryOperationResult result = HistoryOperationResult::succeeded;
        // The user confirmed the privacy notice of an unencrypted export.
        bool privacyAcknowledged = false;
        DomainId auditCorrelationId;
        std::optional<QString> safeFailureCode{};
        Instant createdAt;
    };

    // Refuses selection JSON that does not read as JSON, an empty calculation version, a schema
    // version below 1, a bad hash, size or failure code as BackupHistoryRecord does, and an
    // artifact token that could leave the export folder once joined to it: it must be a
    // relative path of letters, digits, ".", "_" and "-" segments, without "." or "..".
    static std::expected<HtmlExportManifestRecord, DomainError> create(Fields fields);

    const Fields& fields() const { return fields_; }

private:
    explicit HtmlExportManifestRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class RecordHtmlExportCommand {
public:
    struct Fields {
        ConfigurationMutationContext context;
        QString selectionJson{};
        std::optional<QString> artifactRelativeToken{};
        std::optional<QString> artifactHash{};
        std::int64_t artifactSizeBytes = 0;
        int schemaVersion = 0;
        QString calculationVersion{};
        HistoryOperationResult result = HistoryOperationResult::succeeded;
        bool privacyAcknowledged = false;
        std::optional<QString> safeFailureCode{};
    };

    // The same rules as the manifest record.
    static std::expected<RecordHtmlExportCommand, DomainError> create(Fields fields);

    const Fields& fields() const { return fields_; }

private:
    explicit RecordHtmlExportCommand(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

base::EnumTextTable enumTextTable(BackupAttemptKind);
base::EnumTextTable enumTextTable(HistoryOperationResult);

}  // namespace corvel::domain
