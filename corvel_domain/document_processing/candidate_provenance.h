#pragma once

#include "corvel_domain/document_processing/normalized_document_region.h"

namespace corvel::domain {

enum class CandidateProvenanceKind { exact, heuristic, derived };

// Where on which page a candidate value was read, and how directly.
class CandidateProvenance {
public:
    // Format error "Invalid provenance page." for a negative page index.
    static std::expected<CandidateProvenance, DomainError> create(
        CandidateProvenanceKind kind, int pageIndex, const NormalizedDocumentRegion& region);

    CandidateProvenanceKind kind() const { return kind_; }
    int pageIndex() const { return pageIndex_; }
    const NormalizedDocumentRegion& region() const { return region_; }

    friend bool operator==(const CandidateProvenance&, const CandidateProvenance&) = default;

private:
    CandidateProvenance(CandidateProvenanceKind kind, int pageIndex,
                        NormalizedDocumentRegion region)
        : kind_(kind), pageIndex_(pageIndex), region_(region) {}

    CandidateProvenanceKind kind_;
    int pageIndex_;
    NormalizedDocumentRegion region_;
};

}  // namespace corvel::domain
