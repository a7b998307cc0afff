#include "corvel_data/configuration_history/stored_row.h"

#include "corvel_data/persistence/persistence_raise.h"

#include <variant>

namespace corvel::data {

const SqlValue& StoredRow::at(const QString& column) const {
    const auto found = row_.constFind(column);
    if (found == row_.constEnd()) {
        persistence_raise::raiseInternal("stored_row_column_missing");
    }
    return *found;
}

QString StoredRow::text(const QString& column) const {
    if (const auto* value = std::get_if<QString>(&at(column))) {
        return *value;
    }
    persistence_raise::raiseInternal("stored_row_text_expected");
}

std::optional<QString> StoredRow::optionalText(const QString& column) const {
    if (std::holds_alternative<std::nullptr_t>(at(column))) {
        return std::nullopt;
    }
    return text(column);
}

std::int64_t StoredRow::integer(const QString& column) const {
    if (const auto* value = std::get_if<std::int64_t>(&at(column))) {
        return *value;
    }
    persistence_raise::raiseInternal("stored_row_integer_expected");
}

std::optional<std::int64_t> StoredRow::optionalInteger(const QString& column) const {
    if (std::holds_alternative<std::nullptr_t>(at(column))) {
        return std::nullopt;
    }
    return integer(column);
}

bool StoredRow::boolean(const QString& column) const {
    return integer(column) != 0;
}

}  // namespace corvel::data
