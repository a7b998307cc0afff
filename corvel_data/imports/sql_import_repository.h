#pragma once

#include "corvel_domain/contracts/persistence/import_persistence_result.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/imports/import_commands.h"
#include "corvel_domain/imports/import_records.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace corvel::domain {
class DomainIdGenerator;
}

namespace corvel::data {
class PortfolioDatabase;

// The provenance of booking-platform CSV imports in the workspace database: batches, their
// sanitized source rows, the links to the records a commit created, and the versioned
// mappings of source listings to properties. Holds only the database and the gateway's id
// generator; built once by the gateway and handed out as its `imports` repository.
//
// Never throws: a refusal of its own rules is an ImportPersistenceRejected with its kind and
// code, never retryable; any other error (constraint and trigger aborts included) is kind
// persistence, code "import_persistence_failed", with the classified database failure as cause
// and its retryable flag. Each write is one RepositoryWrite: a savepoint inside a transaction
// the caller holds, otherwise a transaction of its own; a refused write leaves nothing behind.
// Reads open no transaction and see the caller's.
class SqlImportRepository {
public:
    SqlImportRepository(PortfolioDatabase& database, domain::DomainIdGenerator& idGenerator)
        : database_(&database), idGenerator_(&idGenerator) {}

    template <typename T>
    using Result = domain::ImportPersistenceResult<T>;

    // Batches of the portfolio, newest first (the greater id first at the same instant).
    Result<QList<domain::ImportBatchRecord>> history(const domain::DomainId& portfolioId) const;
    // nullopt for a batch of another portfolio, or none.
    Result<std::optional<domain::ImportBatchRecord>> batchById(
        const domain::DomainId& portfolioId, const domain::DomainId& batchId) const;
    // In file order; "import_batch_not_found" for a batch the portfolio does not have.
    Result<QList<domain::ImportRowRecord>> rowsForBatch(const domain::DomainId& portfolioId,
                                                        const domain::DomainId& batchId) const;
    // By row id text, then kind name, then record id; "import_batch_not_found" as above.
    Result<QList<domain::ImportRecordLinkRecord>> linksForBatch(
        const domain::DomainId& portfolioId, const domain::DomainId& batchId) const;

    // Active mappings (every version with includeArchived), by profile, listing key, update
    // instant and id.
    Result<QList<domain::ImportListingMappingRecord>> listingMappings(
        const domain::DomainId& portfolioId, bool includeArchived = false) const;
    // Source rows of the listing in batches of the profile whose commit is still pending.
    Result<std::int64_t> pendingPreviewCountForListing(const domain::DomainId& portfolioId,
                                                       const QString& sourceListingKey,
                                                       const QString& sourceProfileId) const;
    // A new active, confirmed version: version 1, or the successor of the expected version,
    // which it archives. A mapping is never edited in place.
    Result<domain::ImportListingMappingRecord> saveMapping(
        const domain::SaveImportListingMappingCommand& command);
    // Archives the mapping; an archived one comes back unchanged. Restoring is refused
    // ("import_mapping_invalid").
    Result<domain::ImportListingMappingRecord> setMappingArchived(
        const domain::SetImportListingMappingArchiveCommand& command);

    // Stores a reviewed preview as one pending batch with its rows, deciding each row's status
    // against committed rows and active mappings. The same key again answers the stored batch.
    Result<domain::ImportPreviewRecord> createPreview(
        const domain::CreateImportPreviewCommand& command);

    // Creates the records of a batch's ready rows (in row order) inside the commit's transaction,
    // on the same connection, and answers one reference per record written, a row having one or
    // more. It signals a failure by throwing.
    using ImportRecordWriter = std::function<QList<domain::ImportCreatedRecordReference>(
        const domain::DomainId& batchId, const QList<domain::ImportRowRecord>& readyRows)>;
    // Commits a stored, ready preview in one write: the writer creates the records, each must be
    // the unarchived import record of this batch it claims to be (or an existing payout or
    // cancelled stay the batch reconciled), every ready row must get one, and each is linked
    // under the commit key, ":" and its position. A committed batch answers its stored outcome
    // under the same key. A refusal inside the write marks the batch failed with its code, in the
    // caller's transaction, after the write was rolled back.
    Result<domain::ImportCommitRecord> commitBatch(const domain::CommitImportBatchCommand& command,
                                                   const ImportRecordWriter& writer);
    // Archives every record of a committed batch and closes its links at one instant, provided
    // each record is as the commit left it or as the caller accepted it (by its current token);
    // otherwise touches nothing but the batch, marked conflicted, and answers the conflicts. A
    // rolled-back batch answers its stored outcome under the same key.
    Result<domain::ImportRollbackRecord> rollbackBatch(
        const domain::RollbackImportBatchCommand& command);

private:
    PortfolioDatabase* database_;
    domain::DomainIdGenerator* idGenerator_;
};

}  // namespace corvel::data
