#pragma once

// Rows of `document_local_mappings` as records, for the mapping operations of
// SqlDocumentRepository. Not for other callers.

#include "corvel_data/tables/sql_value.h"
#include "corvel_domain/document_processing/document_local_mapping_record.h"

namespace corvel::data::document_mapping_rows {

// One row (every column under its SQL name, as SELECT * gives it). A value that does not
// convert (an id that is not a canonical record id, an instant that does not parse, a name
// outside its enumeration, a missing or mistyped column) or a record the domain refuses is
// raised as an internal persistence error: the operation that read it fails as a whole.
domain::DocumentLocalMappingRecord mappingFromRow(const ResultRow& row);

}  // namespace corvel::data::document_mapping_rows
