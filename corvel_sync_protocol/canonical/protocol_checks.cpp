#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include "corvel_base/crypto/base64url.h"

#include <QSet>

#include <limits>
#include <optional>

namespace corvel::sync {

namespace {

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Reads "0" or 1 to maxDigits digits without a leading zero; nullopt when the
// text has another form. The value saturates past 2^64 - 1.
struct DecimalDigits {
    std::uint64_t value = 0;
    bool overflow = false;
};

std::optional<DecimalDigits> plainDigits(QStringView digits, qsizetype maxDigits) {
    if (digits.isEmpty() || digits.size() > maxDigits) {
        return std::nullopt;
    }
    if (digits.size() > 1 && digits.front() == u'0') {
        return std::nullopt;
    }
    DecimalDigits result;
    for (const QChar c : digits) {
        if (!isAsciiDigit(c)) {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c.unicode() - u'0');
        if (result.value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            result.overflow = true;
        } else {
            result.value = result.value * 10 + digit;
        }
    }
    return result;
}

}  // namespace

ProtocolResult<CanonicalMap> object(const CanonicalValue& value) {
    const auto* map = value.toObject();
    if (map == nullptr) {
        return protocolFailure(QStringLiteral("expected_object"));
    }
    return *map;
}

ProtocolCheck exactKeys(const CanonicalMap& map, QStringView keys) {
    QSet<QStringView> expected;
    for (const QStringView key : keys.split(u' ', Qt::SkipEmptyParts)) {
        expected.insert(key);
    }
    if (map.size() != expected.size()) {
        return protocolFailure(QStringLiteral("unknown_or_missing_field"));
    }
    for (const auto& member : map.members()) {
        if (!expected.contains(QStringView(member.first))) {
            return protocolFailure(QStringLiteral("unknown_or_missing_field"));
        }
    }
    return {};
}

ProtocolResult<std::uint64_t> unsignedDecimal(const CanonicalValue& value, bool positive) {
    const QString* text = value.toString();
    const auto digits = text != nullptr ? plainDigits(*text, 20) : std::nullopt;
    if (!digits) {
        return protocolFailure(QStringLiteral("invalid_unsigned_decimal"));
    }
    if (digits->overflow || (positive && digits->value == 0)) {
        return protocolFailure(QStringLiteral("unsigned_range"));
    }
    return digits->value;
}

ProtocolResult<std::int64_t> signedDecimal(const CanonicalValue& value) {
    const QString* text = value.toString();
    if (text == nullptr) {
        return protocolFailure(QStringLiteral("invalid_signed_decimal"));
    }
    const bool negative = text->startsWith(u'-');
    const QStringView magnitudeText = QStringView(*text).mid(negative ? 1 : 0);
    const auto digits = plainDigits(magnitudeText, 19);
    // "-0" is refused: zero has one form.
    if (!digits || (negative && magnitudeText == u"0")) {
        return protocolFailure(QStringLiteral("invalid_signed_decimal"));
    }
    constexpr auto kMaxPositive =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::uint64_t limit = negative ? kMaxPositive + 1 : kMaxPositive;
    if (digits->overflow || digits->value > limit) {
        return protocolFailure(QStringLiteral("signed_range"));
    }
    if (negative) {
        // -(2^63) has no positive counterpart; negate in unsigned arithmetic.
        return static_cast<std::int64_t>(~digits->value + 1);
    }
    return static_cast<std::int64_t>(digits->value);
}

ProtocolResult<QByteArray> tokenBytes(const CanonicalValue& value, qsizetype length) {
    const QString* text = value.toString();
    if (text == nullptr || text->isEmpty()) {
        return protocolFailure(QStringLiteral("invalid_token"));
    }
    // Re-encoding must give the same text: refuses set bits beyond the last byte.
    auto decoded = base::decodeBase64Url(QStringView(*text));
    if (!decoded || decoded->size() != length ||
        base::encodeBase64Url(*decoded) != text->toLatin1()) {
        return protocolFailure(QStringLiteral("invalid_token"));
    }
    return std::move(*decoded);
}

ProtocolCheck hexDigest(const CanonicalValue& value) {
    const QString* text = value.toString();
    bool valid = text != nullptr && text->size() == 64;
    if (valid) {
        for (const QChar c : *text) {
            if (!isAsciiDigit(c) && !(c >= u'a' && c <= u'f')) {
                valid = false;
                break;
            }
        }
    }
    return requireProtocol(valid, "invalid_digest");
}

}  // namespace corvel::sync
