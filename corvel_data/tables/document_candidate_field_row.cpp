#include "corvel_data/tables/document_candidate_field_row.h"

#include "corvel_data/tables/document_extraction_tables.h"

#include <utility>

namespace corvel::data {

DocumentCandidateFieldRow::DocumentCandidateFieldRow(const Fields& fields)
    : TableRow(DocumentCandidateFieldRowsTable::instance(),
               {sqlValue(fields.id), sqlValue(fields.jobId), sqlValue(fields.pageId),
                sqlValue(fields.fieldKind), sqlValue(fields.normalizedValue),
                sqlValue(fields.safeDisplayValue), sqlValue(fields.sourceRegionJson),
                sqlValue(fields.confidenceBasisPoints), sqlValue(fields.qualityState),
                sqlValue(fields.issueState), sqlValue(fields.reviewState),
                sqlValue(fields.createdAt), sqlValue(fields.updatedAt)}) {}

DocumentCandidateFieldRow::DocumentCandidateFieldRow(QList<SqlValue> values)
    : TableRow(DocumentCandidateFieldRowsTable::instance(), std::move(values)) {}

DocumentCandidateFieldRow DocumentCandidateFieldRow::copyWith(const Changes& changes) const {
    return DocumentCandidateFieldRow(
        replacedValues({changes.id.sqlSlot(), changes.jobId.sqlSlot(), changes.pageId.sqlSlot(),
                        changes.fieldKind.sqlSlot(), changes.normalizedValue.sqlSlot(),
                        changes.safeDisplayValue.sqlSlot(), changes.sourceRegionJson.sqlSlot(),
                        changes.confidenceBasisPoints.sqlSlot(), changes.qualityState.sqlSlot(),
                        changes.issueState.sqlSlot(), changes.reviewState.sqlSlot(),
                        changes.createdAt.sqlSlot(), changes.updatedAt.sqlSlot()}));
}

DocumentCandidateFieldRowsTable::DocumentCandidateFieldRowsTable()
    : TypedTable(document_extraction_tables::documentCandidateFieldRows(),
                 QStringLiteral("DocumentCandidateFieldRow")) {}

const DocumentCandidateFieldRowsTable& DocumentCandidateFieldRowsTable::instance() {
    static const DocumentCandidateFieldRowsTable table;
    return table;
}

std::expected<DocumentCandidateFieldRow, InternalPersistenceError>
DocumentCandidateFieldRowsTable::map(const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return DocumentCandidateFieldRow(std::move(*values));
}

}  // namespace corvel::data
