#include "corvel_data/tables/attachment_owner_link_row.h"

#include "corvel_data/tables/attachment_tables.h"

#include <utility>

namespace corvel::data {

AttachmentOwnerLinkRow::AttachmentOwnerLinkRow(const Fields& fields)
    : TableRow(AttachmentOwnerLinkRowsTable::instance(),
               {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.attachmentId),
                sqlValue(fields.ownerKind), sqlValue(fields.ownerId), sqlValue(fields.state),
                sqlValue(fields.version), sqlValue(fields.idempotencyKey),
                sqlValue(fields.auditCorrelationId), sqlValue(fields.createdAt),
                sqlValue(fields.updatedAt), sqlValue(fields.unlinkedAt)}) {}

AttachmentOwnerLinkRow::AttachmentOwnerLinkRow(QList<SqlValue> values)
    : TableRow(AttachmentOwnerLinkRowsTable::instance(), std::move(values)) {}

AttachmentOwnerLinkRow AttachmentOwnerLinkRow::copyWith(const Changes& changes) const {
    return AttachmentOwnerLinkRow(replacedValues(
        {changes.id.sqlSlot(), changes.portfolioId.sqlSlot(), changes.attachmentId.sqlSlot(),
         changes.ownerKind.sqlSlot(), changes.ownerId.sqlSlot(), changes.state.sqlSlot(),
         changes.version.sqlSlot(), changes.idempotencyKey.sqlSlot(),
         changes.auditCorrelationId.sqlSlot(), changes.createdAt.sqlSlot(),
         changes.updatedAt.sqlSlot(), changes.unlinkedAt.sqlSlot()}));
}

AttachmentOwnerLinkRowsTable::AttachmentOwnerLinkRowsTable()
    : TypedTable(attachment_tables::attachmentOwnerLinkRows(),
                 QStringLiteral("AttachmentOwnerLinkRow"), QString(),
                 TypedTable::InsertCheck::givenValues) {}

const AttachmentOwnerLinkRowsTable& AttachmentOwnerLinkRowsTable::instance() {
    static const AttachmentOwnerLinkRowsTable table;
    return table;
}

std::expected<AttachmentOwnerLinkRow, InternalPersistenceError> AttachmentOwnerLinkRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return AttachmentOwnerLinkRow(std::move(*values));
}

}  // namespace corvel::data
