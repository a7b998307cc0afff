#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include <gtest/gtest.h>

namespace corvel::sync {
namespace {

using base::JsonObject;
using base::JsonValue;

template <typename T>
QString failureCode(const ProtocolResult<T>& result) {
    return result ? QStringLiteral("<accepted>") : result.error().code;
}

TEST(ProtocolChecks, UnsignedDecimal) {
    EXPECT_EQ(unsignedDecimal("0").value(), 0u);
    EXPECT_EQ(unsignedDecimal("42", true).value(), 42u);
    EXPECT_EQ(unsignedDecimal("18446744073709551615").value(), 18446744073709551615u);
    struct Case {
        JsonValue value;
        bool positive;
        const char* code;
    };
    const Case cases[] = {
        {"00", false, "invalid_unsigned_decimal"},
        {"+1", false, "invalid_unsigned_decimal"},
        {"-1", false, "invalid_unsigned_decimal"},
        {"", false, "invalid_unsigned_decimal"},
        {" 1", false, "invalid_unsigned_decimal"},
        {QString::fromUtf16(u"\u0661"), false, "invalid_unsigned_decimal"},  // Arabic-Indic one
        {"100000000000000000000", false, "invalid_unsigned_decimal"},        // 21 digits
        {JsonValue(1), false, "invalid_unsigned_decimal"},
        {nullptr, false, "invalid_unsigned_decimal"},
        {"18446744073709551616", false, "unsigned_range"},
        {"99999999999999999999", false, "unsigned_range"},
        {"0", true, "unsigned_range"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureCode(unsignedDecimal(c.value, c.positive)), c.code)
            << base::writeCompactJson(c.value).toStdString();
    }
}

TEST(ProtocolChecks, SignedDecimal) {
    EXPECT_EQ(signedDecimal("0").value(), 0);
    EXPECT_EQ(signedDecimal("-17").value(), -17);
    EXPECT_EQ(signedDecimal("9223372036854775807").value(), INT64_MAX);
    EXPECT_EQ(signedDecimal("-9223372036854775808").value(), INT64_MIN);
    const std::pair<JsonValue, const char*> cases[] = {
        {"9223372036854775808", "signed_range"},
        {"-9223372036854775809", "signed_range"},
        {"-0", "invalid_signed_decimal"},
        {"007", "invalid_signed_decimal"},
        {"-", "invalid_signed_decimal"},
        {"+5", "invalid_signed_decimal"},
        {"10000000000000000000", "invalid_signed_decimal"},  // 20 digits
        {JsonValue(5), "invalid_signed_decimal"},
    };
    for (const auto& [value, code] : cases) {
        EXPECT_EQ(failureCode(signedDecimal(value)), code);
    }
}

TEST(ProtocolChecks, ObjectAndExactKeys) {
    EXPECT_EQ(failureCode(object("text")), "expected_object");
    EXPECT_EQ(failureCode(object(nullptr)), "expected_object");
    EXPECT_EQ(failureCode(object(base::JsonArray{})), "expected_object");
    const JsonObject ab{{"a", "1"}, {"b", "2"}};
    EXPECT_TRUE(object(ab).has_value());

    EXPECT_TRUE(exactKeys(ab, u"a b").has_value());
    EXPECT_TRUE(exactKeys(ab, u"b  a ").has_value());
    EXPECT_EQ(failureCode(exactKeys(ab, u"a")), "unknown_or_missing_field");
    EXPECT_EQ(failureCode(exactKeys(ab, u"a b c")), "unknown_or_missing_field");
    EXPECT_EQ(failureCode(exactKeys(ab, u"a c")), "unknown_or_missing_field");
    EXPECT_EQ(failureCode(exactKeys(JsonObject{{"a", "1"}}, u"a a")), "<accepted>");
    EXPECT_TRUE(exactKeys(JsonObject{}, u"").has_value());
    EXPECT_EQ(failureCode(exactKeys(JsonObject{{"a", "1"}}, u"")), "unknown_or_missing_field");
}

TEST(ProtocolChecks, TokenBytes) {
    // 32 bytes: 43 characters, the last carrying 2 unused bits (64 bytes: 86 and 4).
    const QString zeros(43, u'A');
    auto bytes = tokenBytes(zeros, 32);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, QByteArray(32, '\0'));
    EXPECT_TRUE(tokenBytes(QString(42, u'_') + u'w', 32).has_value());  // "w" = 110000
    EXPECT_TRUE(tokenBytes(QString(85, u'-') + u'w', 64).has_value());
    EXPECT_EQ(failureCode(tokenBytes(QString(86, u'-'), 64)), "invalid_token");

    const QString cases[] = {
        QString(42, u'A') + u'B',                  // unused bits set
        zeros + u'=',                              // padding
        QString(42, u'A'),                         // 31 bytes
        QString(44, u'A'),                         // 33 bytes
        QString(42, u'A') + u'+',                  // standard alphabet
        QString(41, u'A') + QStringLiteral("/A"),  // standard alphabet
        QString(41, u'A'),                         // length that no byte string has
        QString(),
    };
    for (const auto& text : cases) {
        EXPECT_EQ(failureCode(tokenBytes(text, 32)), "invalid_token") << text.toStdString();
    }
    EXPECT_EQ(failureCode(tokenBytes(zeros, 64)), "invalid_token");
    EXPECT_EQ(failureCode(tokenBytes(nullptr, 32)), "invalid_token");
}

TEST(ProtocolChecks, HexDigest) {
    EXPECT_TRUE(hexDigest(QString(64, u'a')).has_value());
    EXPECT_TRUE(hexDigest(QStringLiteral("0123456789abcdef").repeated(4)).has_value());
    const JsonValue cases[] = {QString(63, u'a'),        QString(65, u'a'), QString(64, u'A'),
                               QString(63, u'a') + u'g', JsonValue(),       JsonValue(true)};
    for (const auto& value : cases) {
        EXPECT_EQ(failureCode(hexDigest(value)), "invalid_digest");
    }
}

TEST(ProtocolChecks, RequireProtocolCarriesTheCode) {
    EXPECT_TRUE(requireProtocol(true, "whatever").has_value());
    EXPECT_EQ(failureCode(requireProtocol(false, "unknown_type:thing")), "unknown_type:thing");
}

}  // namespace
}  // namespace corvel::sync
