#pragma once

#include "corvel_domain/document_processing/document_extraction_enums.h"
#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"

#include <expected>
#include <optional>

namespace corvel::domain {

// The owner's own mapping of a merchant, provider, category or property text to a record.
class DocumentLocalMappingRecord {
public:
    struct Fields {
        DomainId id;
        DomainId portfolioId;
        DocumentMappingKind kind = DocumentMappingKind::merchant;
        QString sourceKey{};
        DomainId targetRecordId;
        qint64 version = 1;
        DocumentMappingStatus status = DocumentMappingStatus::active;
        QString sourceProvenance{};
        Instant createdAt;
        Instant updatedAt;
        std::optional<Instant> archivedAt{};
    };
    // Version from 1; an archived mapping has its archive time and an active one none.
    static std::expected<DocumentLocalMappingRecord, DomainError> create(Fields fields);
    const Fields& fields() const { return fields_; }

private:
    explicit DocumentLocalMappingRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

}  // namespace corvel::domain
