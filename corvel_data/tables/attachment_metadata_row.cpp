#include "corvel_data/tables/attachment_metadata_row.h"

#include "corvel_data/tables/attachment_tables.h"

#include <utility>

namespace corvel::data {

AttachmentMetadataRow::AttachmentMetadataRow(const Fields& fields)
    : TableRow(AttachmentMetadataRowsTable::instance(), {sqlValue(fields.id),
                                                         sqlValue(fields.portfolioId),
                                                         sqlValue(fields.contentHash),
                                                         sqlValue(fields.mimeType),
                                                         sqlValue(fields.documentType),
                                                         sqlValue(fields.byteCount),
                                                         sqlValue(fields.relativeToken),
                                                         sqlValue(fields.lifecycle),
                                                         sqlValue(fields.ownerKind),
                                                         sqlValue(fields.ownerId),
                                                         sqlValue(fields.documentFingerprint),
                                                         sqlValue(fields.statementFingerprint),
                                                         sqlValue(fields.idempotencyKey),
                                                         sqlValue(fields.createdAt),
                                                         sqlValue(fields.updatedAt),
                                                         sqlValue(fields.finalizedAt),
                                                         sqlValue(fields.archivedAt),
                                                         sqlValue(fields.currentRevisionId),
                                                         sqlValue(fields.storageLifecycle),
                                                         sqlValue(fields.version),
                                                         sqlValue(fields.safeFailureCode),
                                                         sqlValue(fields.auditCorrelationId),
                                                         sqlValue(fields.deletedAt)}) {}

AttachmentMetadataRow::AttachmentMetadataRow(QList<SqlValue> values)
    : TableRow(AttachmentMetadataRowsTable::instance(), std::move(values)) {}

AttachmentMetadataRow AttachmentMetadataRow::copyWith(const Changes& changes) const {
    return AttachmentMetadataRow(replacedValues({changes.id.sqlSlot(),
                                                 changes.portfolioId.sqlSlot(),
                                                 changes.contentHash.sqlSlot(),
                                                 changes.mimeType.sqlSlot(),
                                                 changes.documentType.sqlSlot(),
                                                 changes.byteCount.sqlSlot(),
                                                 changes.relativeToken.sqlSlot(),
                                                 changes.lifecycle.sqlSlot(),
                                                 changes.ownerKind.sqlSlot(),
                                                 changes.ownerId.sqlSlot(),
                                                 changes.documentFingerprint.sqlSlot(),
                                                 changes.statementFingerprint.sqlSlot(),
                                                 changes.idempotencyKey.sqlSlot(),
                                                 changes.createdAt.sqlSlot(),
                                                 changes.updatedAt.sqlSlot(),
                                                 changes.finalizedAt.sqlSlot(),
                                                 changes.archivedAt.sqlSlot(),
                                                 changes.currentRevisionId.sqlSlot(),
                                                 changes.storageLifecycle.sqlSlot(),
                                                 changes.version.sqlSlot(),
                                                 changes.safeFailureCode.sqlSlot(),
                                                 changes.auditCorrelationId.sqlSlot(),
                                                 changes.deletedAt.sqlSlot()}));
}

AttachmentMetadataRowsTable::AttachmentMetadataRowsTable()
    : TypedTable(attachment_tables::attachmentMetadataRows(),
                 QStringLiteral("AttachmentMetadataRow")) {}

const AttachmentMetadataRowsTable& AttachmentMetadataRowsTable::instance() {
    static const AttachmentMetadataRowsTable table;
    return table;
}

std::expected<AttachmentMetadataRow, InternalPersistenceError> AttachmentMetadataRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return AttachmentMetadataRow(std::move(*values));
}

}  // namespace corvel::data
