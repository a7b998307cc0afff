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

// A row of `active_scope_preferences`: the one remembered management scope of a portfolio. The
// table has no companion: its rows are written by plain SQL.
class ActiveScopePreferenceRow final : public TableRow {
public:
    struct Fields {
        QString portfolioId;
        QString scopeKind;
        std::optional<QString> targetId;
        QString selectedPropertyIdsJson;
        std::optional<QString> defaultDashboardId;
        std::optional<QString> fallbackReason;
        QString updatedAt;
    };

    explicit ActiveScopePreferenceRow(const Fields& fields);

    const QString& portfolioId() const { return textAt(0); }
    const QString& scopeKind() const { return textAt(1); }
    std::optional<QString> targetId() const { return optionalTextAt(2); }
    const QString& selectedPropertyIdsJson() const { return textAt(3); }
    std::optional<QString> defaultDashboardId() const { return optionalTextAt(4); }
    std::optional<QString> fallbackReason() const { return optionalTextAt(5); }
    const QString& updatedAt() const { return textAt(6); }

private:
    friend class ActiveScopePreferenceRowsTable;
    explicit ActiveScopePreferenceRow(QList<SqlValue> values);
};

// The typed side of the table: reads result rows as `ActiveScopePreferenceRow`.
class ActiveScopePreferenceRowsTable final : public TypedTable {
public:
    static const ActiveScopePreferenceRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<ActiveScopePreferenceRow, InternalPersistenceError> map(
        const ResultRow& row, QStringView prefix = {}) const;

private:
    ActiveScopePreferenceRowsTable();
};

}  // namespace corvel::data
