#include "corvel_domain/document_processing/document_extraction_records.h"

#include "corvel_domain/document_processing/record_checks.h"

namespace corvel::domain {

using record_checks::Checks;

std::expected<DocumentExtractionJobRecord, DomainError> DocumentExtractionJobRecord::create(
    Fields fields) {
    return Checks()
        .atLeast("pageCount", fields.pageCount, 0)
        .atLeast("checkpointVersion", fields.checkpointVersion, 1)
        .key("idempotencyKey", fields.idempotencyKey, 120)
        .finish(DocumentExtractionJobRecord(std::move(fields)));
}

std::expected<DocumentPageRecord, DomainError> DocumentPageRecord::create(Fields fields) {
    return Checks()
        .atLeast("pageIndex", fields.pageIndex, 0)
        .atLeast("widthPixels", fields.widthPixels, 1)
        .atLeast("heightPixels", fields.heightPixels, 1)
        .finish(DocumentPageRecord(std::move(fields)));
}

std::expected<DocumentCandidateFieldRecord, DomainError> DocumentCandidateFieldRecord::create(
    Fields fields) {
    return Checks()
        .atLeast("confidenceBasisPoints", fields.confidenceBasisPoints, 0)
        .key("idempotencyKey", fields.idempotencyKey, 120)
        .finish(DocumentCandidateFieldRecord(std::move(fields)));
}

}  // namespace corvel::domain
