#pragma once

#include "corvel_data/tables/sql_value.h"

#include <QList>
#include <QStringList>

namespace corvel::data {

// One entry of a portfolio's counterparty directory as the directory read gives it: the entry's
// row with every column by name, its alias rows (by lower-cased alias, then id), and the ids of
// its eligible categories and of its selected listings (each ascending).
struct StoredCounterpartyDirectoryRecord {
    ResultRow entry;
    QList<ResultRow> aliases;
    QStringList categoryIds;
    QStringList propertyIds;
};

}  // namespace corvel::data
