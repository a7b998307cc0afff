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

// A row of `saved_rankings`: one saved ranking over one period of a portfolio.
class SavedRankingRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString displayName;
        QString entityTypeId;
        QString periodPresetId;
        QString periodStart;
        QString periodEndExclusive;
        QString metricId;
        std::optional<QString> categoryId;
        QString basisId;
        QString directionId;
        QString sharedCostHandlingId;
        QString tiePolicyId;
        QString unavailablePolicyId;
        QString overlapDisclosureJson;
        std::int64_t configurationVersion = 0;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> archivedAt;
    };

    explicit SavedRankingRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& displayName() const { return textAt(2); }
    const QString& entityTypeId() const { return textAt(3); }
    const QString& periodPresetId() const { return textAt(4); }
    const QString& periodStart() const { return textAt(5); }
    const QString& periodEndExclusive() const { return textAt(6); }
    const QString& metricId() const { return textAt(7); }
    std::optional<QString> categoryId() const { return optionalTextAt(8); }
    const QString& basisId() const { return textAt(9); }
    const QString& directionId() const { return textAt(10); }
    const QString& sharedCostHandlingId() const { return textAt(11); }
    const QString& tiePolicyId() const { return textAt(12); }
    const QString& unavailablePolicyId() const { return textAt(13); }
    const QString& overlapDisclosureJson() const { return textAt(14); }
    std::int64_t configurationVersion() const { return integerAt(15); }
    const QString& createdAt() const { return textAt(16); }
    const QString& updatedAt() const { return textAt(17); }
    std::optional<QString> archivedAt() const { return optionalTextAt(18); }

private:
    friend class SavedRankingRowsTable;
    explicit SavedRankingRow(QList<SqlValue> values);
};

// The typed side of the table: reads result rows as `SavedRankingRow`.
class SavedRankingRowsTable final : public TypedTable {
public:
    static const SavedRankingRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<SavedRankingRow, InternalPersistenceError> map(const ResultRow& row,
                                                                 QStringView prefix = {}) const;

private:
    SavedRankingRowsTable();
};

}  // namespace corvel::data
