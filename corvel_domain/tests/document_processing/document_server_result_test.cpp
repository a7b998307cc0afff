#include "corvel_domain/document_processing/document_server_result.h"
#include "corvel_domain/document_processing/document_sha256.h"
#include "corvel_domain/document_processing/ocr_service_settings.h"
#include "corvel_domain/document_processing/opaque_document_token.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>

namespace corvel::domain {
namespace {

using base::JsonArray;
using base::JsonObject;
using base::JsonValue;

const QString kRequestId = QStringLiteral("req-1");
const QByteArray kUploaded = QByteArrayLiteral("%PDF-1.7 uploaded");

struct KeyPair {
    QByteArray publicKey{crypto_sign_PUBLICKEYBYTES, '\0'};
    QByteArray secretKey{crypto_sign_SECRETKEYBYTES, '\0'};
    KeyPair() {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    QByteArray sign(const QByteArray& message) const {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.constData()),
                             static_cast<unsigned long long>(message.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return signature;
    }
};

// Pieces of an answer that each test may change before it is signed and written.
struct AnswerParts {
    JsonObject claims;
    JsonArray answerPages;
    JsonObject answer;
};

AnswerParts validParts(int pages) {
    AnswerParts parts;
    JsonArray claimPages;
    for (int i = 0; i < pages; ++i) {
        const bool native = i == 0;
        claimPages.append(JsonObject{{"page_index", i},
                                     {"method", native ? "native_text" : "model"},
                                     {"backend", native ? "linux_native" : "pelmar_gpu"}});
        parts.answerPages.append(JsonObject{
            {"page_index", i}, {"method", native ? "pdfium_native_glyphs_v1" : "ppocr_v6"}});
    }
    const QString sourceHash = base::Sha256::hexDigest(kUploaded);
    parts.claims = JsonObject{{"version", 1},
                              {"key_id", "ocr-key-1"},
                              {"request_id", kRequestId},
                              {"source_sha256", sourceHash},
                              {"result_sha256", QString(64, QLatin1Char('a'))},
                              {"pages", claimPages}};
    parts.answer = JsonObject{{"upload_sha256", sourceHash},
                              {"admission", JsonObject{{"request_id", kRequestId}}},
                              {"confirmation_required", true},
                              {"financial_records_written", 0},
                              {"page_count", pages}};
    return parts;
}

QByteArray writeAnswer(AnswerParts parts, const KeyPair& key,
                       const std::function<void(JsonObject&)>& editReceipt = {}) {
    const QByteArray signature = key.sign(base::writeCompactJson(JsonValue(parts.claims)));
    JsonObject receipt{{"claims", parts.claims},
                       {"signature", QString::fromLatin1(signature.toBase64())}};
    if (editReceipt) {
        editReceipt(receipt);
    }
    parts.answer.insert(QStringLiteral("provenance_receipt"), receipt);
    parts.answer.insert(QStringLiteral("pages"), parts.answerPages);
    return base::writeCompactJson(JsonValue(parts.answer));
}

class DocumentServerResultTest : public ::testing::Test {
protected:
    KeyPair key;
    OcrServiceSettings settings =
        *OcrServiceSettings::create({{QStringLiteral("ocr-key-1"), key.publicKey}});

