#include "corvel_data/persistence/named_column_row.h"

#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/sqlite/statement.h"

#include <utility>

namespace corvel::data {

using persistence_raise::raiseInternal;

QHash<QString, int> NamedColumnRow::columnsOf(const sqlite::Statement& statement) {
    QHash<QString, int> columns;
    for (int column = 0; column < statement.columnCount(); ++column) {
        columns.insert(statement.columnName(column), column);
    }
    return columns;
}

int NamedColumnRow::index(const char* name) const {
    const auto found = columns_->constFind(QString::fromLatin1(name));
    if (found == columns_->cend()) {
        raiseInternal("stored_column_missing");
    }
    return *found;
}

std::optional<QString> NamedColumnRow::optionalText(const char* name) const {
    const int column = index(name);
    if (row_->isNull(column)) {
        return std::nullopt;
    }
    if (row_->columnType(column) != sqlite::ColumnType::Text) {
        raiseInternal("stored_text_invalid");
    }
    return row_->columnText(column);
}

QString NamedColumnRow::text(const char* name) const {
    auto value = optionalText(name);
    if (!value) {
        raiseInternal("stored_value_null");
    }
    return std::move(*value);
}

std::optional<std::int64_t> NamedColumnRow::optionalInteger(const char* name) const {
    const int column = index(name);
    if (row_->isNull(column)) {
        return std::nullopt;
    }
    if (row_->columnType(column) != sqlite::ColumnType::Integer) {
        raiseInternal("stored_integer_invalid");
    }
    return row_->columnInt64(column);
}

std::int64_t NamedColumnRow::integer(const char* name) const {
    const auto value = optionalInteger(name);
    if (!value) {
        raiseInternal("stored_value_null");
    }
    return *value;
}

std::optional<domain::DomainId> NamedColumnRow::optionalId(const char* name) const {
    const auto value = optionalText(name);
    return value ? std::optional(parsedId(*value)) : std::nullopt;
}

domain::LocalDate NamedColumnRow::date(const char* name) const {
    auto date = domain::LocalDate::parse(text(name));
    if (!date) {
        raiseInternal("stored_date_invalid");
    }
    return std::move(*date);
}

std::optional<domain::LocalDate> NamedColumnRow::optionalDate(const char* name) const {
    return optionalText(name) ? std::optional(date(name)) : std::nullopt;
}

domain::Instant NamedColumnRow::instant(const char* name) const {
    const auto instant = readStoredInstant(text(name));
    if (!instant) {
        raiseInternal("stored_instant_invalid");
    }
    return *instant;
}

std::optional<domain::Instant> NamedColumnRow::optionalInstant(const char* name) const {
    return optionalText(name) ? std::optional(instant(name)) : std::nullopt;
}

domain::DomainId NamedColumnRow::parsedId(const QString& text) {
    auto id = domain::DomainId::tryParse(text);
    if (!id) {
        raiseInternal("stored_id_invalid");
    }
    return std::move(*id);
}

}  // namespace corvel::data
