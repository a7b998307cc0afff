#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/tables/table_descriptor.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// One object of the declared schema: a typed table or one of its named indexes.
struct SchemaEntity {
    enum class Kind { table, index };

    Kind kind = Kind::table;
    // The SQL name ("schema_metadata", "portfolios_one_active").
    QString name;
    // The accessor of the database object: the table's row accessor ("schemaMetadataRows") or
    // the camel-case index name ("portfoliosOneActive").
    QString descriptor;
    // The table the object belongs to (its own name for a table).
    QString table;
    // The statement that creates it on a new database.
    QString createStatement;
    // The table definition; nullptr for an index.
    const TableDescriptor* definition = nullptr;
};

// The 166 declared objects of schema 61 in their fixed order: the 49 tables (schema_metadata
// first, backup_history last), then the 117 indexes (portfolios_one_active first,
// backup_history_list last). The other 51 tables, 40 indexes and every trigger come from the
// creation steps that follow.
const QList<SchemaEntity>& allSchemaEntities();
// The declared tables only, in the same order.
QList<SchemaEntity> allTables();

// Creates every declared object in order, so that all tables exist before any index and no
// trigger exists yet. Opens no transaction.
std::expected<void, PersistenceError> createDeclaredPortfolioSchema(sqlite::Connection& connection);

// "portfolios_one_active" -> "portfoliosOneActive".
QString camelCaseName(const QString& snakeCase);

}  // namespace corvel::data