    std::expected<DocumentServerResult, DomainError> create(
        const QByteArray& answer, std::optional<QByteArray> uploaded = kUploaded) const {
        return DocumentServerResult::create(kRequestId, answer, base::Sha256::hexDigest(kUploaded),
                                            uploaded, settings);
    }
};

TEST_F(DocumentServerResultTest, AcceptsASignedConsistentAnswerAndKeepsPrivateCopies) {
    QByteArray answer = writeAnswer(validParts(3), key);
    const auto result = create(answer);
    ASSERT_TRUE(result.has_value()) << result.error().message().toStdString();
    EXPECT_EQ(result->pageKinds(), (QList<bool>{true, false, false}));
    EXPECT_EQ(result->answerHash(), base::Sha256::hexDigest(answer));
    EXPECT_EQ(result->toString(), QStringLiteral("DocumentServerResult(private)"));

    const QByteArray original = answer;
    answer[0] = 'X';
    EXPECT_EQ(result->answerBytes(), original);
    EXPECT_EQ(result->answerHash(), base::Sha256::hexDigest(original));
    EXPECT_TRUE(create(writeAnswer(validParts(32), key), std::nullopt).has_value());
}

TEST_F(DocumentServerResultTest, RestoreChecksEverythingButTheSignature) {
    const KeyPair retired;
    const QByteArray answer = writeAnswer(validParts(2), retired);
    const QString source = base::Sha256::hexDigest(kUploaded);
    EXPECT_FALSE(create(answer).has_value());
    const auto restored = DocumentServerResult::restore(kRequestId, answer, source, kUploaded);
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->answerBytes(), answer);
    EXPECT_FALSE(DocumentServerResult::restore(QStringLiteral("req-2"), answer, source, kUploaded));
    EXPECT_FALSE(DocumentServerResult::restore(kRequestId, answer, source,
                                               QByteArrayLiteral("other bytes")));
}

TEST_F(DocumentServerResultTest, RefusesInconsistentAnswers) {
    const std::vector<std::pair<const char*, std::function<void(AnswerParts&)>>> edits{
        {"records written",
         [](AnswerParts& p) { p.answer.insert(QStringLiteral("financial_records_written"), 1); }},
        {"no confirmation",
         [](AnswerParts& p) { p.answer.insert(QStringLiteral("confirmation_required"), false); }},
        {"version 2", [](AnswerParts& p) { p.claims.insert(QStringLiteral("version"), 2); }},
        {"other request",
         [](AnswerParts& p) { p.claims.insert(QStringLiteral("request_id"), "req-2"); }},
        {"admission request",
         [](AnswerParts& p) {
             p.answer.insert(QStringLiteral("admission"), JsonObject{{"request_id", "req-2"}});
         }},
        {"upload hash",
         [](AnswerParts& p) {
             p.answer.insert(QStringLiteral("upload_sha256"), QString(64, QLatin1Char('b')));
         }},
        {"result hash upper",
         [](AnswerParts& p) {
             p.claims.insert(QStringLiteral("result_sha256"), QString(64, QLatin1Char('A')));
         }},
        {"page count", [](AnswerParts& p) { p.answer.insert(QStringLiteral("page_count"), 3); }},
        {"answer pages", [](AnswerParts& p) { p.answerPages.removeLast(); }},
        {"second page index 0",
         [](AnswerParts& p) {
             JsonArray pages = *p.claims.find(QStringLiteral("pages"))->toArray();
             JsonObject page = *pages[1].toObject();
             page.insert(QStringLiteral("page_index"), 0);
             pages[1] = page;
             p.claims.insert(QStringLiteral("pages"), pages);
         }},
        {"model backend",
         [](AnswerParts& p) {
             JsonArray pages = *p.claims.find(QStringLiteral("pages"))->toArray();
             JsonObject page = *pages[1].toObject();
             page.insert(QStringLiteral("backend"), "halden_gpu");
             pages[1] = page;
             p.claims.insert(QStringLiteral("pages"), pages);
         }},
        {"native answer method on model page",
         [](AnswerParts& p) {
             p.answerPages[1] =
                 JsonObject{{"page_index", 1}, {"method", "pdfium_native_glyphs_v1"}};
         }},
        {"unknown key id", [](AnswerParts& p) { p.claims.insert(QStringLiteral("key_id"), "k2"); }},
    };
    for (const auto& [name, edit] : edits) {
        AnswerParts parts = validParts(2);
        edit(parts);
        const auto result = create(writeAnswer(parts, key));
        ASSERT_FALSE(result.has_value()) << name;
        EXPECT_EQ(result.error().message(), QStringLiteral("Invalid retained OCR result.")) << name;
    }
    EXPECT_FALSE(create(writeAnswer(validParts(33), key)).has_value());
    EXPECT_FALSE(create(writeAnswer(validParts(0), key)).has_value());
}

TEST_F(DocumentServerResultTest, RefusesForgedMissingOrMalformedSignatures) {
    const KeyPair other;
    const std::vector<std::pair<const char*, std::function<void(JsonObject&)>>> receipts{
        {"missing", [](JsonObject& r) { r.remove(QStringLiteral("signature")); }},
        {"63 bytes",
         [](JsonObject& r) {
             QByteArray sig = QByteArray::fromBase64(r.find("signature")->toString()->toLatin1());
             r.insert(QStringLiteral("signature"), QString::fromLatin1(sig.left(63).toBase64()));
         }},
        {"flipped bit",
         [](JsonObject& r) {
             QByteArray sig = QByteArray::fromBase64(r.find("signature")->toString()->toLatin1());
             sig[5] = static_cast<char>(sig[5] ^ 1);
             r.insert(QStringLiteral("signature"), QString::fromLatin1(sig.toBase64()));
         }},
        {"not base64", [](JsonObject& r) { r.insert(QStringLiteral("signature"), "!!"); }},
        {"third key", [](JsonObject& r) { r.insert(QStringLiteral("note"), "x"); }},
    };
    for (const auto& [name, edit] : receipts) {
        EXPECT_FALSE(create(writeAnswer(validParts(1), key, edit)).has_value()) << name;
    }
    // Signed by a key the settings do not hold for this key id.
    EXPECT_FALSE(create(writeAnswer(validParts(1), other)).has_value());
    // Claims changed after signing.
    AnswerParts parts = validParts(1);
    const QByteArray signature = key.sign(base::writeCompactJson(JsonValue(parts.claims)));
    parts.claims.insert(QStringLiteral("result_sha256"), QString(64, QLatin1Char('c')));
    parts.answer.insert(QStringLiteral("provenance_receipt"),
                        JsonObject{{"claims", parts.claims},
                                   {"signature", QString::fromLatin1(signature.toBase64())}});
    parts.answer.insert(QStringLiteral("pages"), parts.answerPages);
    EXPECT_FALSE(create(base::writeCompactJson(JsonValue(parts.answer))).has_value());
}

TEST_F(DocumentServerResultTest, RefusesBadInputsAroundTheAnswer) {
    const QByteArray answer = writeAnswer(validParts(1), key);
    EXPECT_FALSE(create(answer, QByteArrayLiteral("other bytes")).has_value());
    EXPECT_FALSE(create(answer, QByteArray()).has_value());
    EXPECT_FALSE(create(QByteArray()).has_value());
    EXPECT_FALSE(create(QByteArrayLiteral("[]")).has_value());
    EXPECT_FALSE(DocumentServerResult::create(QStringLiteral("bad id"), answer,
                                              base::Sha256::hexDigest(kUploaded), kUploaded,
                                              settings)
                     .has_value());
    EXPECT_FALSE(OcrServiceSettings::create({{QStringLiteral("k"), QByteArray(31, 'x')}}));
    EXPECT_FALSE(OcrServiceSettings::create({{QStringLiteral("-k"), QByteArray(32, 'x')}}));
}

TEST(OpaqueDocumentTokenTest, AcceptsOnlyPlainRelativeTokens) {
    for (const char* good : {"a/b.pdf", "revisions/x_1-2.bin", "a"}) {
        EXPECT_TRUE(OpaqueDocumentToken::create(QString::fromLatin1(good)).has_value()) << good;
    }
    const QList<QString> bad{"/a",
                             "a//b",
                             "a/../b",
                             "C:x",
                             "a\\b",
                             "",
                             "a/",
                             "./a",
                             "a/./b",
                             "..",
                             "a b",
                             "a/b\n",
                             "é",
                             QString::fromLatin1("a\0b", 3),
                             QStringLiteral("a\tb")};
    for (const QString& text : bad) {
        const auto token = OpaqueDocumentToken::create(text);
        ASSERT_FALSE(token.has_value()) << text.toStdString();
        EXPECT_EQ(token.error().message(),
                  QStringLiteral("Document token must be opaque and relative."));
    }
    EXPECT_EQ(OpaqueDocumentToken::create(QStringLiteral("a"))->toString(),
              QStringLiteral("OpaqueDocumentToken(<redacted>)"));
}

TEST(DocumentSha256Test, AcceptsOnlyLowerCaseHex) {
    EXPECT_TRUE(DocumentSha256::create(QString(64, QLatin1Char('0'))).has_value());
    for (const QString& text : {QString(64, QLatin1Char('A')), QString(63, QLatin1Char('a')),
                                QString(64, QLatin1Char('a')) + QLatin1Char('\n')}) {
        const auto hash = DocumentSha256::create(text);
        ASSERT_FALSE(hash.has_value());
        EXPECT_EQ(hash.error().message(), QStringLiteral("Document SHA-256 is malformed."));
    }
}

}  // namespace
}  // namespace corvel::domain
