#pragma once

#include "corvel_domain/document_processing/document_extraction_records.h"

#include <QList>

namespace corvel::domain {

// A job with its pages and candidates, as far as the extraction got.
struct DocumentExtractionCheckpointSnapshot {
    DocumentExtractionJobRecord job;
    QList<DocumentPageRecord> pages;
    QList<DocumentCandidateFieldRecord> candidates;
};

// A job and its candidates still in review state draft, by field kind, then id.
class DocumentReviewItem {
public:
    // Keeps only draft candidates and puts them in review order.
    static DocumentReviewItem create(DocumentExtractionJobRecord job,
                                     QList<DocumentCandidateFieldRecord> candidates);

    const DocumentExtractionJobRecord& job() const { return job_; }
    const QList<DocumentCandidateFieldRecord>& candidates() const { return candidates_; }

private:
    DocumentReviewItem(DocumentExtractionJobRecord job,
                       QList<DocumentCandidateFieldRecord> candidates)
        : job_(std::move(job)), candidates_(std::move(candidates)) {}

    DocumentExtractionJobRecord job_;
    QList<DocumentCandidateFieldRecord> candidates_;
};

// The record a confirmation intent produced.
struct DocumentConfirmationDestinationRecord {
    DomainId intentId;
    DocumentRecordKind recordKind;
    DomainId recordId;
};

// Why another attachment may hold the same document, strongest first.
enum class DocumentDuplicateReason { contentHash, documentFingerprint, statementFingerprint };

// One per other attachment of the portfolio that may hold the same document: its id and the
// strongest reason that matched. Readers use only whether any warning exists.
struct DocumentDuplicateWarning {
    DomainId attachmentId;
    DocumentDuplicateReason reason = DocumentDuplicateReason::contentHash;
};

}  // namespace corvel::domain
