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

// A row of `dashboard_widget_instances`: one widget placed on a dashboard. Written only by
// literal statements of the configuration history repository, so the table has no companion.
class DashboardWidgetInstanceRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString dashboardId;
        QString stableWidgetId;
        QString widgetTypeId;
        std::int64_t orderKey = 0;
        QString sizeId;
        bool enabled = true;
        QString configurationJson;
        std::int64_t configurationVersion = 1;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> archivedAt;
    };

    explicit DashboardWidgetInstanceRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& dashboardId() const { return textAt(1); }
    const QString& stableWidgetId() const { return textAt(2); }
    const QString& widgetTypeId() const { return textAt(3); }
    std::int64_t orderKey() const { return integerAt(4); }
    const QString& sizeId() const { return textAt(5); }
    bool enabled() const { return booleanAt(6); }
    const QString& configurationJson() const { return textAt(7); }
    std::int64_t configurationVersion() const { return integerAt(8); }
    const QString& createdAt() const { return textAt(9); }
    const QString& updatedAt() const { return textAt(10); }
    std::optional<QString> archivedAt() const { return optionalTextAt(11); }

private:
    friend class DashboardWidgetInstanceRowsTable;
    explicit DashboardWidgetInstanceRow(QList<SqlValue> values);
};

// The typed side of the table: reads result rows as `DashboardWidgetInstanceRow`.
class DashboardWidgetInstanceRowsTable final : public TypedTable {
public:
    static const DashboardWidgetInstanceRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<DashboardWidgetInstanceRow, InternalPersistenceError> map(
        const ResultRow& row, QStringView prefix = {}) const;

private:
    DashboardWidgetInstanceRowsTable();
};

}  // namespace corvel::data
