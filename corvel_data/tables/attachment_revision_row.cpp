#include "corvel_data/tables/attachment_revision_row.h"

#include "corvel_data/tables/attachment_tables.h"

#include <utility>

namespace corvel::data {

AttachmentRevisionRow::AttachmentRevisionRow(const Fields& fields)
    : TableRow(AttachmentRevisionRowsTable::instance(), {sqlValue(fields.id),
                                                         sqlValue(fields.attachmentId),
                                                         sqlValue(fields.portfolioId),
                                                         sqlValue(fields.revisionSequence),
                                                         sqlValue(fields.role),
                                                         sqlValue(fields.detectedType),
                                                         sqlValue(fields.detectedMimeType),
                                                         sqlValue(fields.sourceToken),
                                                         sqlValue(fields.normalizedToken),
                                                         sqlValue(fields.sourceHash),
                                                         sqlValue(fields.normalizedHash),
                                                         sqlValue(fields.sourceByteCount),
                                                         sqlValue(fields.normalizedByteCount),
                                                         sqlValue(fields.pixelWidth),
                                                         sqlValue(fields.pixelHeight),
                                                         sqlValue(fields.pageCount),
                                                         sqlValue(fields.acquisitionKind),
                                                         sqlValue(fields.acquiredAtLocal),
                                                         sqlValue(fields.inputPolicyVersion),
                                                         sqlValue(fields.normalizationVersion),
                                                         sqlValue(fields.locationMetadataRemoved),
                                                         sqlValue(fields.metadataRemovalResultCode),
                                                         sqlValue(fields.lifecycle),
                                                         sqlValue(fields.idempotencyKey),
                                                         sqlValue(fields.auditCorrelationId),
                                                         sqlValue(fields.createdAt),
                                                         sqlValue(fields.updatedAt)}) {}

AttachmentRevisionRow::AttachmentRevisionRow(QList<SqlValue> values)
    : TableRow(AttachmentRevisionRowsTable::instance(), std::move(values)) {}

AttachmentRevisionRow AttachmentRevisionRow::copyWith(const Changes& changes) const {
    return AttachmentRevisionRow(replacedValues({changes.id.sqlSlot(),
                                                 changes.attachmentId.sqlSlot(),
                                                 changes.portfolioId.sqlSlot(),
                                                 changes.revisionSequence.sqlSlot(),
                                                 changes.role.sqlSlot(),
                                                 changes.detectedType.sqlSlot(),
                                                 changes.detectedMimeType.sqlSlot(),
                                                 changes.sourceToken.sqlSlot(),
                                                 changes.normalizedToken.sqlSlot(),
                                                 changes.sourceHash.sqlSlot(),
                                                 changes.normalizedHash.sqlSlot(),
                                                 changes.sourceByteCount.sqlSlot(),
                                                 changes.normalizedByteCount.sqlSlot(),
                                                 changes.pixelWidth.sqlSlot(),
                                                 changes.pixelHeight.sqlSlot(),
                                                 changes.pageCount.sqlSlot(),
                                                 changes.acquisitionKind.sqlSlot(),
                                                 changes.acquiredAtLocal.sqlSlot(),
                                                 changes.inputPolicyVersion.sqlSlot(),
                                                 changes.normalizationVersion.sqlSlot(),
                                                 changes.locationMetadataRemoved.sqlSlot(),
                                                 changes.metadataRemovalResultCode.sqlSlot(),
                                                 changes.lifecycle.sqlSlot(),
                                                 changes.idempotencyKey.sqlSlot(),
                                                 changes.auditCorrelationId.sqlSlot(),
                                                 changes.createdAt.sqlSlot(),
                                                 changes.updatedAt.sqlSlot()}));
}

AttachmentRevisionRowsTable::AttachmentRevisionRowsTable()
    : TypedTable(attachment_tables::attachmentRevisionRows(),
                 QStringLiteral("AttachmentRevisionRow")) {}

const AttachmentRevisionRowsTable& AttachmentRevisionRowsTable::instance() {
    static const AttachmentRevisionRowsTable table;
    return table;
}

std::expected<AttachmentRevisionRow, InternalPersistenceError> AttachmentRevisionRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return AttachmentRevisionRow(std::move(*values));
}

}  // namespace corvel::data
