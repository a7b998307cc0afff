#include "corvel_domain/document_processing/ocr_service_settings.h"

#include "corvel_domain/document_processing/document_server_result.h"

namespace corvel::domain {

std::expected<OcrServiceSettings, DomainError> OcrServiceSettings::create(
    const QHash<QString, QByteArray>& receiptPublicKeys) {
    for (auto it = receiptPublicKeys.cbegin(); it != receiptPublicKeys.cend(); ++it) {
        if (!DocumentServerResult::isLabel(it.key()) || it.value().size() != kPublicKeyBytes) {
            return std::unexpected(DomainError::format(QStringLiteral("Invalid OCR receipt key.")));
        }
    }
    return OcrServiceSettings(receiptPublicKeys);
}

std::optional<QByteArray> OcrServiceSettings::receiptPublicKey(const QString& keyId) const {
    const auto it = keys_.constFind(keyId);
    if (it == keys_.cend()) {
        return std::nullopt;
    }
    return *it;
}

}  // namespace corvel::domain
