#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/tables/table_row.h"
#include "corvel_data/tables/typed_table.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <expected>
#include <optional>

namespace corvel::data {

// A row of `saved_comparisons`: one saved comparison of two periods of a portfolio, its definition
// as JSON texts and its updated_at, which every change moves forward.
class SavedComparisonRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString displayName;
        QString periodAPresetId;
        QString periodAStart;
        QString periodAEndExclusive;
        QString periodBPresetId;
        QString periodBStart;
        QString periodBEndExclusive;
        QString scopeKind;
        QString selectionJson;
        QString metricIdsJson;
        QString categoryIdsJson;
        QString basisId;
        QString provenanceFiltersJson;
        QString dateTagIdsJson;
        bool partialPeriods = false;
        bool equivalentPeriods = false;
        std::int64_t configurationVersion = 0;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> archivedAt;
    };

    explicit SavedComparisonRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& displayName() const { return textAt(2); }
    const QString& periodAPresetId() const { return textAt(3); }
    const QString& periodAStart() const { return textAt(4); }
    const QString& periodAEndExclusive() const { return textAt(5); }
    const QString& periodBPresetId() const { return textAt(6); }
    const QString& periodBStart() const { return textAt(7); }
    const QString& periodBEndExclusive() const { return textAt(8); }
    const QString& scopeKind() const { return textAt(9); }
    const QString& selectionJson() const { return textAt(10); }
    const QString& metricIdsJson() const { return textAt(11); }
    const QString& categoryIdsJson() const { return textAt(12); }
    const QString& basisId() const { return textAt(13); }
    const QString& provenanceFiltersJson() const { return textAt(14); }
    const QString& dateTagIdsJson() const { return textAt(15); }
    bool partialPeriods() const { return booleanAt(16); }
    bool equivalentPeriods() const { return booleanAt(17); }
    std::int64_t configurationVersion() const { return integerAt(18); }
    const QString& createdAt() const { return textAt(19); }
    const QString& updatedAt() const { return textAt(20); }
    std::optional<QString> archivedAt() const { return optionalTextAt(21); }

private:
    friend class SavedComparisonRowsTable;
    explicit SavedComparisonRow(QList<SqlValue> values);
};

// The typed side of the table: reads result rows as `SavedComparisonRow`.
class SavedComparisonRowsTable final : public TypedTable {
public:
    static const SavedComparisonRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<SavedComparisonRow, InternalPersistenceError> map(const ResultRow& row,
                                                                    QStringView prefix = {}) const;

private:
    SavedComparisonRowsTable();
};

}  // namespace corvel::data
