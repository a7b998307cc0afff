#include "corvel_data/configuration_history/configuration_text_checks.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

namespace checks = configuration_history;
using checks::CanonicalJsonShape;

TEST(ConfigurationTextChecksTest, CanonicalJsonIsCompactSortedAndOfItsShape) {
    const struct {
        QString text;
        CanonicalJsonShape shape;
        bool valid;
    } cases[]{
        {QStringLiteral("{}"), CanonicalJsonShape::map, true},
        {QStringLiteral("{\"a\":1,\"b\":[true,null,\"x\"]}"), CanonicalJsonShape::map, true},
        {QStringLiteral("{\"b\":1,\"a\":2}"), CanonicalJsonShape::map, false},
        {QStringLiteral("{\"a\": 1}"), CanonicalJsonShape::map, false},
        {QStringLiteral("{\"a\":1,\"a\":1}"), CanonicalJsonShape::map, false},
        {QStringLiteral("[]"), CanonicalJsonShape::map, false},
        {QStringLiteral("[]"), CanonicalJsonShape::list, true},
        {QStringLiteral("{}"), CanonicalJsonShape::list, false},
        {QStringLiteral("7"), CanonicalJsonShape::any, true},
        {QString(), CanonicalJsonShape::any, false},
        {QStringLiteral("{\"a\":\"\\u00e9\"}"), CanonicalJsonShape::map, false},
        {QStringLiteral("{\"a\":\"\u00e9/\\n\"}"), CanonicalJsonShape::map, true},
        {QStringLiteral("{\"a\":\"") + QChar(0xd800) + QStringLiteral("\"}"),
         CanonicalJsonShape::map, false},
        // Keys in UTF-16 order: an upper-case key sorts before a lower-case one.
        {QStringLiteral("{\"Z\":1,\"a\":2}"), CanonicalJsonShape::map, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checks::validCanonicalJson(c.text, c.shape), c.valid) << c.text.toStdString();
    }
    const QString atLimit = QStringLiteral("[\"") + QString(4092, u'x') + QStringLiteral("\"]");
    EXPECT_TRUE(checks::validCanonicalJson(atLimit, CanonicalJsonShape::list));
    EXPECT_FALSE(checks::validCanonicalJson(
        QStringLiteral("[\"") + QString(4093, u'x') + QStringLiteral("\"]"),
        CanonicalJsonShape::list));
}

TEST(ConfigurationTextChecksTest, ProhibitedConfigurationNamesFiguresCodeAddressesAndSecrets) {
    for (const char* refused :
         {"{\"Calculated_Total\":1}", "{\"kind\":\"SQL\"}", "{\"formula\":\"a\"}",
          "{\"note\":\"see https://x\"}", "{\"a\":\"topsecretvalue\"}", "{\"private_key\":1}",
          "{\"a\":\"JavaScript:run\"}", "{\"Executable\":true}"}) {
        EXPECT_TRUE(checks::containsProhibitedConfiguration(QString::fromLatin1(refused)))
            << refused;
    }
    for (const char* accepted :
         {"{\"sqlite\":1}", "{\"a\":\"formulas\"}", "{\"metric\":\"net\"}"}) {
        EXPECT_FALSE(checks::containsProhibitedConfiguration(QString::fromLatin1(accepted)))
            << accepted;
    }
}

TEST(ConfigurationTextChecksTest, NamesLabelsAndTokens) {
    EXPECT_TRUE(checks::validName(QStringLiteral("  Overview  ")));
    EXPECT_FALSE(checks::validName(QStringLiteral("   ")));
    EXPECT_TRUE(checks::validName(QString(120, u'n')));
    EXPECT_FALSE(checks::validName(QStringLiteral(" ") + QString(121, u'n')));
    EXPECT_TRUE(checks::looksSensitive(QStringLiteral("My PRIVATE Key drive")));
    EXPECT_FALSE(checks::looksSensitive(QStringLiteral("private-key drive")));
    EXPECT_TRUE(checks::looksRemote(QStringLiteral("JAVASCRIPT:alert")));
    EXPECT_TRUE(checks::validHash(QString(64, u'a')));
    EXPECT_FALSE(checks::validHash(QString(64, u'A')));
    EXPECT_FALSE(checks::validHash(std::nullopt));
    EXPECT_TRUE(checks::validSafeFailure(std::nullopt));
    EXPECT_TRUE(checks::validSafeFailure(QStringLiteral("disk_full")));
    EXPECT_FALSE(checks::validSafeFailure(QStringLiteral("Disk_full")));
    EXPECT_TRUE(checks::validRelativeToken(QStringLiteral("exports/report.html")));
    for (const char* refused : {"/abs/report.html", "a\\b", "a/../b", "c:report", ""}) {
        EXPECT_FALSE(checks::validRelativeToken(QString::fromLatin1(refused))) << refused;
    }
    EXPECT_FALSE(checks::validRelativeToken(std::nullopt));
    EXPECT_FALSE(checks::validRelativeToken(QString(241, u't')));
}

}  // namespace
}  // namespace corvel::data
