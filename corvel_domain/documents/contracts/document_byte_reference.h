#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/core/domain_id.h"

namespace corvel::domain {

enum class DocumentByteRepresentation { source, normalized, normalizedWhenAvailable };

// "source", "normalized", "normalized_when_available".
QString documentByteRepresentationWireText(DocumentByteRepresentation representation);

// Where the bytes of one attachment revision are, with their expected digest and size.
struct DocumentByteReference {
    DomainId portfolioId;
    DomainId attachmentId;
    DomainId revisionId;
    DocumentByteRepresentation representation = DocumentByteRepresentation::source;
    QString sha256{};
    qint64 byteCount = 0;

    base::JsonObject toCanonicalMap() const;
};

}  // namespace corvel::domain
