#pragma once

// Row mappings of the extraction, confirmation, mapping and link tables as the review reads
// and the reconciliation snapshot return them. Not for other callers. A value that does not
// convert (an id that is not a canonical record id, an instant that does not parse, a name
// outside its enumeration, a missing or mistyped column) or a record the domain refuses is
// raised as an internal persistence error, so the read that met it fails as a whole.

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/sql_value.h"
#include "corvel_domain/document_processing/document_confirmation_records.h"
#include "corvel_domain/document_processing/document_extraction_records.h"
#include "corvel_domain/document_processing/document_local_mapping_record.h"

#include <QHash>
#include <QList>

namespace corvel::data::document_review_mapping {

domain::DocumentLocalMappingRecord mappingFromRow(const ResultRow& row);
domain::DocumentRecordLinkRecord recordLinkFromRow(const ResultRow& row);

// The job row alone: no checkpoint revision or server digest, policy versions "legacy" and
// checkpoint version 1.
domain::DocumentExtractionJobRecord plainJobFromRow(const ResultRow& row);

// A candidate row without its idempotency key, with the given alternatives; a candidate with
// any alternative reads as a conflict whatever its stored issue state.
domain::DocumentCandidateFieldRecord candidateFromRow(const ResultRow& row,
                                                      QList<domain::DomainId> alternatives);

// The alternatives of every candidate of the job, by candidate id text, each list ordered by
// alternative id.
QHash<QString, QList<domain::DomainId>> alternativesForJob(sqlite::Connection& connection,
                                                           const domain::DomainId& jobId);

// The stored batch of the row with its decisions and intents (each by creation time, then id).
domain::DocumentConfirmationBatchRecord batchFromRow(sqlite::Connection& connection,
                                                     const ResultRow& row);

}  // namespace corvel::data::document_review_mapping
