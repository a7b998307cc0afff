#include "corvel_base/crypto/base64url.h"

#include "corvel_base/crypto/secure_random.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvel::base {
namespace {

using Base64Code = Base64UrlError::Code;

TEST(Base64Url, Rfc4648VectorsWithoutPadding) {
    const std::vector<std::pair<QByteArray, QByteArray>> vectors = {
        {"", ""},           {"f", "Zg"},          {"fo", "Zm8"},          {"foo", "Zm9v"},
        {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [bytes, text] : vectors) {
        SCOPED_TRACE(bytes.toStdString());
        EXPECT_EQ(encodeBase64Url(bytes), text);
        EXPECT_EQ(decodeBase64Url(QByteArrayView(text)), bytes);
        EXPECT_EQ(decodeBase64Url(QStringView(QString::fromLatin1(text))), bytes);
    }
}

TEST(Base64Url, UsesUrlAlphabetAndRoundTripsAllLengths) {
    // 0xfb 0xff encodes to "+/8" in standard base64.
    EXPECT_EQ(encodeBase64Url(QByteArray::fromHex("fbff")), "-_8");
    EXPECT_EQ(decodeBase64Url(QByteArrayView("-_8")), QByteArray::fromHex("fbff"));

    for (qsizetype n = 0; n < 70; ++n) {
        const QByteArray bytes = secureRandomBytes(n);
        const QByteArray text = encodeBase64Url(bytes);
        ASSERT_EQ(text,
                  bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        ASSERT_EQ(decodeBase64Url(QByteArrayView(text)), bytes);
    }
}

TEST(Base64Url, RefusesAnythingButTheOneCanonicalSpelling) {
    struct Refusal {
        QString text;
        Base64Code code;
        qsizetype position;
    };
    const std::vector<Refusal> refusals = {
        {"Zg==", Base64Code::invalidCharacter, 2},  // padding
        {"Zm8=", Base64Code::invalidCharacter, 3},
        {"+/8", Base64Code::invalidCharacter, 0},  // standard alphabet
        {"-/8", Base64Code::invalidCharacter, 1},
        {"Zm9v Yg", Base64Code::invalidCharacter, 4},  // whitespace
        {"Zm9v\nYg", Base64Code::invalidCharacter, 4},
        {" Zg", Base64Code::invalidCharacter, 0},
        {"Zg\t", Base64Code::invalidCharacter, 2},
        {QStringLiteral("Zm9\u00e9"), Base64Code::invalidCharacter, 3},    // beyond ASCII
        {QString(QChar(0x0141)) + "m8", Base64Code::invalidCharacter, 0},  // low byte 'A' in UTF-16
        {QString("Zg") + QChar(0) + "A", Base64Code::invalidCharacter, 2},
        {"Z", Base64Code::invalidLength, 1},
        {"Zm9vY", Base64Code::invalidLength, 5},
        {"Zh", Base64Code::nonCanonical, 1},   // "f" with low bits set
        {"Zm9", Base64Code::nonCanonical, 2},  // "fo" with low bits set
        {"Zm_", Base64Code::nonCanonical, 2},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.text.toStdString());
        const Base64UrlError expected{r.code, r.position};
        const auto fromString = decodeBase64Url(QStringView(r.text));
        ASSERT_FALSE(fromString.has_value());
        EXPECT_EQ(fromString.error(), expected);
        EXPECT_FALSE(fromString.error().message().isEmpty());
        // The byte form sees Latin-1/UTF-8 bytes; characters beyond ASCII may
        // shift, but it must refuse as well.
        const QByteArray utf8 = r.text.toUtf8();
        EXPECT_FALSE(decodeBase64Url(QByteArrayView(utf8)).has_value());
    }
}

}  // namespace
}  // namespace corvel::base
