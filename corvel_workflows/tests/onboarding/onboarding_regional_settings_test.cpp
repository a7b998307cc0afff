#include "corvel_workflows/onboarding/onboarding_regional_settings.h"

#include <QSet>

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

TEST(OnboardingRegionalSettings, CanonicalTextDecodesAndEncodesBackExactly) {
    const QString text = QStringLiteral("US;USD;en-US;America~Chicago;1");
    const auto decoded = OnboardingRegionalSettings::tryDecode(text);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, OnboardingRegionalSettings(QStringLiteral("US"), QStringLiteral("USD"),
                                                   QStringLiteral("en-US"),
                                                   QStringLiteral("America/Chicago"), 1));
    EXPECT_EQ(decoded->timeZone(), QStringLiteral("America/Chicago"));
    EXPECT_EQ(decoded->encode(), text);

    for (const char16_t* other :
         {u"GB;EUR;en-GB;Europe~London;7", u"AU;AUD;en-AU;Australia~Sydney;2",
          u"CA;CAD;en-CA;America~Toronto;3", u"US;GBP;en-AU;America~Los_Angeles;5"}) {
        const QString otherText = QString::fromUtf16(other);
        const auto settings = OnboardingRegionalSettings::tryDecode(otherText);
        ASSERT_TRUE(settings.has_value()) << otherText.toStdString();
        EXPECT_EQ(settings->encode(), otherText);
    }
}

TEST(OnboardingRegionalSettings, NonCanonicalTextsDecodeButEncodeDifferently) {
    for (const char16_t* text :
         {u"US;USD;en-US;America~Chicago;01", u"US;USD;en-US;America/Chicago;1"}) {
        const auto decoded = OnboardingRegionalSettings::tryDecode(QString::fromUtf16(text));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->encode(), QStringLiteral("US;USD;en-US;America~Chicago;1"));
    }
}

TEST(OnboardingRegionalSettings, UnsupportedOrMalformedTextsDecodeToNothing) {
    for (const char16_t* text : {
             u"US;USD;en-US;America~Chicago;0",
             u"US;USD;en-US;America~Chicago;8",
             u"US;USD;en-US;America~Chicago;x",
             u"US;USD;en-US;America~Chicago;",
             u"US;USD;en-US;America~Chicago; 1",
             u"US;USD;en-US;America~Chicago;99999999999999999999",
             u"US;USD;en-US;America~Chicago;1;",
             u"US;USD;en-US;America~Chicago",
             u"",
             u"us;USD;en-US;America~Chicago;1",
             u"US;JPY;en-US;America~Chicago;1",
             u"US;USD;en_US;America~Chicago;1",
             u"US;USD;en-US;America~Phoenix;1",
             u"US;USD;en-US;America~~Chicago;1",
         }) {
        EXPECT_EQ(OnboardingRegionalSettings::tryDecode(QString::fromUtf16(text)), std::nullopt)
            << QString::fromUtf16(text).toStdString();
    }
}

TEST(OnboardingRegionalSettings, ValuesCompareAndHashByAllFiveFields) {
    const OnboardingRegionalSettings base(QStringLiteral("US"), QStringLiteral("USD"),
                                          QStringLiteral("en-US"),
                                          QStringLiteral("America/Chicago"), 1);
    const OnboardingRegionalSettings variants[] = {
        {QStringLiteral("CA"), QStringLiteral("USD"), QStringLiteral("en-US"),
         QStringLiteral("America/Chicago"), 1},
        {QStringLiteral("US"), QStringLiteral("EUR"), QStringLiteral("en-US"),
         QStringLiteral("America/Chicago"), 1},
        {QStringLiteral("US"), QStringLiteral("USD"), QStringLiteral("en-CA"),
         QStringLiteral("America/Chicago"), 1},
        {QStringLiteral("US"), QStringLiteral("USD"), QStringLiteral("en-US"),
         QStringLiteral("America/Denver"), 1},
        {QStringLiteral("US"), QStringLiteral("USD"), QStringLiteral("en-US"),
         QStringLiteral("America/Chicago"), 2},
    };
    QSet<OnboardingRegionalSettings> distinct{base};
    for (const OnboardingRegionalSettings& variant : variants) {
        EXPECT_NE(variant, base);
        EXPECT_TRUE(variant.isSupported());
        distinct.insert(variant);
    }
    EXPECT_EQ(distinct.size(), 6);
    EXPECT_TRUE(distinct.contains(
        *OnboardingRegionalSettings::tryDecode(u"US;USD;en-US;America~Chicago;1")));
    EXPECT_EQ(qHash(base),
              qHash(*OnboardingRegionalSettings::tryDecode(u"US;USD;en-US;America~Chicago;01")));
    EXPECT_FALSE(OnboardingRegionalSettings(QStringLiteral("US"), QStringLiteral("USD"),
                                            QStringLiteral("en-US"),
                                            QStringLiteral("America/Chicago"), 0)
                     .isSupported());
}

}  // namespace
}  // namespace corvel::workflows
