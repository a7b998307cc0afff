#pragma once

// Rows of the extraction tables as records, for the operations of SqlDocumentRepository. Not for
// other callers. A value that does not convert (an id that is not a canonical record id, an
// instant that does not parse, a name outside its enumeration, a missing or mistyped column) is
// raised as an internal persistence error: the operation that read it fails as a whole.

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/sql_value.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/document_processing/document_extraction_records.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace corvel::data::extraction_mapping {

// The job columns followed by the job checkpoint's columns under their own names; a job
// without a checkpoint row reads them as NULL. Completed by a WHERE clause on `j`.
inline constexpr char kJobWithCheckpointSelect[] =
    "SELECT j.*, c.job_id AS checkpoint_job_id, c.attachment_revision_id AS "
    "checkpoint_revision_id, c.input_policy_version AS checkpoint_input_policy_version, "
    "c.normalization_version AS checkpoint_normalization_version, c.version AS "
    "checkpoint_version, c.server_response_sha256 AS checkpoint_server_response_sha256 FROM "
    "document_extraction_jobs j LEFT JOIN document_extraction_job_checkpoints c ON c.job_id = "
    "j.id ";

// A job row, with the checkpoint columns of kJobWithCheckpointSelect (checkpoint form), or alone
// (plain form: no revision, "legacy" policy versions, version 1, no server digest).
domain::DocumentExtractionJobRecord jobFromCheckpointRow(const ResultRow& row);
domain::DocumentExtractionJobRecord jobFromPlainRow(const ResultRow& row);

// The job of the portfolio in checkpoint form; none when there is no such job.
std::optional<domain::DocumentExtractionJobRecord> jobWithCheckpoint(
    sqlite::Connection& connection, const domain::DomainId& portfolioId,
    const domain::DomainId& jobId);

// A page row with its checkpoint's processing state and timing bucket selected as
// `checkpoint_page_id`, `checkpoint_processing_state` and `checkpoint_timing_bucket`; a page
// without a checkpoint reads as complete and unavailable.
domain::DocumentPageRecord pageFromRow(const ResultRow& row);

// Alternative candidate ids by candidate id text, each list ordered by alternative id.
using CandidateAlternatives = QHash<QString, QList<domain::DomainId>>;
CandidateAlternatives alternativesForJob(sqlite::Connection& connection,
                                         const domain::DomainId& jobId);

// A candidate row with its alternatives. The idempotency key is read from the column
// `candidate_idempotency_key` when `withKey`. A candidate with at least one alternative reads
// with issue state conflict, whatever is stored. A quality code list that is JSON but not a list
// of texts is refused with kind persistence "document_candidate_quality_codes_corrupt".
domain::DocumentCandidateFieldRecord candidateFromRow(const ResultRow& row,
                                                      const QList<domain::DomainId>& alternatives,
                                                      bool withKey);

}  // namespace corvel::data::extraction_mapping
