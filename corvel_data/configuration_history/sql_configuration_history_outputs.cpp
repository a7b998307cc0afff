#include "corvel_data/configuration_history/configuration_history_support.h"
#include "corvel_data/configuration_history/configuration_text_checks.h"
#include "corvel_data/configuration_history/sql_configuration_history_repository.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/tables/backup_history_row.h"
#include "corvel_data/tables/html_export_manifest_row.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <algorithm>
#include <limits>

namespace corvel::data {

namespace {

using namespace configuration_history;
using domain::BackupHistoryRecord;
using domain::DomainId;
using domain::HistoryOperationResult;
using domain::HtmlExportManifestRecord;

template <class Row>
Row historyTypedRow(const StoredRow& stored, const auto& table) {
    auto row = table.map(stored.values());
    if (!row) {
        throw PersistenceException(std::move(row.error()));
    }
    return std::move(*row);
}

int historySchemaVersionOf(std::int64_t stored) {
    if (stored < 1 || stored > std::numeric_limits<int>::max()) {
        persistence_raise::raiseInternal("history_schema_version_invalid");
    }
    return static_cast<int>(stored);
}

HistoryOperationResult historyResultOf(const QString& stored) {
    const auto result = domain::historyOperationResultFromName(stored);
    if (!result) {
        persistence_raise::raiseInternal("history_result_invalid");
    }
    return *result;
}

BackupHistoryRecord backupOf(const StoredRow& stored) {
    const auto row = historyTypedRow<BackupHistoryRow>(stored, BackupHistoryRowsTable::instance());
    const auto kind = domain::backupAttemptKindFromName(row.attemptKind());
    if (!kind) {
        persistence_raise::raiseInternal("backup_history_kind_invalid");
    }
    auto record = BackupHistoryRecord::create({
        .id = storedId(row.id()),
        .portfolioId = storedId(row.portfolioId()),
        .attemptKind = *kind,
        .applicationVersion = row.appVersion(),
        .schemaVersion = historySchemaVersionOf(row.schemaVersion()),
        .artifactHash = row.artifactHash(),
        // The record holds an unknown size as 0; the table never stores 0.
        .artifactSizeBytes = row.artifactSizeBytes().value_or(0),
        .destinationProviderLabel = row.destinationProviderLabel(),
        .result = historyResultOf(row.result()),
        .safeFailureCode = row.safeFailureCode(),
        .createdAt = instant(row.createdAt()),
    });
    if (!record) {
        persistence_raise::raiseInternal("backup_history_row_invalid");
    }
    return std::move(*record);
}

HtmlExportManifestRecord htmlExportOf(const StoredRow& stored) {
    const auto row =
        historyTypedRow<HtmlExportManifestRow>(stored, HtmlExportManifestRowsTable::instance());
    auto record = HtmlExportManifestRecord::create({
        .id = storedId(row.id()),
        .portfolioId = storedId(row.portfolioId()),
        .selectionJson = row.selectionJson(),
        .artifactRelativeToken = row.artifactRelativeToken(),
        .artifactHash = row.artifactHash(),
        .artifactSizeBytes = row.artifactSizeBytes().value_or(0),
        .schemaVersion = historySchemaVersionOf(row.schemaVersion()),
        .calculationVersion = row.calculationVersion(),
        .result = historyResultOf(row.result()),
        .privacyAcknowledged = row.privacyAcknowledged(),
        .auditCorrelationId = storedId(row.auditCorrelationId()),
        .safeFailureCode = row.safeFailureCode(),
        .createdAt = instant(row.createdAt()),
    });
    if (!record) {
        persistence_raise::raiseInternal("html_export_manifest_row_invalid");
    }
    return std::move(*record);
}

// Newest first, ties by id; instants compared as instants, not as text.
template <class Record>
void sortHistoryNewestFirst(QList<Record>& records) {
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        if (a.fields().createdAt != b.fields().createdAt) {
            return a.fields().createdAt > b.fields().createdAt;
        }
        return a.fields().id.text() < b.fields().id.text();
    });
}

bool historySizeValid(const std::optional<std::int64_t>& size) {
    return !size || *size >= 1;
}

// One rule violation for every rule: the history is replicated and backed up, so a refusal
// never says which part of the label or artifact was the problem.
void validateBackup(const domain::RecordBackupAttemptCommand::Fields& f) {
    const QString label = f.destinationProviderLabel.trimmed();
    bool valid = validName(label) && !looksSensitive(label) && !looksRemote(label) &&
                 f.applicationVersion.size() >= 1 && f.applicationVersion.size() <= 80 &&
                 f.schemaVersion >= 1;
    if (f.result == HistoryOperationResult::succeeded) {
        valid = valid && validHash(f.artifactHash) && f.artifactSizeBytes &&
                *f.artifactSizeBytes >= 1 && !f.safeFailureCode;
    } else {
        valid = valid && f.artifactHash.has_value() == f.artifactSizeBytes.has_value();
    }
    valid = valid && (!f.artifactHash || validHash(f.artifactHash)) &&
            historySizeValid(f.artifactSizeBytes) && validSafeFailure(f.safeFailureCode);
    if (!valid) {
        reject(ConfigurationHistoryFailureKind::invalidInput, "backup_history_invalid");
    }
}

