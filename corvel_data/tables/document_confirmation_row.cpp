#include "corvel_data/tables/document_confirmation_row.h"

#include "corvel_data/tables/document_extraction_tables.h"

#include <utility>

namespace corvel::data {

DocumentConfirmationRow::DocumentConfirmationRow(const Fields& fields)
    : TableRow(DocumentConfirmationRowsTable::instance(),
               {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.attachmentId),
                sqlValue(fields.jobId), sqlValue(fields.candidateId),
                sqlValue(fields.confirmedNormalizedValue), sqlValue(fields.mappingId),
                sqlValue(fields.mappingSnapshotJson), sqlValue(fields.explicitUserConfirmed),
                sqlValue(fields.state), sqlValue(fields.idempotencyKey),
                sqlValue(fields.confirmedAt), sqlValue(fields.postedAt)}) {}

DocumentConfirmationRow::DocumentConfirmationRow(QList<SqlValue> values)
    : TableRow(DocumentConfirmationRowsTable::instance(), std::move(values)) {}

DocumentConfirmationRow DocumentConfirmationRow::copyWith(const Changes& changes) const {
    return DocumentConfirmationRow(replacedValues(
        {changes.id.sqlSlot(), changes.portfolioId.sqlSlot(), changes.attachmentId.sqlSlot(),
         changes.jobId.sqlSlot(), changes.candidateId.sqlSlot(),
         changes.confirmedNormalizedValue.sqlSlot(), changes.mappingId.sqlSlot(),
         changes.mappingSnapshotJson.sqlSlot(), changes.explicitUserConfirmed.sqlSlot(),
         changes.state.sqlSlot(), changes.idempotencyKey.sqlSlot(), changes.confirmedAt.sqlSlot(),
         changes.postedAt.sqlSlot()}));
}

DocumentConfirmationRowsTable::DocumentConfirmationRowsTable()
    : TypedTable(document_extraction_tables::documentConfirmationRows(),
                 QStringLiteral("DocumentConfirmationRow")) {}

const DocumentConfirmationRowsTable& DocumentConfirmationRowsTable::instance() {
    static const DocumentConfirmationRowsTable table;
    return table;
}

std::expected<DocumentConfirmationRow, InternalPersistenceError> DocumentConfirmationRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return DocumentConfirmationRow(std::move(*values));
}

}  // namespace corvel::data
