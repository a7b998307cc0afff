#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/imports/import_repository_support.h"
#include "corvel_data/imports/sql_import_repository.h"

namespace corvel::data {

using domain::DomainId;
using domain::ImportBatchRecord;
using domain::ImportListingMappingRecord;
using domain::ImportRecordLinkRecord;
using domain::ImportRowRecord;

namespace {

void requireImportBatch(sqlite::Connection& connection, const DomainId& portfolioId,
                        const DomainId& batchId) {
    if (!import_support::batchById(connection, portfolioId, batchId)) {
        import_support::violate(domain::ImportPersistenceFailureKind::notFound,
                                "import_batch_not_found");
    }
}

}  // namespace

SqlImportRepository::Result<QList<ImportBatchRecord>> SqlImportRepository::history(
    const DomainId& portfolioId) const {
    using namespace import_support;
    return guard<QList<ImportBatchRecord>>([&] {
        QList<ImportBatchRecord> batches;
        for (const ResultRow& row : allRows(database_->connection(),
                                            "SELECT * FROM import_batches WHERE portfolio_id = ? "
                                            "ORDER BY created_at DESC, id DESC",
                                            portfolioId.text())) {
            batches.append(batchRecord(row));
        }
        return batches;
    });
}

SqlImportRepository::Result<std::optional<ImportBatchRecord>> SqlImportRepository::batchById(
    const DomainId& portfolioId, const DomainId& batchId) const {
    using namespace import_support;
    return guard<std::optional<ImportBatchRecord>>(
        [&] { return import_support::batchById(database_->connection(), portfolioId, batchId); });
}

SqlImportRepository::Result<QList<ImportRowRecord>> SqlImportRepository::rowsForBatch(
    const DomainId& portfolioId, const DomainId& batchId) const {
    using namespace import_support;
    return guard<QList<ImportRowRecord>>([&] {
        requireImportBatch(database_->connection(), portfolioId, batchId);
        return rowsOf(database_->connection(), batchId);
    });
}

SqlImportRepository::Result<QList<ImportRecordLinkRecord>> SqlImportRepository::linksForBatch(
    const DomainId& portfolioId, const DomainId& batchId) const {
    using namespace import_support;
    return guard<QList<ImportRecordLinkRecord>>([&] {
        requireImportBatch(database_->connection(), portfolioId, batchId);
        return linksOf(database_->connection(), batchId);
    });
}

SqlImportRepository::Result<QList<ImportListingMappingRecord>> SqlImportRepository::listingMappings(
    const DomainId& portfolioId, bool includeArchived) const {
    using namespace import_support;
    return guard<QList<ImportListingMappingRecord>>([&] {
        const QByteArrayView sql =
            includeArchived ? QByteArrayView(
                                  "SELECT * FROM import_listing_mappings WHERE "
                                  "portfolio_id = ? ORDER BY source_profile_id, "
                                  "source_listing_key, updated_at, id")
                            : QByteArrayView(
                                  "SELECT * FROM import_listing_mappings WHERE "
                                  "portfolio_id = ? AND status = 'active' ORDER BY "
                                  "source_profile_id, source_listing_key, updated_at, id");
        QList<ImportListingMappingRecord> mappings;
        for (const ResultRow& row : allRows(database_->connection(), sql, portfolioId.text())) {
            mappings.append(mappingRecord(row));
        }
        return mappings;
    });
}

SqlImportRepository::Result<std::int64_t> SqlImportRepository::pendingPreviewCountForListing(
    const DomainId& portfolioId, const QString& sourceListingKey,
    const QString& sourceProfileId) const {
    using namespace import_support;
    return guard<std::int64_t>([&] {
        requireText(sourceProfileId, 80, "import_profile_id_invalid");
        requireText(sourceListingKey, 160, "import_listing_key_invalid");
        const auto count = need(database_->connection().scalar<std::int64_t>(
            "SELECT COUNT(*) AS row_count FROM import_rows r JOIN import_batches b ON b.id = "
            "r.batch_id WHERE b.portfolio_id = ? AND b.source_profile_id = ? AND "
            "r.source_listing_key = ? AND b.commit_status = 'pending'",
            portfolioId.text(), sourceProfileId, sourceListingKey));
        return count.value_or(0);
    });
}

}  // namespace corvel::data
