#pragma once

#include "corvel_data/documents/attachment_reconciliation_source.h"
#include "corvel_domain/attachments/attachment_lifecycle_impact.h"
#include "corvel_domain/attachments/attachment_records.h"
#include "corvel_domain/contracts/document_processing/attachment_commands.h"
#include "corvel_domain/contracts/document_processing/document_commands.h"
#include "corvel_domain/contracts/persistence/document_persistence_result.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/document_processing/document_confirmation_records.h"
#include "corvel_domain/document_processing/document_local_mapping_record.h"
#include "corvel_domain/document_processing/document_review_records.h"

#include <QList>
#include <QSet>

#include <functional>
#include <optional>

namespace corvel::domain {
class DomainIdGenerator;
}

namespace corvel::data {
class PortfolioDatabase;

// The workspace database's bookkeeping of document files: attachments with immutable revisions,
// owner links, retention holds and the restart-safe delete. The bytes live in the file store;
// these rows hold tokens, hashes and states, and are never deleted.
//
// Holds only the database and the gateway's shared id generator; built once by the gateway and
// handed out as its `documents`. Never throws: every outcome is a DocumentPersistenceResult. A
// refusal of its own rules carries an "attachment_" code and is never retryable; a database
// error is "document_persistence_failed" (kind persistence, every trigger abort included) with
// the classified failure as cause and its retryable flag.
//
// A mutation validates its command first, then runs every read and write in one RepositoryWrite:
// a savepoint inside the caller's transaction (so a refusal undoes only its own statements), or
// a transaction of its own. A change of stored state raises the attachment's `version` by
// exactly 1 against the version the caller saw; a repeat of a step already done answers the
// stored state with `replayed` true and writes nothing. Reads open no transaction of their own.
class SqlDocumentRepository final : public AttachmentReconciliationSource {
public:
    SqlDocumentRepository(PortfolioDatabase& database, domain::DomainIdGenerator& idGenerator)
        : database_(&database), idGenerator_(&idGenerator) {}

    template <typename T>
    using Result = domain::DocumentPersistenceResult<T>;
    using Mutation = domain::AttachmentLifecycleMutationRecord;

    // Revisions.
    // A new attachment with its first revision: a saved document (finalized, optionally with an
    // owner link) or an unsaved draft (pending, revision staged). Leaves the version at 2.
    Result<Mutation> commitInitialRevision(
        const domain::CommitInitialAttachmentRevisionCommand& command);
    // A draft becomes a saved document; an attachment already finalized comes back unchanged.
    Result<domain::AttachmentMetadataRecord> finalizeAttachment(
        const domain::DocumentMutationContext& context, const domain::DomainId& attachmentId);
    // A new current revision of a finalized or archived attachment; the previous one is archived.
    Result<Mutation> replaceCurrentRevision(
        const domain::ReplaceAttachmentRevisionCommand& command);
    // Archive or restore, with the current revision.
    Result<Mutation> setAttachmentArchived(const domain::SetAttachmentArchiveCommand& command);
    // Every revision, whatever its lifecycle, by sequence then id; empty when there are none.
    Result<QList<domain::AttachmentRevisionRecord>> revisionsForAttachment(
        const domain::DomainId& portfolioId, const domain::DomainId& attachmentId) const;

    // Owner links and retention holds.
    // The active link of the owner; an unlinked one with the same key is made active again.
    Result<domain::AttachmentOwnerLinkRecord> linkOwner(
        const domain::LinkAttachmentOwnerCommand& command);
    // Active and unlinked links, by creation time then id.
    Result<QList<domain::AttachmentOwnerLinkRecord>> ownerLinksForAttachment(
        const domain::DomainId& portfolioId, const domain::DomainId& attachmentId) const;
    // The active hold of the holder. Refused while the attachment's delete is in progress.
    Result<domain::AttachmentRetentionHoldRecord> setRetentionHold(
        const domain::SetAttachmentRetentionHoldCommand& command);
    // The expenses with an active link to a finalized or archived attachment.
    Result<QSet<domain::DomainId>> retainedExpenseOwnerIds(
        const domain::DomainId& portfolioId) const;

    // Deletion: impact, begin at the impact's version v (leaves v + 1), then delete the files of
    // every revision, then complete or mark failed at v + 1 (leaves v + 2). Each step moves
    // every revision of the attachment that is not deleted yet along with it.
    Result<domain::AttachmentLifecycleImpact> attachmentLifecycleImpact(
        const domain::DomainId& portfolioId, const domain::DomainId& attachmentId) const;
    Result<Mutation> beginDelete(const domain::BeginAttachmentDeleteCommand& command);
    Result<Mutation> markDeleteFailed(const domain::MarkAttachmentDeleteFailedCommand& command);
    Result<Mutation> completeDelete(const domain::CompleteAttachmentDeleteCommand& command);

