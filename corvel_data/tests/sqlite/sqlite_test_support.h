#pragma once

#include "corvel_data/sqlite/connection.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace corvel::data::sqlite::testing {

// Gives a fresh temporary directory per test and opens real database files in it.
class SqliteTest : public ::testing::Test {
protected:
    QString pathOf(const QString& name) const { return dir_.filePath(name); }

    Connection open(const QString& name = QStringLiteral("test.sqlite3"),
                    OpenOptions options = {}) {
        auto connection = Connection::open(pathOf(name), options);
        if (!connection) {
            // gtest reports the exception as the test's failure.
            throw std::runtime_error("open failed: " + connection.error().toString().toStdString());
        }
        return std::move(*connection);
    }

    static void ok(const std::expected<void, SqliteError>& result) {
        ASSERT_TRUE(result.has_value()) << result.error().toString().toStdString();
    }

    // Every row of a query, each column as text ("NULL" for NULL), one line per row.
    static QStringList rows(Connection& connection, QByteArrayView sql) {
        QStringList lines;
        auto statement = connection.prepare(sql);
        if (!statement) {
            ADD_FAILURE() << statement.error().toString().toStdString();
            return lines;
        }
        auto done = statement->forEach([&](const Statement& row) {
            QStringList cells;
            for (int i = 0; i < row.columnCount(); ++i) {
                cells << (row.isNull(i) ? QStringLiteral("NULL") : row.columnText(i));
            }
            lines << cells.join(u'|');
        });
        if (!done) {
            ADD_FAILURE() << done.error().toString().toStdString();
        }
        return lines;
    }

private:
    QTemporaryDir dir_;
};

}  // namespace corvel::data::sqlite::testing
