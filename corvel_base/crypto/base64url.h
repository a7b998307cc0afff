#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <expected>

namespace corvel::base {

// Why a base64url text was refused.
struct Base64UrlError {
    enum class Code {
        invalidCharacter,  // outside A-Z a-z 0-9 - _ (this includes '=', '+', '/' and whitespace)
        invalidLength,     // length % 4 == 1 cannot come from any byte string
        nonCanonical,      // unused low bits of the last character are not zero
    };
    Code code;
    qsizetype position;  // offset of the offending character; the length for invalidLength

    QString message() const;
    friend bool operator==(const Base64UrlError&, const Base64UrlError&) = default;
};

// Base64url (RFC 4648 section 5) without padding.
QByteArray encodeBase64Url(QByteArrayView bytes);

// Strict inverse of encodeBase64Url: every byte string has exactly one
// accepted text, so the text can be compared or hashed as an identity.
std::expected<QByteArray, Base64UrlError> decodeBase64Url(QByteArrayView text);
std::expected<QByteArray, Base64UrlError> decodeBase64Url(QStringView text);

}  // namespace corvel::base
