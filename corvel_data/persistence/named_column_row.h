#pragma once

#include "corvel_base/text/enum_text.h"
#include "corvel_data/persistence/persistence_raise.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::data {
namespace sqlite {
class Statement;
}

// The current row of a statement, read by result column name. A missing column, a NULL where a
// value is required, a value of the wrong storage class, an id, date or instant that does not
// parse and an unknown enumeration text are raised as internal failures ("db_internal_failure").
class NamedColumnRow {
public:
    // The name-to-index map of the statement's result columns.
    static QHash<QString, int> columnsOf(const sqlite::Statement& statement);

    NamedColumnRow(const sqlite::Statement& row, const QHash<QString, int>& columns)
        : row_(&row), columns_(&columns) {}

    std::optional<QString> optionalText(const char* name) const;
    QString text(const char* name) const;
    std::optional<std::int64_t> optionalInteger(const char* name) const;
    std::int64_t integer(const char* name) const;
    domain::DomainId id(const char* name) const { return parsedId(text(name)); }
    std::optional<domain::DomainId> optionalId(const char* name) const;
    domain::LocalDate date(const char* name) const;
    std::optional<domain::LocalDate> optionalDate(const char* name) const;
    // A stored instant, held in UTC.
    domain::Instant instant(const char* name) const;
    std::optional<domain::Instant> optionalInstant(const char* name) const;
    // The enumerator whose stored text equals the column's text exactly.
    template <base::TextEnum E>
    E kind(const char* name) const {
        const auto value = base::parseEnumText<E>(text(name));
        if (!value) {
            persistence_raise::raiseInternal("stored_kind_unknown");
        }
        return *value;
    }

    static domain::DomainId parsedId(const QString& text);

private:
    int index(const char* name) const;

    const sqlite::Statement* row_;
    const QHash<QString, int>* columns_;
};

}  // namespace corvel::data
