#include "corvel_domain/properties/property_listing_platform_catalog.h"
#include "corvel_domain/properties/property_listing_platform_label_policy.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using Kind = PropertyListingPlatformKind;

const QString customKey = QStringLiteral("custom:01900000-0000-7000-8000-000000000001");

QString codePoints(std::initializer_list<char32_t> points) {
    const QList<char32_t> list(points);
    return QString::fromUcs4(list.constData(), list.size());
}

TEST(PropertyListingPlatformLabelPolicyTest, NormalisesAndRefusesTheDocumentedLabels) {
    const QString grin = codePoints({0x1F600});
    const QString heart = codePoints({0x2764});
    struct Case {
        const char* what;
        QString label;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"blanks and tabs", QStringLiteral("  Lake \t  House  "), QStringLiteral("Lake House")},
        {"only spaces", QStringLiteral("    "), std::nullopt},
        {"line feed", QStringLiteral("Lake\nHouse"), std::nullopt},
        {"tab inside", QStringLiteral("Lake\tHouse"), QStringLiteral("Lake House")},
        {"80 letters", QString(80, u'a'), QString(80, u'a')},
        {"81 letters", QString(81, u'a'), std::nullopt},
        {"80 emoji", grin.repeated(80), grin.repeated(80)},
        {"81 emoji", grin.repeated(81), std::nullopt},
        {"e + acute", codePoints({'e', 0x301}), codePoints({'e', 0x301})},
        {"acute first", codePoints({0x301, 'e'}), std::nullopt},
        {"acute after space", codePoints({'a', ' ', 0x301}), std::nullopt},
        {"heart + VS16", heart + codePoints({0xFE0F}), heart + codePoints({0xFE0F})},
        {"VS16 twice", heart + codePoints({0xFE0F, 0xFE0F}), std::nullopt},
        {"VS16 first", codePoints({0xFE0F}) + heart, std::nullopt},
        {"VS16 after space", heart + codePoints({' ', 0xFE0F}), std::nullopt},
        {"emoji ZWJ emoji", grin + codePoints({0x200D}) + heart,
         grin + codePoints({0x200D}) + heart},
        {"ZWJ between letters", codePoints({'a', 0x200D, 'b'}), std::nullopt},
        {"ZWJ at end", grin + codePoints({0x200D}), std::nullopt},
        {"letter ZWJ emoji", codePoints({'a', 0x200D}) + heart, std::nullopt},
        {"only selectors", codePoints({0xFE0F, 0xFE0E}), std::nullopt},
        {"only marks", codePoints({0x301, 0x302}), std::nullopt},
        {"lone high surrogate", QString(QChar(0xD83D)) + u'a', std::nullopt},
        {"lone low surrogate", QString(QChar(0xDE00)), std::nullopt},
        {"zero-width space", codePoints({'a', 0x200B, 'b'}), std::nullopt},
        {"noncharacter", codePoints({'a', 0xFDD0}), std::nullopt},
        {"no-break space collapses", codePoints({'a', 0xA0, 0x3000, 'b'}), QStringLiteral("a b")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PropertyListingPlatformLabelPolicy::normalize(c.label), c.expected) << c.what;
    }
    EXPECT_TRUE(PropertyListingPlatformLabelPolicy::isCombiningMark(0x0C3C));
    EXPECT_TRUE(PropertyListingPlatformLabelPolicy::isCombiningMark(0x0898));
    EXPECT_FALSE(PropertyListingPlatformLabelPolicy::isCombiningMark(u'a'));
    EXPECT_TRUE(PropertyListingPlatformLabelPolicy::isVariationSelector(0xE0100));
}

