#include "corvel_domain/document_processing/candidate_provenance.h"

namespace corvel::domain {

std::expected<CandidateProvenance, DomainError> CandidateProvenance::create(
    CandidateProvenanceKind kind, int pageIndex, const NormalizedDocumentRegion& region) {
    if (pageIndex < 0) {
        return std::unexpected(DomainError::format(QStringLiteral("Invalid provenance page.")));
    }
    return CandidateProvenance(kind, pageIndex, region);
}

}  // namespace corvel::domain
