#include "corvel_domain/document_processing/extraction_candidate_envelope.h"

#include "corvel_domain/document_processing/document_identifier_rules.h"
#include "corvel_domain/document_processing/lan_ocr_page.h"

namespace corvel::domain {

std::expected<ExtractionCandidateEnvelope, DomainError> ExtractionCandidateEnvelope::create(
    const QString& candidateId, QString rawCandidateValue, CandidateProvenance provenance,
    EngineDescriptor engine, QStringList warnings, const QList<ExtractionTextLine>& lines) {
    auto id = DocumentIdentifierRules::validate(candidateId);
    if (!id) {
        return std::unexpected(id.error());
    }
    auto bounded = boundExtractionTextLines(lines);
    if (!bounded) {
        return std::unexpected(bounded.error());
    }
    return ExtractionCandidateEnvelope(*id, std::move(rawCandidateValue), std::move(provenance),
                                       std::move(engine), std::move(warnings), std::move(*bounded));
}

std::expected<ExtractionCandidateEnvelope, DomainError> ExtractionCandidateEnvelope::fromLanPage(
    const LanOcrPage& page, bool imageTransformed) {
    auto provenance = CandidateProvenance::create(CandidateProvenanceKind::exact, page.index(),
                                                  NormalizedDocumentRegion::wholePage());
    if (!provenance) {
        return std::unexpected(provenance.error());
    }
    return create(QStringLiteral("lan-page-%1").arg(page.index()), page.text(), *provenance,
                  EngineDescriptor::forLanPage(page.fromPdfTextLayer(), imageTransformed), {},
                  page.lines());
}

QString ExtractionCandidateEnvelope::toString() const {
    return QStringLiteral(
               "ExtractionCandidateEnvelope(candidateId: %1, rawCandidateValue: "
               "<redacted:%2>, pageIndex: %3, engineId: %4)")
        .arg(candidateId_)
        .arg(rawCandidateValue_.size())
        .arg(provenance_.pageIndex())
        .arg(engine_.engineId());
}

}  // namespace corvel::domain
