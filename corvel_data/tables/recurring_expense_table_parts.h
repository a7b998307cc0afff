#pragma once

#include "corvel_data/persistence/persistence_error.h"

#include <QString>
#include <QStringList>

#include <expected>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// What the table, trigger and migration files of the recurring expense tables share.
namespace recurring_expense_tables::parts {
// The membership check of the metadata step; the draft step replaces it.
extern const QString metadataMembershipCheck;
extern const QString arrayMembershipCheck;

extern const QStringList triggerNames;

QString templatesStatement();
QString occurrencesStatement(const QString& membershipCheck);

// The shape the stored occurrences table has, which decides the trigger texts.
struct RecurringShape {
    bool metadata = false;
    bool drafts = false;
};

std::expected<RecurringShape, PersistenceError> storedShape(sqlite::Connection& connection);

}  // namespace recurring_expense_tables::parts
}  // namespace corvel::data
