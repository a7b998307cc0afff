#include "corvel_data/tables/typed_insert.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sqlite/statement.h"
#include "corvel_data/tables/table_companion.h"
#include "corvel_data/tables/table_row.h"
#include "corvel_data/tables/typed_table.h"

#include <QStringList>

namespace corvel::data {

namespace {

void typedInsertBind(sqlite::Statement& statement, int index, const SqlValue& value) {
    std::visit(
        [&](const auto& held) {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, QString>) {
                statement.bind(index, QStringView(held));
            } else {
                statement.bind(index, held);
            }
        },
        value);
}

std::expected<void, PersistenceError> typedInsertVerified(sqlite::Connection& connection,
                                                          const TypedTable& table,
                                                          const IntegrityVerification& verification,
                                                          const ColumnValues& values) {
    if (!verification.isValid()) {
        return std::unexpected(verification.toError());
    }
    QStringList names;
    QStringList placeholders;
    for (const auto& [name, value] : values) {
        names << u'"' + name + u'"';
        placeholders << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                            .arg(table.tableName(), names.join(QStringLiteral(", ")),
                                 placeholders.join(QStringLiteral(", ")));
    auto statement = connection.prepareCached(sql.toUtf8());
    if (!statement) {
        return std::unexpected(std::move(statement.error()));
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        typedInsertBind(*statement, static_cast<int>(i + 1), values[i].second);
    }
    if (auto ran = statement->run(); !ran) {
        return std::unexpected(std::move(ran.error()));
    }
    return {};
}

}  // namespace

std::expected<void, PersistenceError> insertCompanion(sqlite::Connection& connection,
                                                      const TableCompanion& companion) {
    const TypedTable& table = companion.table();
    return typedInsertVerified(connection, table, table.validateIntegrity(companion, true),
                               companion.columnValues());
}

std::expected<void, PersistenceError> insertRow(sqlite::Connection& connection,
                                                const TableRow& row) {
    const TypedTable& table = row.table();
    return typedInsertVerified(connection, table, table.validateIntegrity(row, true),
                               row.columnValues());
}

}  // namespace corvel::data
