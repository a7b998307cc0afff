#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/documents/attachment_record_mapping.h"
#include "corvel_data/documents/document_extraction_mapping.h"
#include "corvel_data/documents/document_repository_frame.h"
#include "corvel_data/documents/sql_document_repository.h"

namespace corvel::data {

namespace {

template <typename Record>
QList<Record> reconciliationRows(sqlite::Connection& connection, QByteArrayView sql,
                                 const domain::DomainId& portfolioId,
                                 Record (*map)(const ResultRow&)) {
    QList<Record> records;
    for (const ResultRow& row : document_frame::allRows(connection, sql, portfolioId.text())) {
        records.append(map(row));
    }
    return records;
}

}  // namespace

SqlDocumentRepository::Result<domain::AttachmentReconciliationSnapshot>
SqlDocumentRepository::reconciliationSnapshot(const domain::DomainId& portfolioId) const {
    // The retained statement jobs first: the caller's transaction, when it holds one, makes
    // every part describe the same state whatever the order of the reads.
    const auto retained = reviewedStatementJobs(portfolioId);
    if (!retained.isSuccess()) {
        return domain::DocumentPersistenceRejected<domain::AttachmentReconciliationSnapshot>(
            retained.failure());
    }
    return document_frame::guarded<domain::AttachmentReconciliationSnapshot>([&] {
        sqlite::Connection& connection = database_->connection();
        auto attachments = reconciliationRows(
            connection, "SELECT * FROM attachment_metadata WHERE portfolio_id = ? ORDER BY id",
            portfolioId, &attachment_mapping::attachmentFromRow);
        auto revisions = reconciliationRows(
            connection,
            "SELECT * FROM attachment_revisions WHERE portfolio_id = ? ORDER BY attachment_id, "
            "revision_sequence, id",
            portfolioId, &attachment_mapping::revisionFromRow);
        auto links = reconciliationRows(
            connection,
            "SELECT * FROM attachment_owner_links WHERE portfolio_id = ? ORDER BY attachment_id, "
            "created_at, id",
            portfolioId, &attachment_mapping::ownerLinkFromRow);
        auto holds = reconciliationRows(
            connection,
            "SELECT * FROM attachment_retention_holds WHERE portfolio_id = ? ORDER BY "
            "attachment_id, created_at, id",
            portfolioId, &attachment_mapping::holdFromRow);
        auto jobs = reconciliationRows(
            connection,
            "SELECT * FROM document_extraction_jobs WHERE portfolio_id = ? ORDER BY "
            "attachment_id, created_at, id",
            portfolioId, &extraction_mapping::jobFromPlainRow);
        return domain::AttachmentReconciliationSnapshot(
            portfolioId, std::move(attachments), std::move(revisions), std::move(links),
            std::move(holds), std::move(jobs), retained.value());
    });
}

}  // namespace corvel::data
