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

// A row of `local_metric_targets` as its declaration knows it: the first fifteen columns. The
// dimension columns that a later step appends are read by name from query rows; `map` ignores them.
class LocalMetricTargetRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString metricId;
        QString scopeKind;
        std::optional<QString> targetId;
        std::int64_t valueNumerator = 0;
        std::int64_t valueScale = 0;
        QString valueKind;
        std::optional<QString> currencyCode;
        std::optional<QString> notes;
        QString sourceKind;
        QString effectiveFrom;
        std::optional<QString> effectiveTo;
        QString createdAt;
        std::optional<QString> archivedAt;
    };

    explicit LocalMetricTargetRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& metricId() const { return textAt(2); }
    const QString& scopeKind() const { return textAt(3); }
    std::optional<QString> targetId() const { return optionalTextAt(4); }
    std::int64_t valueNumerator() const { return integerAt(5); }
    std::int64_t valueScale() const { return integerAt(6); }
    const QString& valueKind() const { return textAt(7); }
    std::optional<QString> currencyCode() const { return optionalTextAt(8); }
    std::optional<QString> notes() const { return optionalTextAt(9); }
    const QString& sourceKind() const { return textAt(10); }
    const QString& effectiveFrom() const { return textAt(11); }
    std::optional<QString> effectiveTo() const { return optionalTextAt(12); }
    const QString& createdAt() const { return textAt(13); }
    std::optional<QString> archivedAt() const { return optionalTextAt(14); }

private:
    friend class LocalMetricTargetRowsTable;
    explicit LocalMetricTargetRow(QList<SqlValue> values);
};

// The typed side of the table: reads result rows as `LocalMetricTargetRow`.
class LocalMetricTargetRowsTable final : public TypedTable {
public:
    static const LocalMetricTargetRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<LocalMetricTargetRow, InternalPersistenceError> map(
        const ResultRow& row, QStringView prefix = {}) const;

private:
    LocalMetricTargetRowsTable();
};

}  // namespace corvel::data
