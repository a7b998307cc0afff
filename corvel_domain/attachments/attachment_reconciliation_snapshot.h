#pragma once

#include "corvel_domain/attachments/attachment_records.h"
#include "corvel_domain/document_processing/document_extraction_records.h"

#include <QList>
#include <QSet>

namespace corvel::domain {

// Everything the reconciliation of files and rows needs for one portfolio, each list in the
// repository's order whatever order the rows came in.
class AttachmentReconciliationSnapshot {
public:
    AttachmentReconciliationSnapshot(DomainId portfolioId,
                                     QList<AttachmentMetadataRecord> attachments,
                                     QList<AttachmentRevisionRecord> revisions,
                                     QList<AttachmentOwnerLinkRecord> ownerLinks,
                                     QList<AttachmentRetentionHoldRecord> retentionHolds,
                                     QList<DocumentExtractionJobRecord> extractionJobs,
                                     QSet<DomainId> statementReviewedJobIds);

    const DomainId& portfolioId() const { return portfolioId_; }
    const QList<AttachmentMetadataRecord>& attachments() const { return attachments_; }
    const QList<AttachmentRevisionRecord>& revisions() const { return revisions_; }
    const QList<AttachmentOwnerLinkRecord>& ownerLinks() const { return ownerLinks_; }
    const QList<AttachmentRetentionHoldRecord>& retentionHolds() const { return retentionHolds_; }
    const QList<DocumentExtractionJobRecord>& extractionJobs() const { return extractionJobs_; }
    const QSet<DomainId>& statementReviewedJobIds() const { return statementReviewedJobIds_; }

private:
    DomainId portfolioId_;
    QList<AttachmentMetadataRecord> attachments_;
    QList<AttachmentRevisionRecord> revisions_;
    QList<AttachmentOwnerLinkRecord> ownerLinks_;
    QList<AttachmentRetentionHoldRecord> retentionHolds_;
    QList<DocumentExtractionJobRecord> extractionJobs_;
    QSet<DomainId> statementReviewedJobIds_;
};

}  // namespace corvel::domain
