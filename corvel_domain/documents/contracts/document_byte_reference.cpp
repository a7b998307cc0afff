#include "corvel_domain/documents/contracts/document_byte_reference.h"

namespace corvel::domain {

QString documentByteRepresentationWireText(DocumentByteRepresentation representation) {
    switch (representation) {
        case DocumentByteRepresentation::source:
            return QStringLiteral("source");
        case DocumentByteRepresentation::normalized:
            return QStringLiteral("normalized");
        case DocumentByteRepresentation::normalizedWhenAvailable:
            return QStringLiteral("normalized_when_available");
    }
    return {};
}

base::JsonObject DocumentByteReference::toCanonicalMap() const {
    return base::JsonObject{{"portfolio_id", portfolioId.text()},
                            {"attachment_id", attachmentId.text()},
                            {"revision_id", revisionId.text()},
                            {"representation", documentByteRepresentationWireText(representation)},
                            {"sha256", sha256},
                            {"byte_count", byteCount}};
}

}  // namespace corvel::domain
