#pragma once

#include "corvel_data/tables/property_group_membership_scope_row.h"
#include "corvel_data/tables/property_group_scope_row.h"
#include "corvel_data/tables/property_scope_row.h"
#include "corvel_data/tables/sql_value.h"
#include "corvel_data/tests/capture/fresh_workspace_fixture.h"
#include "corvel_data/tests/core_schema_fixture.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <expected>

namespace corvel::data::testing {

inline const QString typedRowsPortfolio = QStringLiteral("01890a5d-ac96-7000-8000-000000000001");
inline const QString typedRowsOtherPortfolio =
    QStringLiteral("01890a5d-ac96-7000-8000-000000000002");
inline const QString typedRowsInstant = QStringLiteral("2025-03-01T10:00:00.000Z");

// "01890a5d-ac96-7000-8000-0000000001nn": a valid identifier per small number.
inline QString typedRowsId(int number) {
    return QStringLiteral("01890a5d-ac96-7000-8000-%1").arg(number, 12, 10, QLatin1Char('0'));
}

// A property companion with every required slot: Sea View in USD, Chicago time.
inline PropertyScopeRowsCompanion::Slots propertySlots(const QString& id) {
    PropertyScopeRowsCompanion::Slots given;
    given.id = id;
    given.portfolioId = typedRowsPortfolio;
    given.displayName = QStringLiteral("Sea View");
    given.currencyCode = QStringLiteral("USD");
    given.timeZoneId = QStringLiteral("America/Chicago");
    given.createdAt = typedRowsInstant;
    given.updatedAt = typedRowsInstant;
    return given;
}

inline PropertyScopeRow::Fields propertyFields(const QString& id) {
    return {.id = id,
            .portfolioId = typedRowsPortfolio,
            .displayName = QStringLiteral("Sea View"),
            .currencyCode = QStringLiteral("USD"),
            .timeZoneId = QStringLiteral("America/Chicago"),
            .sourceListingKey = std::nullopt,
            .createdAt = typedRowsInstant,
            .updatedAt = typedRowsInstant,
            .archivedAt = std::nullopt};
}

// A copy of a schema-61 workspace file with an active portfolio and an inactive second one.
class TypedRowsTest : public FreshWorkspaceTest {
protected:
    void SetUp() override {
        db = openDesktopConnection(freshCopy());
        for (const auto& [id, active] :
             {std::pair{typedRowsPortfolio, 1}, std::pair{typedRowsOtherPortfolio, 0}}) {
            ok(
                db.run("INSERT INTO portfolios (id, display_name, is_active, created_at, "
                       "updated_at) VALUES (?, 'Portfolio', ?, ?3, ?3)",
                       QStringView(id), active, QStringView(typedRowsInstant)));
        }
    }

    // Every row of `sql`, each as a result row.
    QList<ResultRow> resultRows(const QString& sql) {
        QList<ResultRow> found;
        auto statement = db.prepare(sql.toUtf8());
        if (!statement) {
            ADD_FAILURE() << statement.error().toString().toStdString();
            return found;
        }
        auto read = statement->forEach(
            [&](const sqlite::Statement& row) { found << currentResultRow(row); });
        if (!read) {
            ADD_FAILURE() << read.error().toString().toStdString();
        }
        return found;
    }

    static void written(const std::expected<void, PersistenceError>& result) {
        ASSERT_TRUE(result.has_value()) << describe(result.error());
    }

    sqlite::Connection db = sqlite::Connection::open(QStringLiteral(":memory:")).value();
};

}  // namespace corvel::data::testing
