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

// A row of `attachment_revisions`: one stored file version of an attachment. Its content
// columns never change once written; only the lifecycle and updatedAt move.
class AttachmentRevisionRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString attachmentId;
        QString portfolioId;
        std::int64_t revisionSequence = 0;
        QString role;
        QString detectedType;
        QString detectedMimeType;
        std::optional<QString> sourceToken;
        std::optional<QString> normalizedToken;
        QString sourceHash;
        std::optional<QString> normalizedHash;
        std::int64_t sourceByteCount = 0;
        std::optional<std::int64_t> normalizedByteCount;
        std::optional<std::int64_t> pixelWidth;
        std::optional<std::int64_t> pixelHeight;
        std::optional<std::int64_t> pageCount;
        QString acquisitionKind;
        QString acquiredAtLocal;
        QString inputPolicyVersion;
        QString normalizationVersion;
        bool locationMetadataRemoved = false;
        QString metadataRemovalResultCode;
        QString lifecycle;
        QString idempotencyKey;
        QString auditCorrelationId;
        QString createdAt;
        QString updatedAt;
    };

    // What copyWith replaces: every slot absent unless set. A nullable field set to
    // std::nullopt is emptied; an absent slot keeps the current value.
    struct Changes {
        ColumnSlot<QString> id{};
        ColumnSlot<QString> attachmentId{};
        ColumnSlot<QString> portfolioId{};
        ColumnSlot<std::int64_t> revisionSequence{};
        ColumnSlot<QString> role{};
        ColumnSlot<QString> detectedType{};
        ColumnSlot<QString> detectedMimeType{};
        ColumnSlot<std::optional<QString>> sourceToken{};
        ColumnSlot<std::optional<QString>> normalizedToken{};
        ColumnSlot<QString> sourceHash{};
        ColumnSlot<std::optional<QString>> normalizedHash{};
        ColumnSlot<std::int64_t> sourceByteCount{};
        ColumnSlot<std::optional<std::int64_t>> normalizedByteCount{};
        ColumnSlot<std::optional<std::int64_t>> pixelWidth{};
        ColumnSlot<std::optional<std::int64_t>> pixelHeight{};
        ColumnSlot<std::optional<std::int64_t>> pageCount{};
        ColumnSlot<QString> acquisitionKind{};
        ColumnSlot<QString> acquiredAtLocal{};
        ColumnSlot<QString> inputPolicyVersion{};
        ColumnSlot<QString> normalizationVersion{};
        ColumnSlot<bool> locationMetadataRemoved{};
        ColumnSlot<QString> metadataRemovalResultCode{};
        ColumnSlot<QString> lifecycle{};
        ColumnSlot<QString> idempotencyKey{};
        ColumnSlot<QString> auditCorrelationId{};
        ColumnSlot<QString> createdAt{};
        ColumnSlot<QString> updatedAt{};
    };

    explicit AttachmentRevisionRow(const Fields& fields);

    // A copy with every set slot in place of its field.
    AttachmentRevisionRow copyWith(const Changes& changes) const;

    const QString& id() const { return textAt(0); }
    const QString& attachmentId() const { return textAt(1); }
    const QString& portfolioId() const { return textAt(2); }
    std::int64_t revisionSequence() const { return integerAt(3); }
    const QString& role() const { return textAt(4); }
    const QString& detectedType() const { return textAt(5); }
    const QString& detectedMimeType() const { return textAt(6); }
    std::optional<QString> sourceToken() const { return optionalTextAt(7); }
    std::optional<QString> normalizedToken() const { return optionalTextAt(8); }
    const QString& sourceHash() const { return textAt(9); }
    std::optional<QString> normalizedHash() const { return optionalTextAt(10); }
    std::int64_t sourceByteCount() const { return integerAt(11); }
    std::optional<std::int64_t> normalizedByteCount() const { return optionalIntegerAt(12); }
    std::optional<std::int64_t> pixelWidth() const { return optionalIntegerAt(13); }
    std::optional<std::int64_t> pixelHeight() const { return optionalIntegerAt(14); }
    std::optional<std::int64_t> pageCount() const { return optionalIntegerAt(15); }
    const QString& acquisitionKind() const { return textAt(16); }
    const QString& acquiredAtLocal() const { return textAt(17); }
    const QString& inputPolicyVersion() const { return textAt(18); }
    const QString& normalizationVersion() const { return textAt(19); }
    bool locationMetadataRemoved() const { return booleanAt(20); }
    const QString& metadataRemovalResultCode() const { return textAt(21); }
    const QString& lifecycle() const { return textAt(22); }
    const QString& idempotencyKey() const { return textAt(23); }
    const QString& auditCorrelationId() const { return textAt(24); }
    const QString& createdAt() const { return textAt(25); }
    const QString& updatedAt() const { return textAt(26); }

private:
    friend class AttachmentRevisionRowsTable;
    explicit AttachmentRevisionRow(QList<SqlValue> values);
};

// The typed side of `attachmentRevisionRows`: reads result rows as `AttachmentRevisionRow`,
// ignoring any result column the declaration does not name.
class AttachmentRevisionRowsTable final : public TypedTable {
public:
    static const AttachmentRevisionRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<AttachmentRevisionRow, InternalPersistenceError> map(
        const ResultRow& row, QStringView prefix = {}) const;

private:
    AttachmentRevisionRowsTable();
};

}  // namespace corvel::data
