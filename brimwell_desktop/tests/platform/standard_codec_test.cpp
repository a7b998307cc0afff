#include "brimwell_desktop/platform/standard_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brimwell::desktop::platform {
namespace {

StandardValue sampleOfEveryKind() {
    StandardMap nested;
    nested.insert(StandardValue(7), QStringLiteral("integer key"));
    nested.insert(StandardValue(), true);
    return StandardMap{
        {"null", StandardValue()},
        {"flags", StandardList{true, false}},
        {"integers", StandardList{0, -1, std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max()}},
        {"reals", StandardList{1.0, -0.0, 1e300, std::numeric_limits<double>::infinity()}},
        {"text", QStringLiteral("Zoë 🏠 \u0000 end")},
        {"bytes", QByteArray("\x00\xff\x10", 3)},
        {"long", QString(70000, QLatin1Char('x'))},
        {"nested", StandardValue(nested)},
    };
}

TEST(StandardCodec, EveryKindRoundTripsExactly) {
    const StandardValue value = sampleOfEveryKind();
    const auto decoded = StandardCodec::decode(StandardCodec::encode(value));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, value);

    // Kinds stay apart: 1, 1.0, "1", the bytes "1" and [1] are five values.
    const StandardList ones{1, 1.0, "1", QByteArray("1"), StandardList{1}};
    for (qsizetype i = 0; i < ones.size(); ++i) {
        const auto back = StandardCodec::decode(StandardCodec::encode(ones[i]));
        ASSERT_TRUE(back);
        for (qsizetype j = 0; j < ones.size(); ++j) {
            EXPECT_EQ(*back == ones[j], i == j) << i << " vs " << j;
        }
    }
    const auto nan =
        StandardCodec::decode(StandardCodec::encode(std::numeric_limits<double>::quiet_NaN()));
    ASSERT_TRUE(nan && nan->toReal());
    EXPECT_TRUE(std::isnan(*nan->toReal()));
}

TEST(StandardCodec, MalformedBytesAreRefusedWithTheirReason) {
    using Code = StandardCodecError::Code;
    const QByteArray good = StandardCodec::encode(sampleOfEveryKind());
    const struct {
        const char* name;
        QByteArray bytes;
        Code code;
    } cases[] = {
        {"empty", QByteArray(), Code::truncated},
        {"cut short", good.left(good.size() - 1), Code::truncated},
        {"unknown tag", QByteArray("\x09", 1), Code::unknownType},
        {"trailing", StandardCodec::encode(1) + '\0', Code::trailingData},
        {"bad utf-8", QByteArray("\x05\x02\xc3\x28", 4), Code::invalidUtf8},
        {"huge count", QByteArray("\x07\xff\xff\xff\xff\x7f", 6), Code::truncated},
        {"duplicate key",
         QByteArray("\x08\x02", 2) + StandardCodec::encode(1) + StandardCodec::encode({}) +
             StandardCodec::encode(1) + StandardCodec::encode(true),
         Code::duplicateKey},
        {"too deep", QByteArray("\x07\x01", 2).repeated(StandardCodec::maxDepth + 1) + '\0',
         Code::tooDeep},
    };
    for (const auto& c : cases) {
        const auto decoded = StandardCodec::decode(c.bytes);
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_EQ(decoded.error().code, c.code) << c.name;
    }
}

TEST(StandardCodec, CallsAndRepliesKeepEveryForm) {
    const MethodCall call{"compareExchange", StandardMap{{"vault", "identity"}}};
    const auto back = StandardCodec::decodeMethodCall(StandardCodec::encodeMethodCall(call));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->method, call.method);
    EXPECT_EQ(back->arguments, call.arguments);
    EXPECT_FALSE(StandardCodec::decodeMethodCall(StandardCodec::encode(StandardList{1, 2})));

    const MethodReply replies[] = {
        MethodReply::success(),
        MethodReply::success(StandardMap{{"bytes", QByteArray("png")}}),
        MethodReply::error("store_busy",
                           QStringLiteral("Secure trust storage could not complete.")),
        MethodReply::error("editor", std::nullopt, StandardList{1}),
        MethodReply::notImplemented(),
        MethodReply::missingHandler(),
    };
    for (const MethodReply& reply : replies) {
        EXPECT_EQ(StandardCodec::decodeReply(StandardCodec::encodeReply(reply)), reply);
    }
    const MethodReply garbled = StandardCodec::decodeReply(QByteArray("\x07", 1));
    EXPECT_EQ(garbled.code(), "invalid_reply");
}

}  // namespace
}  // namespace brimwell::desktop::platform
