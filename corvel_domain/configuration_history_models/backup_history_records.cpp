#include "corvel_domain/configuration_history_models/backup_history_records.h"

#include "corvel_base/text/enum_text.h"
#include "corvel_domain/configuration_history_models/configuration_text_rules.h"
#include "corvel_domain/document_processing/record_checks.h"

#include <QRegularExpression>

namespace corvel::domain {
namespace {

namespace rules = configuration_rules;
using record_checks::Checks;

constexpr base::EnumTextEntry kAttemptKinds[]{
    {BackupAttemptKind::created, "created"},
    {BackupAttemptKind::restored, "restored"},
};
constexpr base::EnumTextEntry kResults[]{
    {HistoryOperationResult::succeeded, "succeeded"},
    {HistoryOperationResult::failed, "failed"},
    {HistoryOperationResult::cancelled, "cancelled"},
};

// Segments of letters, digits, ".", "_" and "-" joined by "/", none of them "." or "..".
bool isRelativeToken(const QString& token) {
    static const QRegularExpression segment(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._-]+")));
    if (token.isEmpty() || token.size() > 1024) {
        return false;
    }
    for (const QString& part : token.split(QLatin1Char('/'))) {
        if (!segment.match(part).hasMatch() || part == QLatin1String(".") ||
            part == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

Checks& artifactChecks(Checks& checks, const std::optional<QString>& hash,
                       std::optional<std::int64_t> size, int schemaVersion,
                       const std::optional<QString>& safeFailureCode) {
    return checks.atLeast("schemaVersion", schemaVersion, 1)
        .require("artifactHash", rules::isSha256Hex(hash),
                 QStringLiteral("Must be 64 lower-case hexadecimal digits."))
        .atLeast("artifactSizeBytes", size, 0)
        .require("safeFailureCode", rules::isSnakeCaseCode(safeFailureCode),
                 QStringLiteral("Must be a snake_case code."));
}

Checks backupChecks(const QString& applicationVersion, int schemaVersion,
                    const std::optional<QString>& hash, std::optional<std::int64_t> size,
                    const QString& providerLabel, const std::optional<QString>& safeFailureCode) {
    Checks checks;
    checks.require("applicationVersion", rules::isDisplayText(applicationVersion),
                   QStringLiteral("Must not be empty."));
    artifactChecks(checks, hash, size, schemaVersion, safeFailureCode)
        .require("destinationProviderLabel", rules::isDisplayText(providerLabel),
                 QStringLiteral("Must not be empty."));
    return checks;
}

Checks htmlExportChecks(const QString& selectionJson,
                        const std::optional<QString>& artifactRelativeToken,
                        const std::optional<QString>& hash, std::int64_t size, int schemaVersion,
                        const QString& calculationVersion,
                        const std::optional<QString>& safeFailureCode) {
    Checks checks;
    checks
        .require("selectionJson", rules::isJsonText(selectionJson),
                 QStringLiteral("Must be a JSON text."))
        .require("artifactRelativeToken",
                 !artifactRelativeToken || isRelativeToken(*artifactRelativeToken),
                 QStringLiteral("Must be a relative path without \".\" or \"..\" segments."));
    artifactChecks(checks, hash, size, schemaVersion, safeFailureCode)
        .require("calculationVersion", rules::isDisplayText(calculationVersion),
                 QStringLiteral("Must not be empty."));
    return checks;
}

}  // namespace

base::EnumTextTable enumTextTable(BackupAttemptKind) {
    return {"BackupAttemptKind", kAttemptKinds};
}

base::EnumTextTable enumTextTable(HistoryOperationResult) {
    return {"HistoryOperationResult", kResults};
}

QString backupAttemptKindName(BackupAttemptKind kind) {
    return base::enumText(kind);
}
std::optional<BackupAttemptKind> backupAttemptKindFromName(QStringView name) {
    return base::parseEnumText<BackupAttemptKind>(name);
}
QString historyOperationResultName(HistoryOperationResult result) {
    return base::enumText(result);
}
std::optional<HistoryOperationResult> historyOperationResultFromName(QStringView name) {
    return base::parseEnumText<HistoryOperationResult>(name);
}

std::expected<BackupHistoryRecord, DomainError> BackupHistoryRecord::create(Fields fields) {
    return backupChecks(fields.applicationVersion, fields.schemaVersion, fields.artifactHash,
                        fields.artifactSizeBytes, fields.destinationProviderLabel,
                        fields.safeFailureCode)
        .finish(BackupHistoryRecord(std::move(fields)));
}

std::expected<RecordBackupAttemptCommand, DomainError> RecordBackupAttemptCommand::create(
    Fields fields) {
    return backupChecks(fields.applicationVersion, fields.schemaVersion, fields.artifactHash,
                        fields.artifactSizeBytes, fields.destinationProviderLabel,
                        fields.safeFailureCode)
        .finish(RecordBackupAttemptCommand(std::move(fields)));
}

BackupHistoryRecord RecordBackupAttemptCommand::toHistoryRecord() const {
    // The command passed the record's own checks, so the record is valid.
    return BackupHistoryRecord(BackupHistoryRecord::Fields{
        .id = fields_.context.auditCorrelationId(),
        .portfolioId = fields_.context.portfolioId(),
        .attemptKind = fields_.attemptKind,
        .applicationVersion = fields_.applicationVersion,
        .schemaVersion = fields_.schemaVersion,
        .artifactHash = fields_.artifactHash,
        .artifactSizeBytes = fields_.artifactSizeBytes.value_or(0),
        .destinationProviderLabel = fields_.destinationProviderLabel,
        .result = fields_.result,
        .safeFailureCode = fields_.safeFailureCode,
        .createdAt = fields_.context.occurredAt(),
    });
}

std::expected<HtmlExportManifestRecord, DomainError> HtmlExportManifestRecord::create(
    Fields fields) {
    return htmlExportChecks(fields.selectionJson, fields.artifactRelativeToken, fields.artifactHash,
                            fields.artifactSizeBytes, fields.schemaVersion,
                            fields.calculationVersion, fields.safeFailureCode)
        .finish(HtmlExportManifestRecord(std::move(fields)));
}

std::expected<RecordHtmlExportCommand, DomainError> RecordHtmlExportCommand::create(Fields fields) {
    return htmlExportChecks(fields.selectionJson, fields.artifactRelativeToken, fields.artifactHash,
                            fields.artifactSizeBytes, fields.schemaVersion,
                            fields.calculationVersion, fields.safeFailureCode)
        .finish(RecordHtmlExportCommand(std::move(fields)));
}

}  // namespace corvel::domain
