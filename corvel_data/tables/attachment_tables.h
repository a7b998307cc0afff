#pragma once

#include "corvel_data/tables/schema_step_support.h"
#include "corvel_data/tables/table_descriptor.h"

#include <QString>
#include <QStringList>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// The document files of a workspace: the stable attachment with its storage lifecycle, its
// immutable byte revisions, its owner links and its retention holds. The bytes live in the file
// store; these tables hold metadata, tokens and hashes only.
namespace attachment_tables {

using schema_steps::StepResult;

const TableDescriptor& attachmentMetadataRows();
const TableDescriptor& attachmentRevisionRows();
const TableDescriptor& attachmentOwnerLinkRows();
const TableDescriptor& attachmentRetentionHoldRows();

// The fifteen declared index statements, in catalog order (metadata, revisions, links, holds).
QStringList declaredIndexStatements();
// The five attachment_metadata indexes with IF NOT EXISTS (document persistence step).
QStringList metadataIndexStatements();
// attachment_repository_integrity, created by the repository-contract indexes.
QString repositoryIntegrityIndexStatement();

// The two attachment_metadata triggers that the document persistence step creates.
StepResult createAttachmentMetadataUpdateTrigger(sqlite::Connection& connection);
QString rejectDeleteTriggerStatement();

// Step 27 helpers and the step itself. `addColumns` (on for upgrades) creates the three newer
// tables and adds the storage columns of attachment_metadata where they are missing.
StepResult createAttachmentLifecyclePersistenceIndexes(sqlite::Connection& connection);
StepResult createAttachmentLifecyclePersistenceTriggers(sqlite::Connection& connection);
StepResult applyAttachmentLifecyclePersistenceMigration(sqlite::Connection& connection,
                                                        bool addColumns = true);
// The attachment half of step 50: document drafts may go from pending (staged) straight to
// pendingDelete. Guards "document_draft_predecessor_invalid" and
// "document_draft_storage_predecessor_invalid".
StepResult allowDocumentDraftDeletion(sqlite::Connection& connection);
// Step 61: gives a legacy attachment_metadata the six lifecycle checks, keeping every row, index
// and trigger. Guards "attachment_constraints_predecessor" and
// "attachment_constraints_foreign_keys". The ladder turns foreign keys off around it.
StepResult applyAttachmentMetadataConstraintsMigration(sqlite::Connection& connection);

// The group on a new database: the four declared tables and their indexes, the integrity index,
// step 27 without added columns, the two metadata triggers, the draft rewrites of step 50 and
// step 61. Expects portfolios to exist; document_record_links is read when present.
StepResult createAttachmentSchema(sqlite::Connection& connection);

}  // namespace attachment_tables
}  // namespace corvel::data
