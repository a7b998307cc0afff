#include "corvel_domain/attachments/attachment_reconciliation_snapshot.h"

#include <algorithm>
#include <tuple>

namespace corvel::domain {
namespace {

// Links, holds and jobs: by attachment, creation time, id.
template <typename Record>
QList<Record> byAttachmentThenCreation(QList<Record> records) {
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        const auto& l = a.fields();
        const auto& r = b.fields();
        return std::tie(l.attachmentId, l.createdAt, l.id) <
               std::tie(r.attachmentId, r.createdAt, r.id);
    });
    return records;
}

}  // namespace

AttachmentReconciliationSnapshot::AttachmentReconciliationSnapshot(
    DomainId portfolioId, QList<AttachmentMetadataRecord> attachments,
    QList<AttachmentRevisionRecord> revisions, QList<AttachmentOwnerLinkRecord> ownerLinks,
    QList<AttachmentRetentionHoldRecord> retentionHolds,
    QList<DocumentExtractionJobRecord> extractionJobs, QSet<DomainId> statementReviewedJobIds)
    : portfolioId_(std::move(portfolioId)),
      attachments_(std::move(attachments)),
      revisions_(std::move(revisions)),
      ownerLinks_(byAttachmentThenCreation(std::move(ownerLinks))),
      retentionHolds_(byAttachmentThenCreation(std::move(retentionHolds))),
      extractionJobs_(byAttachmentThenCreation(std::move(extractionJobs))),
      statementReviewedJobIds_(std::move(statementReviewedJobIds)) {
    std::sort(attachments_.begin(), attachments_.end(),
              [](const AttachmentMetadataRecord& a, const AttachmentMetadataRecord& b) {
                  return a.fields().id < b.fields().id;
              });
    std::sort(revisions_.begin(), revisions_.end(),
              [](const AttachmentRevisionRecord& a, const AttachmentRevisionRecord& b) {
                  const auto& l = a.fields();
                  const auto& r = b.fields();
                  return std::tie(l.attachmentId, l.revisionSequence, l.id) <
                         std::tie(r.attachmentId, r.revisionSequence, r.id);
              });
}

}  // namespace corvel::domain
