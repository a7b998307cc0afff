#include "corvel_domain/document_processing/document_review_records.h"

#include <algorithm>

namespace corvel::domain {

DocumentReviewItem DocumentReviewItem::create(DocumentExtractionJobRecord job,
                                              QList<DocumentCandidateFieldRecord> candidates) {
    candidates.removeIf([](const DocumentCandidateFieldRecord& candidate) {
        return candidate.fields().reviewState != CandidateReviewState::draft;
    });
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const DocumentCandidateFieldRecord& a, const DocumentCandidateFieldRecord& b) {
            const auto& left = a.fields();
            const auto& right = b.fields();
            if (left.fieldKind != right.fieldKind) {
                return left.fieldKind < right.fieldKind;
            }
            return left.id < right.id;
        });
    return DocumentReviewItem(std::move(job), std::move(candidates));
}

}  // namespace corvel::domain
