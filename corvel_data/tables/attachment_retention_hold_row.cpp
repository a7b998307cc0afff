#include "corvel_data/tables/attachment_retention_hold_row.h"

#include "corvel_data/tables/attachment_tables.h"

#include <utility>

namespace corvel::data {

AttachmentRetentionHoldRow::AttachmentRetentionHoldRow(const Fields& fields)
    : TableRow(AttachmentRetentionHoldRowsTable::instance(),
               {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.attachmentId),
                sqlValue(fields.kind), sqlValue(fields.holderId), sqlValue(fields.state),
                sqlValue(fields.version), sqlValue(fields.idempotencyKey),
                sqlValue(fields.auditCorrelationId), sqlValue(fields.createdAt),
                sqlValue(fields.updatedAt), sqlValue(fields.releasedAt)}) {}

AttachmentRetentionHoldRow::AttachmentRetentionHoldRow(QList<SqlValue> values)
    : TableRow(AttachmentRetentionHoldRowsTable::instance(), std::move(values)) {}

AttachmentRetentionHoldRow AttachmentRetentionHoldRow::copyWith(const Changes& changes) const {
    return AttachmentRetentionHoldRow(replacedValues(
        {changes.id.sqlSlot(), changes.portfolioId.sqlSlot(), changes.attachmentId.sqlSlot(),
         changes.kind.sqlSlot(), changes.holderId.sqlSlot(), changes.state.sqlSlot(),
         changes.version.sqlSlot(), changes.idempotencyKey.sqlSlot(),
         changes.auditCorrelationId.sqlSlot(), changes.createdAt.sqlSlot(),
         changes.updatedAt.sqlSlot(), changes.releasedAt.sqlSlot()}));
}

AttachmentRetentionHoldRowsTable::AttachmentRetentionHoldRowsTable()
    : TypedTable(attachment_tables::attachmentRetentionHoldRows(),
                 QStringLiteral("AttachmentRetentionHoldRow"), QString(),
                 TypedTable::InsertCheck::givenValues) {}

const AttachmentRetentionHoldRowsTable& AttachmentRetentionHoldRowsTable::instance() {
    static const AttachmentRetentionHoldRowsTable table;
    return table;
}

std::expected<AttachmentRetentionHoldRow, InternalPersistenceError>
AttachmentRetentionHoldRowsTable::map(const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return AttachmentRetentionHoldRow(std::move(*values));
}

}  // namespace corvel::data
