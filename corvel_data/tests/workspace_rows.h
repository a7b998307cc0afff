#pragma once

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/migrations/portfolio_schema_migration.h"
#include "corvel_data/sqlite/connection.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <utility>

namespace corvel::data::testing {

inline void execOrThrow(sqlite::Connection& connection, const QString& sql) {
    if (auto done = connection.exec(sql.toUtf8()); !done) {
        throw std::runtime_error(done.error().toString().toStdString());
    }
}

// A new schema-61 workspace file at `path`, created by this build's migration strategy.
inline sqlite::Connection createWorkspace(const QString& path) {
    // Test files need no durability; creation runs hundreds of statements outside a transaction.
    sqlite::OpenOptions options;
    options.synchronous = sqlite::Synchronous::Off;
    auto connection = sqlite::Connection::open(path, options);
    if (!connection) {
        throw std::runtime_error(connection.error().toString().toStdString());
    }
    PortfolioDatabase database(std::move(*connection),
                               std::make_shared<PortfolioSchemaMigration>());
    if (!database.ensureOpen()) {
        throw std::runtime_error("workspace creation failed");
    }
    return std::move(database.connection());
}

using RowValues = QList<std::pair<QString, QVariant>>;

// Inserts one row, giving every NOT NULL column without a default that `values` leaves out a
// placeholder ('x' for text, 1 otherwise). For rows that the tests place on purpose, with the
// triggers, checks or foreign keys that would refuse them switched off by the caller.
inline void insertRow(sqlite::Connection& connection, const QString& table,
                      const RowValues& values) {
    QStringList names;
    QList<QVariant> bound;
    for (const auto& [name, value] : values) {
        names << name;
        bound << value;
    }
    auto columns =
        connection.prepare("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(?)");
    if (!columns) {
        throw std::runtime_error("table info");
    }
    columns->bind(1, QStringView(table));
    auto read = columns->forEach([&](const sqlite::Statement& column) {
        const QString name = column.columnText(0);
        if (column.columnInt64(2) == 1 && column.isNull(3) && !names.contains(name)) {
            names << name;
            bound << (column.columnText(1).toUpper() == u"TEXT" ? QVariant(QStringLiteral("x"))
                                                                : QVariant(1));
        }
    });
    if (!read) {
        throw std::runtime_error("table info");
    }
    QStringList placeholders;
    for (qsizetype i = 0; i < names.size(); ++i) {
        placeholders << QStringLiteral("?");
    }
    auto statement = connection.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(table, names.join(u','), placeholders.join(u','))
                                            .toUtf8());
    if (!statement) {
        throw std::runtime_error(statement.error().toString().toStdString());
    }
    for (qsizetype i = 0; i < bound.size(); ++i) {
        const QVariant& value = bound.at(i);
        const int index = static_cast<int>(i + 1);
        if (value.isNull()) {
            statement->bindNull(index);
        } else if (value.typeId() == QMetaType::QString) {
            statement->bind(index, QStringView(value.toString()));
        } else if (value.typeId() == QMetaType::Double) {
            statement->bind(index, value.toDouble());
        } else if (value.typeId() == QMetaType::QByteArray) {
            statement->bind(index, value.toByteArray());
        } else {
            statement->bind(index, value.toLongLong());
        }
    }
    if (auto done = statement->run(); !done) {
        throw std::runtime_error(done.error().toString().toStdString());
    }
}

// Drops the triggers of `tables` for the lifetime of the object and creates them again from
// their saved texts, so the schema ends exactly as it was.
class TriggersSuspended {
public:
    TriggersSuspended(sqlite::Connection& connection, const QStringList& tables)
        : connection_(connection) {
        auto statement = connection.prepare(
            "SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name");
        auto read = statement->forEach([&](const sqlite::Statement& row) {
            if (tables.contains(row.columnText(1))) {
                saved_.append({row.columnText(0), row.columnText(2)});
            }
        });
        if (!read) {
            throw std::runtime_error("triggers");
        }
        for (const auto& [name, sql] : saved_) {
            execOrThrow(connection, QStringLiteral("DROP TRIGGER \"%1\"").arg(name));
        }
    }
    TriggersSuspended(const TriggersSuspended&) = delete;
    TriggersSuspended& operator=(const TriggersSuspended&) = delete;
    ~TriggersSuspended() {
        for (const auto& [name, sql] : saved_) {
            (void)connection_.exec(sql.toUtf8());
        }
    }

private:
    sqlite::Connection& connection_;
    QList<std::pair<QString, QString>> saved_;
};

}  // namespace corvel::data::testing