TEST(PropertyListingPlatformCatalogTest, ValidatesKeysKindsAndLabels) {
    struct Case {
        PropertyListingPlatformDefinition definition;
        std::optional<PropertyListingPlatformDefinition> expected;
        const char* code;
    };
    const QString upperKey = QStringLiteral("custom:01900000-0000-7000-8000-00000000000A");
    const Case cases[] = {
        {{QStringLiteral("vrbo"), QStringLiteral(" anything "), Kind::builtIn},
         PropertyListingPlatformDefinition{QStringLiteral("vrbo"), QStringLiteral("Vrbo"),
                                           Kind::builtIn},
         ""},
        {{customKey, QStringLiteral(" Lake  House "), Kind::custom},
         PropertyListingPlatformDefinition{customKey, QStringLiteral("Lake House"), Kind::custom},
         ""},
        {{QStringLiteral("airbnb"), QStringLiteral("Airbnb"), Kind::custom},
         std::nullopt,
         "property_listing_platform_kind_mismatch"},
        {{customKey, QStringLiteral("Mine"), Kind::builtIn},
         std::nullopt,
         "property_listing_platform_kind_mismatch"},
        {{upperKey, QStringLiteral("Mine"), Kind::custom},
         std::nullopt,
         "property_listing_platform_key_invalid"},
        {{QStringLiteral("expedia"), QStringLiteral("Expedia"), Kind::builtIn},
         std::nullopt,
         "property_listing_platform_key_invalid"},
        {{QStringLiteral("vrbo"), QStringLiteral("  "), Kind::builtIn},
         std::nullopt,
         "property_listing_platform_label_invalid"},
        {{customKey, QStringLiteral("a\nb"), Kind::custom},
         std::nullopt,
         "property_listing_platform_label_invalid"},
    };
    for (const Case& c : cases) {
        const auto result = PropertyListingPlatformCatalog::validate(c.definition);
        if (c.expected) {
            ASSERT_TRUE(result.isSuccess()) << c.definition.key.toStdString();
            EXPECT_EQ(result.value(), *c.expected);
        } else {
            ASSERT_TRUE(result.isRejected()) << c.definition.key.toStdString();
            EXPECT_EQ(result.failure().code(), QString::fromLatin1(c.code));
        }
    }
}

TEST(PropertyListingPlatformCatalogTest, ValidateDistinctFindsDuplicateKeysAndLabels) {
    const QString otherKey = QStringLiteral("custom:01900000-0000-7000-8000-000000000002");
    const auto distinct = PropertyListingPlatformCatalog::validateDistinct(
        {{QStringLiteral("airbnb"), QStringLiteral("x"), Kind::builtIn},
         {customKey, QStringLiteral("AIRBNB"), Kind::custom}});
    EXPECT_EQ(distinct.failure().code(),
              QStringLiteral("property_listing_platform_label_duplicate"));
    const auto spacing = PropertyListingPlatformCatalog::validateDistinct(
        {{customKey, QStringLiteral("Lake House"), Kind::custom},
         {otherKey, QStringLiteral("lake\t house"), Kind::custom}});
    EXPECT_EQ(spacing.failure().code(),
              QStringLiteral("property_listing_platform_label_duplicate"));
    const auto keys = PropertyListingPlatformCatalog::validateDistinct(
        {{QStringLiteral("vrbo"), QStringLiteral("a"), Kind::builtIn},
         {QStringLiteral("vrbo"), QStringLiteral("b"), Kind::builtIn}});
    EXPECT_EQ(keys.failure().code(), QStringLiteral("property_listing_platform_key_duplicate"));
    const auto ok = PropertyListingPlatformCatalog::validateDistinct(
        {{otherKey, QStringLiteral("Mine"), Kind::custom},
         {QStringLiteral("booking_com"), QStringLiteral("x"), Kind::builtIn}});
    ASSERT_TRUE(ok.isSuccess());
    EXPECT_EQ(ok.value()[1].label, QStringLiteral("Booking.com"));
    EXPECT_TRUE(PropertyListingPlatformCatalog::validateDistinct({}).isSuccess());
}

}  // namespace
}  // namespace corvel::domain
