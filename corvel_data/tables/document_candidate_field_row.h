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

// A row of `document_candidate_fields`: one value read from a document, awaiting or past the
// owner's review, as the table declares it. The provenance and disposition columns that a later
// step appends are not part of it: a typed insert leaves them to their defaults.
class DocumentCandidateFieldRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString jobId;
        std::optional<QString> pageId;
        QString fieldKind;
        std::optional<QString> normalizedValue;
        std::optional<QString> safeDisplayValue;
        std::optional<QString> sourceRegionJson;
        std::optional<std::int64_t> confidenceBasisPoints;
        QString qualityState;
        QString issueState;
        QString reviewState;
        QString createdAt;
        QString updatedAt;
    };

    // What copyWith replaces: every slot absent unless set. A nullable field set to
    // std::nullopt is emptied; an absent slot keeps the current value.
    struct Changes {
        ColumnSlot<QString> id{};
        ColumnSlot<QString> jobId{};
        ColumnSlot<std::optional<QString>> pageId{};
        ColumnSlot<QString> fieldKind{};
        ColumnSlot<std::optional<QString>> normalizedValue{};
        ColumnSlot<std::optional<QString>> safeDisplayValue{};
        ColumnSlot<std::optional<QString>> sourceRegionJson{};
        ColumnSlot<std::optional<std::int64_t>> confidenceBasisPoints{};
        ColumnSlot<QString> qualityState{};
        ColumnSlot<QString> issueState{};
        ColumnSlot<QString> reviewState{};
        ColumnSlot<QString> createdAt{};
        ColumnSlot<QString> updatedAt{};
    };

    explicit DocumentCandidateFieldRow(const Fields& fields);

    // A copy with every set slot in place of its field.
    DocumentCandidateFieldRow copyWith(const Changes& changes) const;

    const QString& id() const { return textAt(0); }
    const QString& jobId() const { return textAt(1); }
    std::optional<QString> pageId() const { return optionalTextAt(2); }
    const QString& fieldKind() const { return textAt(3); }
    std::optional<QString> normalizedValue() const { return optionalTextAt(4); }
    std::optional<QString> safeDisplayValue() const { return optionalTextAt(5); }
    std::optional<QString> sourceRegionJson() const { return optionalTextAt(6); }
    std::optional<std::int64_t> confidenceBasisPoints() const { return optionalIntegerAt(7); }
    const QString& qualityState() const { return textAt(8); }
    const QString& issueState() const { return textAt(9); }
    const QString& reviewState() const { return textAt(10); }
    const QString& createdAt() const { return textAt(11); }
    const QString& updatedAt() const { return textAt(12); }

private:
    friend class DocumentCandidateFieldRowsTable;
    explicit DocumentCandidateFieldRow(QList<SqlValue> values);
};

// The typed side of `documentCandidateFieldRows`: reads result rows as `DocumentCandidateFieldRow`,
// ignoring any result column the declaration does not name.
class DocumentCandidateFieldRowsTable final : public TypedTable {
public:
    static const DocumentCandidateFieldRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<DocumentCandidateFieldRow, InternalPersistenceError> map(
        const ResultRow& row, QStringView prefix = {}) const;

private:
    DocumentCandidateFieldRowsTable();
};

}  // namespace corvel::data
