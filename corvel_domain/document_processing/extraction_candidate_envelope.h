#pragma once

#include "corvel_domain/document_processing/candidate_provenance.h"
#include "corvel_domain/document_processing/engine_descriptor.h"
#include "corvel_domain/document_processing/extraction_text_line.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace corvel::domain {

class LanOcrPage;

// The raw reading of one page before a profile interprets it.
class ExtractionCandidateEnvelope {
public:
    // Refuses an invalid candidate id and layout lines over the page limits.
    static std::expected<ExtractionCandidateEnvelope, DomainError> create(
        const QString& candidateId, QString rawCandidateValue, CandidateProvenance provenance,
        EngineDescriptor engine, QStringList warnings, const QList<ExtractionTextLine>& lines);
    // Candidate "lan-page-<index>" holding the page's whole text, exact, over the whole page.
    static std::expected<ExtractionCandidateEnvelope, DomainError> fromLanPage(
        const LanOcrPage& page, bool imageTransformed);

    const QString& candidateId() const { return candidateId_; }
    const QString& rawCandidateValue() const { return rawCandidateValue_; }
    const CandidateProvenance& provenance() const { return provenance_; }
    const EngineDescriptor& engine() const { return engine_; }
    const QStringList& warnings() const { return warnings_; }
    const QList<ExtractionTextLine>& layoutLines() const { return layoutLines_; }

    // The raw text is never printed, only its length.
    QString toString() const;

private:
    ExtractionCandidateEnvelope(QString candidateId, QString rawCandidateValue,
                                CandidateProvenance provenance, EngineDescriptor engine,
                                QStringList warnings, QList<ExtractionTextLine> layoutLines)
        : candidateId_(std::move(candidateId)),
          rawCandidateValue_(std::move(rawCandidateValue)),
          provenance_(std::move(provenance)),
          engine_(std::move(engine)),
          warnings_(std::move(warnings)),
          layoutLines_(std::move(layoutLines)) {}

    QString candidateId_;
    QString rawCandidateValue_;
    CandidateProvenance provenance_;
    EngineDescriptor engine_;
    QStringList warnings_;
    QList<ExtractionTextLine> layoutLines_;
};

}  // namespace corvel::domain
