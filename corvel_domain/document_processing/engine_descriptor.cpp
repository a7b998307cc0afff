#include "corvel_domain/document_processing/engine_descriptor.h"

#include "corvel_domain/document_processing/document_identifier_rules.h"

#include <QRegularExpression>

namespace corvel::domain {

std::expected<EngineDescriptor, DomainError> EngineDescriptor::create(const QString& engineId,
                                                                      const QString& engineVersion,
                                                                      EngineDelivery delivery) {
    static const QRegularExpression versionPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+(?:\\.[0-9]+){1,3}")));
    auto id = DocumentIdentifierRules::validate(engineId);
    if (!id) {
        return std::unexpected(id.error());
    }
    if (!versionPattern.match(engineVersion).hasMatch()) {
        return std::unexpected(DomainError::format(QStringLiteral("Invalid engine version.")));
    }
    return EngineDescriptor(*id, engineVersion, delivery);
}

EngineDescriptor EngineDescriptor::forLanPage(bool fromPdfTextLayer, bool imageTransformed) {
    if (fromPdfTextLayer) {
        return EngineDescriptor(QString::fromLatin1(kPdfTextEngineId),
                                QString::fromLatin1(kPdfTextEngineVersion), EngineDelivery::remote);
    }
    QString version = QString::fromLatin1(kOcrEngineVersion);
    if (imageTransformed) {
        version += QStringLiteral(".1");
    }
    return EngineDescriptor(QString::fromLatin1(kOcrEngineId), version, EngineDelivery::remote);
}

}  // namespace corvel::domain
