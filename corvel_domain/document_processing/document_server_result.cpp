#include "corvel_domain/document_processing/document_server_result.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"
#include "corvel_domain/document_processing/ocr_service_settings.h"

#include <QRegularExpression>

#include <sodium.h>

namespace corvel::domain {
namespace {

using base::JsonArray;
using base::JsonObject;
using base::JsonValue;

bool isHash(const QString& text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    return pattern.match(text).hasMatch();
}

bool textEquals(const JsonValue& value, const QString& expected) {
    const QString* text = value.toString();
    return text != nullptr && *text == expected;
}

bool integerEquals(const JsonValue& value, std::int64_t expected) {
    const auto number = value.toInteger();
    return number.has_value() && *number == expected;
}

const JsonObject* objectAt(const JsonObject& parent, const char* key) {
    const JsonValue* value = parent.find(QString::fromLatin1(key));
    return value != nullptr ? value->toObject() : nullptr;
}

// Pointers into the object itself: value() returns a copy that would not outlive the statement.
const QString* textAt(const JsonObject& parent, const char* key) {
    const JsonValue* value = parent.find(QString::fromLatin1(key));
    return value != nullptr ? value->toString() : nullptr;
}

const JsonArray* arrayAt(const JsonObject& parent, const char* key) {
    const JsonValue* value = parent.find(QString::fromLatin1(key));
    return value != nullptr ? value->toArray() : nullptr;
}

bool verifyEd25519(const QByteArray& publicKey, const QByteArray& signature,
                   const QByteArray& message) {
    static const bool ready = sodium_init() >= 0;
    if (!ready || publicKey.size() != crypto_sign_PUBLICKEYBYTES ||
        signature.size() != crypto_sign_BYTES) {
        return false;
    }
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(message.constData()),
               static_cast<unsigned long long>(message.size()),
               reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

// The page flags when every check passes, else nullopt.
std::optional<QList<bool>> checkAnswer(const QString& requestId, const QByteArray& answerBytes,
                                       const QString& sourceHash,
                                       const std::optional<QByteArray>& uploadedBytes,
                                       const OcrServiceSettings* settings) {
    if (answerBytes.isEmpty() || answerBytes.size() > DocumentServerResult::kMaxAnswerBytes ||
        !DocumentServerResult::isLabel(requestId) || !isHash(sourceHash)) {
        return std::nullopt;
    }
    if (uploadedBytes.has_value() &&
        (uploadedBytes->isEmpty() ||
         uploadedBytes->size() > DocumentServerResult::kMaxUploadedBytes ||
         base::Sha256::hexDigest(*uploadedBytes) != sourceHash)) {
        return std::nullopt;
    }
    const auto parsed = base::readJson(answerBytes);
    if (!parsed || parsed->toObject() == nullptr) {
        return std::nullopt;
    }
    const JsonObject& answer = *parsed->toObject();
    const JsonObject* receipt = objectAt(answer, "provenance_receipt");
    const JsonObject* claims = receipt != nullptr ? objectAt(*receipt, "claims") : nullptr;
    const JsonArray* claimPages = claims != nullptr ? arrayAt(*claims, "pages") : nullptr;
    const JsonArray* answerPages = arrayAt(answer, "pages");
    if (claimPages == nullptr || answerPages == nullptr) {
        return std::nullopt;
    }

    const JsonValue* signatureText = receipt->find(QStringLiteral("signature"));
    if (receipt->size() != 2 || signatureText == nullptr || signatureText->toString() == nullptr) {
        return std::nullopt;
    }
    const auto signature = QByteArray::fromBase64Encoding(signatureText->toString()->toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
    const QString* keyId = textAt(*claims, "key_id");
    const JsonObject* admission = objectAt(answer, "admission");
    if (!integerEquals(claims->value(QStringLiteral("version")), 1) || keyId == nullptr ||
        !DocumentServerResult::isLabel(*keyId) || !signature ||
        signature.decoded.size() != crypto_sign_BYTES ||
        !textEquals(claims->value(QStringLiteral("request_id")), requestId) ||
        admission == nullptr ||
        !textEquals(admission->value(QStringLiteral("request_id")), requestId) ||
        !textEquals(claims->value(QStringLiteral("source_sha256")), sourceHash) ||
        !textEquals(answer.value(QStringLiteral("upload_sha256")), sourceHash) ||
        answer.value(QStringLiteral("confirmation_required")) != JsonValue(true) ||
        !integerEquals(answer.value(QStringLiteral("financial_records_written")), 0)) {
        return std::nullopt;
    }
    const QString* resultHash = textAt(*claims, "result_sha256");
    if (resultHash == nullptr || !isHash(*resultHash)) {
        return std::nullopt;
    }

    const qsizetype pageCount = claimPages->size();
    if (pageCount < 1 || pageCount > DocumentServerResult::kMaxClaimPages ||
        !integerEquals(answer.value(QStringLiteral("page_count")), pageCount) ||
        answerPages->size() != pageCount) {
        return std::nullopt;
    }

    const QByteArray signedBytes = base::writeCompactJson(JsonValue(*claims));
    if (signedBytes.size() > DocumentServerResult::kMaxClaimsBytes) {
        return std::nullopt;
    }

    QList<bool> pageKinds;
    for (qsizetype i = 0; i < pageCount; ++i) {
        const JsonObject* claimPage = claimPages->at(i).toObject();
        const JsonObject* answerPage = answerPages->at(i).toObject();
        if (claimPage == nullptr || answerPage == nullptr ||
            !integerEquals(claimPage->value(QStringLiteral("page_index")), i) ||
            !integerEquals(answerPage->value(QStringLiteral("page_index")), i)) {
            return std::nullopt;
        }
        const QString* claimMethod = textAt(*claimPage, "method");
        const QString* answerMethod = textAt(*answerPage, "method");
        const QString* backend = textAt(*claimPage, "backend");
        if (claimMethod == nullptr || answerMethod == nullptr || backend == nullptr) {
            return std::nullopt;
        }
        const bool native = *claimMethod == QLatin1String("native_text");
        if ((*answerMethod == QLatin1String("pdfium_native_glyphs_v1")) != native) {
            return std::nullopt;
        }
        if (native) {
            if (*backend != QLatin1String("linux_native")) {
                return std::nullopt;
            }
        } else if (*claimMethod != QLatin1String("model") ||
                   (*backend != QLatin1String("pelmar_gpu") &&
                    *backend != QLatin1String("linux_cpu"))) {
            return std::nullopt;
        }
        pageKinds.append(native);
    }

    if (settings == nullptr) {
        return pageKinds;
    }
    const std::optional<QByteArray> publicKey = settings->receiptPublicKey(*keyId);
    if (!publicKey.has_value() || !verifyEd25519(*publicKey, signature.decoded, signedBytes)) {
        return std::nullopt;
    }
    return pageKinds;
}

}  // namespace

bool DocumentServerResult::isLabel(const QString& text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9._:-]{0,127}")));
    return pattern.match(text).hasMatch();
}

std::expected<DocumentServerResult, DomainError> DocumentServerResult::create(
    const QString& requestId, const QByteArray& answerBytes, const QString& sourceHash,
    const std::optional<QByteArray>& uploadedBytes, const OcrServiceSettings& settings) {
    return built(requestId, answerBytes, sourceHash, uploadedBytes,
                 checkAnswer(requestId, answerBytes, sourceHash, uploadedBytes, &settings));
}

std::expected<DocumentServerResult, DomainError> DocumentServerResult::restore(
    const QString& requestId, const QByteArray& answerBytes, const QString& sourceHash,
    const std::optional<QByteArray>& uploadedBytes) {
    return built(requestId, answerBytes, sourceHash, uploadedBytes,
                 checkAnswer(requestId, answerBytes, sourceHash, uploadedBytes, nullptr));
}

std::expected<DocumentServerResult, DomainError> DocumentServerResult::built(
    const QString& requestId, const QByteArray& answerBytes, const QString& sourceHash,
    const std::optional<QByteArray>& uploadedBytes, std::optional<QList<bool>> pageKinds) {
    if (!pageKinds.has_value()) {
        return std::unexpected(DomainError::format(QStringLiteral("Invalid retained OCR result.")));
    }
    DocumentServerResult result;
    // Deep copies: the caller's arrays may be shared and later written to.
    result.answerBytes_ = QByteArray(answerBytes.constData(), answerBytes.size());
    if (uploadedBytes.has_value()) {
        result.uploadedBytes_ = QByteArray(uploadedBytes->constData(), uploadedBytes->size());
    }
    result.requestId_ = requestId;
    result.sourceHash_ = sourceHash;
    result.answerHash_ = base::Sha256::hexDigest(result.answerBytes_);
    result.pageKinds_ = *std::move(pageKinds);
    return result;
}

}  // namespace corvel::domain
