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

// A row of `dashboard_definitions`: one saved dashboard of a portfolio. Dashboards are written
// only by literal statements of the configuration history repository, so the table has no
// companion.
class DashboardDefinitionRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString stableDashboardId;
        QString displayName;
        QString kind;
        QString bindingKind;
        std::optional<QString> scopeTargetId;
        QString selectedPropertyIdsJson;
        std::int64_t configurationVersion = 1;
        std::int64_t configurationSchemaVersion = 1;
        QString lifecycleState;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> archivedAt;
    };

    explicit DashboardDefinitionRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& stableDashboardId() const { return textAt(2); }
    const QString& displayName() const { return textAt(3); }
    const QString& kind() const { return textAt(4); }
    const QString& bindingKind() const { return textAt(5); }
    std::optional<QString> scopeTargetId() const { return optionalTextAt(6); }
    const QString& selectedPropertyIdsJson() const { return textAt(7); }
    std::int64_t configurationVersion() const { return integerAt(8); }
    std::int64_t configurationSchemaVersion() const { return integerAt(9); }
    const QString& lifecycleState() const { return textAt(10); }
    const QString& createdAt() const { return textAt(11); }
    const QString& updatedAt() const { return textAt(12); }
    std::optional<QString> archivedAt() const { return optionalTextAt(13); }

private:
    friend class DashboardDefinitionRowsTable;
    explicit DashboardDefinitionRow(QList<SqlValue> values);
};

// The typed side of the table: reads result rows as `DashboardDefinitionRow`.
class DashboardDefinitionRowsTable final : public TypedTable {
public:
    static const DashboardDefinitionRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<DashboardDefinitionRow, InternalPersistenceError> map(
        const ResultRow& row, QStringView prefix = {}) const;

private:
    DashboardDefinitionRowsTable();
};

}  // namespace corvel::data
