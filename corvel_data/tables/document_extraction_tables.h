#pragma once

#include "corvel_data/tables/schema_step_support.h"
#include "corvel_data/tables/table_descriptor.h"

#include <QString>
#include <QStringList>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// The review trail of document extraction: jobs, pages, candidate fields with provenance and
// disposition, checkpoints bound to one attachment revision, alternatives, explicit
// confirmations, local mappings, record links, confirmation batches, reminders and the retained
// OCR server result of a job.
//
// document_server_results keeps the raw upload and response bytes of the OCR service. They are
// bound as values, never inlined into SQL text, and nothing here reads or reports them.
namespace document_extraction_tables {

using schema_steps::StepResult;

const TableDescriptor& documentExtractionJobRows();
const TableDescriptor& documentPageRows();
const TableDescriptor& documentCandidateFieldRows();
const TableDescriptor& documentLocalMappingRows();
const TableDescriptor& documentConfirmationRows();
const TableDescriptor& documentRecordLinkRows();

// The thirteen declared index statements, in catalog order.
QStringList declaredIndexStatements();
// document_repository_review, created by the repository-contract indexes.
QString repositoryReviewIndexStatement();

// Step 9: the five attachment_metadata indexes and the thirteen document indexes, IF NOT EXISTS.
StepResult createDocumentPersistenceIndexes(sqlite::Connection& connection);
// Step 9: the two attachment_metadata triggers, then the document triggers in their first forms.
StepResult createDocumentPersistenceTriggers(sqlite::Connection& connection);
// Step 28.
StepResult createExtractionCheckpointTriggers(sqlite::Connection& connection);
StepResult applyExtractionCheckpointPersistenceMigration(sqlite::Connection& connection);
// Step 29. The added columns must be absent (no presence test).
StepResult createCandidateProvenanceTriggers(sqlite::Connection& connection);
StepResult replaceCandidateConfirmationTriggers(sqlite::Connection& connection);
StepResult applyCandidateProvenanceMigration(sqlite::Connection& connection,
                                             bool replaceConfirmationTriggers = true);
// Step 30.
StepResult createDocumentConfirmationCommitTriggers(sqlite::Connection& connection);
StepResult applyDocumentConfirmationCommitMigration(sqlite::Connection& connection);
// Step 50: a job may start on a document draft; the attachment triggers let drafts be discarded.
StepResult applyDocumentDraftMigration(sqlite::Connection& connection);
// Step 52: the retained OCR server result of a job and the checkpoint's response hash.
StepResult applyDocumentServerResultMigration(sqlite::Connection& connection);

// The group on a new database, in creation order: the six declared tables and their indexes,
// the review index, steps 28, 29 (without replacing the confirmation triggers), 30, the step-9
// triggers, the confirmation trigger replacement, steps 50 and 52. Expects portfolios and the
// attachment tables (created by attachment_tables::createAttachmentSchema) to exist.
StepResult createDocumentExtractionSchema(sqlite::Connection& connection);

}  // namespace document_extraction_tables
}  // namespace corvel::data
