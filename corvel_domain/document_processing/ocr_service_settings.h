#pragma once

#include "corvel_domain/core/domain_error.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <expected>
#include <optional>

namespace corvel::domain {

// What the OCR client trusts of the service: the Ed25519 public keys, by key id, that sign
// the provenance receipts of its answers.
class OcrServiceSettings {
public:
    static constexpr qsizetype kPublicKeyBytes = 32;

    // Every key id must be a receipt label and every key 32 bytes; otherwise the format error
    // "Invalid OCR receipt key.".
    static std::expected<OcrServiceSettings, DomainError> create(
        const QHash<QString, QByteArray>& receiptPublicKeys);

    // nullopt for a key id the settings do not hold.
    std::optional<QByteArray> receiptPublicKey(const QString& keyId) const;

private:
    explicit OcrServiceSettings(QHash<QString, QByteArray> keys) : keys_(std::move(keys)) {}

    QHash<QString, QByteArray> keys_;
};

}  // namespace corvel::domain