// The export command holds an unknown artifact size as 0.
std::optional<std::int64_t> exportSizeOf(const domain::RecordHtmlExportCommand::Fields& f) {
    return f.artifactSizeBytes == 0 ? std::nullopt : std::optional(f.artifactSizeBytes);
}

void validateHtmlExport(const domain::RecordHtmlExportCommand::Fields& f) {
    const std::optional<std::int64_t> size = exportSizeOf(f);
    bool valid = validCanonicalJson(f.selectionJson, CanonicalJsonShape::map) &&
                 !containsProhibitedConfiguration(f.selectionJson) && f.schemaVersion >= 1 &&
                 isStableId(f.calculationVersion);
    if (f.result == HistoryOperationResult::succeeded) {
        valid = valid && f.privacyAcknowledged && validRelativeToken(f.artifactRelativeToken) &&
                validHash(f.artifactHash) && size && *size >= 1 && !f.safeFailureCode;
    } else {
        valid = valid && !f.artifactRelativeToken && !f.artifactHash && !size;
    }
    valid = valid && validSafeFailure(f.safeFailureCode);
    if (!valid) {
        reject(ConfigurationHistoryFailureKind::invalidInput, "html_export_manifest_invalid");
    }
}

}  // namespace

auto SqlConfigurationHistoryRepository::recordBackupAttempt(
    const domain::RecordBackupAttemptCommand& command) -> Result<BackupHistoryRecord> {
    return guard<BackupHistoryRecord>([&] {
        const auto& f = command.fields();
        validateBackup(f);
        sqlite::Connection& connection = database_->connection();
        // The read-back shares the insert's write, so a row that does not read back is not
        // left behind under a failure.
        return inWrite(connection, [&] {
            const DomainId id = idGenerator_->next();
            need(connection.run(
                "INSERT INTO backup_history (id, portfolio_id, attempt_kind, app_version, "
                "schema_version, artifact_hash, artifact_size_bytes, destination_provider_label, "
                "result, safe_failure_code, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                id.text(), f.context.portfolioId().text(),
                domain::backupAttemptKindName(f.attemptKind), f.applicationVersion, f.schemaVersion,
                f.artifactHash, f.artifactSizeBytes, f.destinationProviderLabel.trimmed(),
                domain::historyOperationResultName(f.result), f.safeFailureCode,
                canonicalInstant(f.context.occurredAt())));
            const auto row =
                one(connection, "SELECT * FROM backup_history WHERE id = ?", id.text());
            if (!row) {
                persistence_raise::raiseInternal("backup_history_read_back_missing");
            }
            return backupOf(*row);
        });
    });
}

auto SqlConfigurationHistoryRepository::backupHistory(const DomainId& portfolioId) const
    -> Result<QList<BackupHistoryRecord>> {
    return guard<QList<BackupHistoryRecord>>([&] {
        QList<BackupHistoryRecord> records;
        for (const StoredRow& row : all(database_->connection(),
                                        "SELECT * FROM backup_history WHERE portfolio_id = ? "
                                        "ORDER BY created_at DESC, id",
                                        portfolioId.text())) {
            records.append(backupOf(row));
        }
        sortHistoryNewestFirst(records);
        return records;
    });
}

auto SqlConfigurationHistoryRepository::recordHtmlExport(
    const domain::RecordHtmlExportCommand& command) -> Result<HtmlExportManifestRecord> {
    return guard<HtmlExportManifestRecord>([&] {
        const auto& f = command.fields();
        validateHtmlExport(f);
        sqlite::Connection& connection = database_->connection();
        return inWrite(connection, [&] {
            const DomainId id = idGenerator_->next();
            need(connection.run(
                "INSERT INTO html_export_manifests (id, portfolio_id, selection_json, "
                "artifact_relative_token, artifact_hash, artifact_size_bytes, schema_version, "
                "calculation_version, result, privacy_acknowledged, audit_correlation_id, "
                "safe_failure_code, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                id.text(), f.context.portfolioId().text(), f.selectionJson, f.artifactRelativeToken,
                f.artifactHash, exportSizeOf(f), f.schemaVersion, f.calculationVersion,
                domain::historyOperationResultName(f.result), f.privacyAcknowledged,
                f.context.auditCorrelationId().text(), f.safeFailureCode,
                canonicalInstant(f.context.occurredAt())));
            const auto row =
                one(connection, "SELECT * FROM html_export_manifests WHERE id = ?", id.text());
            if (!row) {
                persistence_raise::raiseInternal("html_export_manifest_read_back_missing");
            }
            return htmlExportOf(*row);
        });
    });
}

auto SqlConfigurationHistoryRepository::htmlExportHistory(const DomainId& portfolioId) const
    -> Result<QList<HtmlExportManifestRecord>> {
    return guard<QList<HtmlExportManifestRecord>>([&] {
        QList<HtmlExportManifestRecord> records;
        for (const StoredRow& row : all(database_->connection(),
                                        "SELECT * FROM html_export_manifests WHERE portfolio_id = "
                                        "? ORDER BY created_at DESC, id",
                                        portfolioId.text())) {
            records.append(htmlExportOf(row));
        }
        sortHistoryNewestFirst(records);
        return records;
    });
}

}  // namespace corvel::data
