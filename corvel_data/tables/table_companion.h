#pragma once

#include "corvel_data/tables/sql_value.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::data {

class TypedTable;

// What every companion shares: one slot per column of its table, in column order, each absent
// (nullopt) or present with a value in stored form (a present NULL writes NULL). A companion
// carries a partial row for an insert or an update; the table's companion classes add the
// typed constructors. The row id is never set nor written by this program, so it has no slot
// to fill; it is printed as absent.
class TableCompanion {
public:
    const TypedTable& table() const { return *table_; }
    const QList<std::optional<SqlValue>>& columnSlots() const { return slots_; }

    // Exactly the present slots, in column order, under their SQL names.
    ColumnValues columnValues() const;
    // "PropertyScopeRowsCompanion(id: present(...), ..., archivedAt: absent, rowid: absent)";
    // a present NULL prints as present(null).
    QString toString() const;

    friend bool operator==(const TableCompanion& a, const TableCompanion& b) {
        return a.table_ == b.table_ && a.slots_ == b.slots_;
    }

protected:
    // Throws std::invalid_argument unless there is one slot per column and every present value
    // other than NULL is of its column's kind.
    TableCompanion(const TypedTable& table, QList<std::optional<SqlValue>> columnSlots);

private:
    const TypedTable* table_;
    QList<std::optional<SqlValue>> slots_;
};

}  // namespace corvel::data
