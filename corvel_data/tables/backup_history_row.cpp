#include "corvel_data/tables/backup_history_row.h"

#include "corvel_data/tables/configuration_analysis_tables.h"

#include <utility>

namespace corvel::data {

BackupHistoryRow::BackupHistoryRow(const Fields& fields)
    : TableRow(BackupHistoryRowsTable::instance(),
               {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.attemptKind),
                sqlValue(fields.appVersion), sqlValue(fields.schemaVersion),
                sqlValue(fields.artifactHash), sqlValue(fields.artifactSizeBytes),
                sqlValue(fields.destinationProviderLabel), sqlValue(fields.result),
                sqlValue(fields.safeFailureCode), sqlValue(fields.createdAt)}) {}

BackupHistoryRow::BackupHistoryRow(QList<SqlValue> values)
    : TableRow(BackupHistoryRowsTable::instance(), std::move(values)) {}

BackupHistoryRowsTable::BackupHistoryRowsTable()
    : TypedTable(configuration_analysis_tables::backupHistoryRows(),
                 QStringLiteral("BackupHistoryRow")) {}

const BackupHistoryRowsTable& BackupHistoryRowsTable::instance() {
    static const BackupHistoryRowsTable table;
    return table;
}

std::expected<BackupHistoryRow, InternalPersistenceError> BackupHistoryRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return BackupHistoryRow(std::move(*values));
}

}  // namespace corvel::data
