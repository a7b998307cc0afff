#include "corvel_domain/contracts/feedback/ocr_feedback_identity.h"

#include "corvel_base/crypto/base64url.h"
#include "corvel_base/crypto/secure_random.h"
#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <QRegularExpression>

namespace corvel::domain {
namespace {

std::expected<OcrFeedbackIdentity, DomainError> unavailable() {
    return std::unexpected(
        DomainError::format(QStringLiteral("Private feedback identity is unavailable.")));
}

QString newStoredText() {
    const QString token = QString::fromLatin1(base::encodeBase64Url(base::secureRandomBytes(32)));
    const DomainId clientId = DomainIdGenerator().next();
    const base::JsonObject object{{"version", 1}, {"client_id", clientId.text()}, {"token", token}};
    return QString::fromUtf8(base::writeCompactJson(base::JsonValue(object)));
}

}  // namespace

std::expected<OcrFeedbackIdentity, DomainError> OcrFeedbackIdentity::open(SupportSlot& slot) {
    auto stored = slot.read();
    if (!stored) {
        return std::unexpected(stored.error());
    }
    if (!stored->has_value()) {
        const auto swapped = slot.compareAndSet(std::nullopt, newStoredText());
        if (!swapped) {
            return std::unexpected(swapped.error());
        }
        // Whether this writer won or another stored first, the slot now holds the identity.
        stored = slot.read();
        if (!stored) {
            return std::unexpected(stored.error());
        }
    }
    if (!stored->has_value() || (*stored)->size() > 1024) {
        return unavailable();
    }
    const auto parsed = base::readJson((*stored)->toUtf8());
    const base::JsonObject* object = parsed ? parsed->toObject() : nullptr;
    if (object == nullptr || object->size() != 3) {
        return unavailable();
    }
    static const QRegularExpression tokenPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{43}")));
    const base::JsonValue* version = object->find(QStringLiteral("version"));
    const base::JsonValue* token = object->find(QStringLiteral("token"));
    const base::JsonValue* clientId = object->find(QStringLiteral("client_id"));
    if (version == nullptr || version->toInteger() != std::optional<std::int64_t>(1) ||
        token == nullptr || token->toString() == nullptr ||
        !tokenPattern.match(*token->toString()).hasMatch() || clientId == nullptr ||
        clientId->toString() == nullptr) {
        return unavailable();
    }
    const std::optional<DomainId> id = DomainId::tryParse(*clientId->toString());
    if (!id.has_value()) {
        return unavailable();
    }
    return OcrFeedbackIdentity(*id, *token->toString());
}

QString OcrFeedbackIdentity::tokenHash() const {
    return base::Sha256::hexDigest(token_.toUtf8());
}

}  // namespace corvel::domain
