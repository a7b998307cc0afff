#include "corvel_data/tables/sql_value.h"

#include "corvel_data/sqlite/statement.h"

namespace corvel::data {

ResultRow currentResultRow(const sqlite::Statement& statement) {
    ResultRow row;
    for (int column = 0; column < statement.columnCount(); ++column) {
        SqlValue value;
        switch (statement.columnType(column)) {
            case sqlite::ColumnType::Integer:
                value = statement.columnInt64(column);
                break;
            case sqlite::ColumnType::Real:
                value = statement.columnDouble(column);
                break;
            case sqlite::ColumnType::Text:
                value = statement.columnText(column);
                break;
            case sqlite::ColumnType::Blob:
                value = statement.columnBlob(column);
                break;
            case sqlite::ColumnType::Null:
                value = nullptr;
                break;
        }
        row.insert(statement.columnName(column), std::move(value));
    }
    return row;
}

}  // namespace corvel::data
