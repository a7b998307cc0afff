#include "corvel_data/tables/html_export_manifest_row.h"

#include "corvel_data/tables/configuration_analysis_tables.h"

#include <utility>

namespace corvel::data {

HtmlExportManifestRow::HtmlExportManifestRow(const Fields& fields)
    : TableRow(HtmlExportManifestRowsTable::instance(),
               {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.selectionJson),
                sqlValue(fields.artifactRelativeToken), sqlValue(fields.artifactHash),
                sqlValue(fields.artifactSizeBytes), sqlValue(fields.schemaVersion),
                sqlValue(fields.calculationVersion), sqlValue(fields.result),
                sqlValue(fields.privacyAcknowledged), sqlValue(fields.auditCorrelationId),
                sqlValue(fields.safeFailureCode), sqlValue(fields.createdAt)}) {}

HtmlExportManifestRow::HtmlExportManifestRow(QList<SqlValue> values)
    : TableRow(HtmlExportManifestRowsTable::instance(), std::move(values)) {}

HtmlExportManifestRowsTable::HtmlExportManifestRowsTable()
    : TypedTable(configuration_analysis_tables::htmlExportManifestRows(),
                 QStringLiteral("HtmlExportManifestRow")) {}

const HtmlExportManifestRowsTable& HtmlExportManifestRowsTable::instance() {
    static const HtmlExportManifestRowsTable table;
    return table;
}

std::expected<HtmlExportManifestRow, InternalPersistenceError> HtmlExportManifestRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return HtmlExportManifestRow(std::move(*values));
}

}  // namespace corvel::data
