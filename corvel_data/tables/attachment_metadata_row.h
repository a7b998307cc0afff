#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/tables/column_slot.h"
#include "corvel_data/tables/table_row.h"
#include "corvel_data/tables/typed_table.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <expected>
#include <optional>

namespace corvel::data {

// A row of `attachment_metadata`: one document file of a portfolio with the summary of its current
// revision, the lifecycle the user sees, the storage lifecycle with its version, and its
// duplicate fingerprints. Written by statements of the document repository; typed reads and
// whole-row inserts serve the retention of unpublished document drafts.
class AttachmentMetadataRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString contentHash;
        QString mimeType;
        QString documentType;
        std::int64_t byteCount = 0;
        QString relativeToken;
        QString lifecycle;
        QString ownerKind;
        std::optional<QString> ownerId;
        std::optional<QString> documentFingerprint;
        std::optional<QString> statementFingerprint;
        QString idempotencyKey;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> finalizedAt;
        std::optional<QString> archivedAt;
        std::optional<QString> currentRevisionId;
        QString storageLifecycle;
        std::int64_t version = 0;
        std::optional<QString> safeFailureCode;
        std::optional<QString> auditCorrelationId;
        std::optional<QString> deletedAt;
    };

    // What copyWith replaces: every slot absent unless set. A nullable field set to
    // std::nullopt is emptied; an absent slot keeps the current value.
    struct Changes {
        ColumnSlot<QString> id{};
        ColumnSlot<QString> portfolioId{};
        ColumnSlot<QString> contentHash{};
        ColumnSlot<QString> mimeType{};
        ColumnSlot<QString> documentType{};
        ColumnSlot<std::int64_t> byteCount{};
        ColumnSlot<QString> relativeToken{};
        ColumnSlot<QString> lifecycle{};
        ColumnSlot<QString> ownerKind{};
        ColumnSlot<std::optional<QString>> ownerId{};
        ColumnSlot<std::optional<QString>> documentFingerprint{};
        ColumnSlot<std::optional<QString>> statementFingerprint{};
        ColumnSlot<QString> idempotencyKey{};
        ColumnSlot<QString> createdAt{};
        ColumnSlot<QString> updatedAt{};
        ColumnSlot<std::optional<QString>> finalizedAt{};
        ColumnSlot<std::optional<QString>> archivedAt{};
        ColumnSlot<std::optional<QString>> currentRevisionId{};
        ColumnSlot<QString> storageLifecycle{};
        ColumnSlot<std::int64_t> version{};
        ColumnSlot<std::optional<QString>> safeFailureCode{};
        ColumnSlot<std::optional<QString>> auditCorrelationId{};
        ColumnSlot<std::optional<QString>> deletedAt{};
    };

    explicit AttachmentMetadataRow(const Fields& fields);

    // A copy with every set slot in place of its field.
    AttachmentMetadataRow copyWith(const Changes& changes) const;

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& contentHash() const { return textAt(2); }
    const QString& mimeType() const { return textAt(3); }
    const QString& documentType() const { return textAt(4); }
    std::int64_t byteCount() const { return integerAt(5); }
    const QString& relativeToken() const { return textAt(6); }
    const QString& lifecycle() const { return textAt(7); }
    const QString& ownerKind() const { return textAt(8); }
    std::optional<QString> ownerId() const { return optionalTextAt(9); }
    std::optional<QString> documentFingerprint() const { return optionalTextAt(10); }
    std::optional<QString> statementFingerprint() const { return optionalTextAt(11); }
    const QString& idempotencyKey() const { return textAt(12); }
    const QString& createdAt() const { return textAt(13); }
    const QString& updatedAt() const { return textAt(14); }
    std::optional<QString> finalizedAt() const { return optionalTextAt(15); }
    std::optional<QString> archivedAt() const { return optionalTextAt(16); }
    std::optional<QString> currentRevisionId() const { return optionalTextAt(17); }
    const QString& storageLifecycle() const { return textAt(18); }
    std::int64_t version() const { return integerAt(19); }
    std::optional<QString> safeFailureCode() const { return optionalTextAt(20); }
    std::optional<QString> auditCorrelationId() const { return optionalTextAt(21); }
    std::optional<QString> deletedAt() const { return optionalTextAt(22); }

private:
    friend class AttachmentMetadataRowsTable;
    explicit AttachmentMetadataRow(QList<SqlValue> values);
};

// The typed side of `attachmentMetadataRows`: reads result rows as `AttachmentMetadataRow`,
// ignoring any result column the declaration does not name.
class AttachmentMetadataRowsTable final : public TypedTable {
public:
    static const AttachmentMetadataRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<AttachmentMetadataRow, InternalPersistenceError> map(
        const ResultRow& row, QStringView prefix = {}) const;

private:
    AttachmentMetadataRowsTable();
};

}  // namespace corvel::data
