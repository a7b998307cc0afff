#include "corvel_domain/document_processing/document_local_mapping_record.h"

#include "corvel_domain/document_processing/record_checks.h"

namespace corvel::domain {

std::expected<DocumentLocalMappingRecord, DomainError> DocumentLocalMappingRecord::create(
    Fields fields) {
    const bool archived = fields.status == DocumentMappingStatus::archived;
    return record_checks::Checks()
        .atLeast("version", fields.version, 1)
        .require("archivedAt", archived == fields.archivedAt.has_value(),
                 QStringLiteral("Archive time must match the mapping status."))
        .finish(DocumentLocalMappingRecord(std::move(fields)));
}

}  // namespace corvel::domain
