#pragma once

#include "corvel_data/capture/native_table.h"

#include <QList>

namespace corvel::data {

// The workspace tables of schema 61 whose row changes native capture observes: every table but
// schema_metadata, in ascending order of name, each with every column (storage and nullability
// as the schema declares them) and its primary key. Fixed data: built once on first use, shared
// by every reader and never changed. A consumer that needs another table appends it to a copy.
const QList<NativeTableV1>& canonicalNativeTablesV61();

}  // namespace corvel::data