    // Extraction jobs and their checkpoints. A job reads one revision; it starts running with
    // checkpoint version 1 and completes once, which leaves version 2. Repeats with the same
    // identity return what is stored, whatever state it has reached since.
    // The job of the attachment under the command's key; a repeat with other parameters is a
    // conflict. The server result, when given, is retained with the job.
    Result<domain::DocumentExtractionJobRecord> startJob(
        const domain::StartExtractionJobCommand& command);
    // One page per page index, recorded while the job runs; the same page again returns it until
    // its candidates are written.
    Result<domain::DocumentPageRecord> recordPage(const domain::RecordDocumentPageCommand& command);
    // Moves a running job to its final status at the checkpoint version the caller saw; a job
    // already in that status comes back unchanged.
    Result<domain::DocumentExtractionJobRecord> completeJob(
        const domain::CompleteExtractionJobCommand& command);
    // The job with its pages (by index) and candidates (by creation, then id).
    Result<domain::DocumentExtractionCheckpointSnapshot> extractionCheckpoint(
        const domain::DomainId& portfolioId, const domain::DomainId& jobId) const;
    // The retained server result exactly as stored; none when the job was started without one.
    // A result that is gone (its revision deleted) or no longer matches the job's digest is the
    // conflict "document_server_result_unavailable". The only read of the retained bytes.
    Result<std::optional<domain::DocumentServerResult>> serverResultForJob(
        const domain::DomainId& portfolioId, const domain::DomainId& jobId) const;
    // The succeeded jobs whose document the user explicitly kept as the statement-only source of
    // a record that still stands: a mortgage, an income payout, a utility bill, a receipt or
    // invoice, or a platform annual statement. The review queue leaves them out.
    Result<QSet<domain::DomainId>> reviewedStatementJobs(const domain::DomainId& portfolioId) const;

    // Candidate batches. A recorded page takes exactly one batch, written with the page's move
    // from processing to complete or partial; the same batch again returns the stored
    // candidates in item order, and any other batch for the page is refused. Valued candidates
    // of one field and rule in a job compete: the earliest is linked both ways to each later one.
    Result<QList<domain::DocumentCandidateFieldRecord>> addCandidateBatch(
        const domain::AddDocumentCandidateBatchCommand& command);

    // Confirmation batches: a whole review saved in one transaction. The destination writer
    // creates the records the intents ask for, on this repository's connection and inside the
    // batch's transaction (expenses through the gateway's expense repository join it as a
    // savepoint); whatever it throws undoes the whole batch, its own rows included.
    using ConfirmationDestinationWriter =
        std::function<QList<domain::DocumentConfirmationDestinationRecord>()>;
    // The batch as stored. A repeat of a stored batch answers it without any check or write and
    // without calling the writer; the writer runs at most once, and only when an intent is not
    // statement-only. A conflict means the review no longer matches the stored data.
    Result<domain::DocumentConfirmationBatchRecord> commitConfirmationBatch(
        const domain::CommitDocumentConfirmationBatchCommand& command,
        const ConfirmationDestinationWriter& writer);
    // The batch this command stored, none when neither its key nor its request id is stored.
    Result<std::optional<domain::DocumentConfirmationBatchRecord>> lookupConfirmationBatch(
        const domain::CommitDocumentConfirmationBatchCommand& command);
    // One confirmed value of a draft, unresolved candidate of a succeeded job.
    Result<domain::DocumentConfirmationRecord> confirmCandidate(
        const domain::ConfirmDocumentCandidateCommand& command);
    // Confirmations whose value has reached no record yet, by confirmation time then id.
    Result<QList<domain::DocumentConfirmationRecord>> confirmedUnposted(
        const domain::DomainId& portfolioId) const;

    // Local mappings, record links and review reads.
    // Creates an active mapping at version 1, or changes an active one at the expected version.
    Result<domain::DocumentLocalMappingRecord> saveMapping(
        const domain::SaveDocumentMappingCommand& command);
    // Archives or restores; a mapping already in the wanted status comes back unchanged.
    Result<domain::DocumentLocalMappingRecord> setMappingArchived(
        const domain::SetDocumentMappingArchiveCommand& command);
    // By creation time, then id.
    Result<QList<domain::DocumentRecordLinkRecord>> linksForAttachment(
        const domain::DomainId& portfolioId, const domain::DomainId& attachmentId) const;
    // Every batch of the attachment with its decisions and intents, in commit order.
    Result<QList<domain::DocumentConfirmationBatchRecord>> confirmationHistory(
        const domain::DomainId& portfolioId, const domain::DomainId& attachmentId) const;
    // Succeeded jobs with draft candidates, oldest update first; leaves out unsaved drafts and
    // jobs whose statement is already retained.
    Result<QList<domain::DocumentReviewItem>> reviewQueue(
        const domain::DomainId& portfolioId) const;
    // Other live, saved attachments with the same content hash or fingerprint, by id.
    Result<QList<domain::DocumentDuplicateWarning>> duplicateWarnings(
        const domain::DomainId& portfolioId, const domain::DomainId& attachmentId) const;

    // Every attachment fact of the portfolio, whatever its state. Reads without a transaction
    // of its own: a caller that needs one state of the database holds a read transaction.
    Result<domain::AttachmentReconciliationSnapshot> reconciliationSnapshot(
        const domain::DomainId& portfolioId) const override;

private:
    PortfolioDatabase* database_;
    domain::DomainIdGenerator* idGenerator_;
};

}  // namespace corvel::data
