#include "corvel_domain/contracts/document_processing/document_commands.h"

namespace corvel::domain {

std::optional<QString> CompleteExtractionJobCommand::safeFailureCodeFor(
    ExtractionJobStatus status) {
    switch (status) {
        case ExtractionJobStatus::succeeded:
            return std::nullopt;
        case ExtractionJobStatus::cancelled:
            return QString::fromLatin1(kCancelledCode);
        default:
            return QString::fromLatin1(kFailedCode);
    }
}

QString ConfirmDocumentCandidateCommand::idempotencyKeyFor(const DomainId& batchId,
                                                           const DomainId& candidateId) {
    return QStringLiteral("batch:") + batchId.text() + QStringLiteral(":candidate:") +
           candidateId.text();
}

}  // namespace corvel::domain
