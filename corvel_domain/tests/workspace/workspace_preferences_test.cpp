#include "corvel_domain/workspace/workspace_preferences.h"
#include "corvel_domain/workspace/portfolio_theme_preference.h"
#include "corvel_domain/workspace/workspace_catalog.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

std::expected<WorkspacePreferences, DomainError> decodeText(const char* text) {
    return WorkspacePreferences::decode(QByteArray(text));
}

TEST(WorkspacePreferencesTest, AbsentOrEmptyStoredOrderGivesTheCatalogOrder) {
    EXPECT_EQ(WorkspacePreferences::decode(std::nullopt), WorkspacePreferences::defaults());
    const auto decoded = decodeText(R"({"version":1,"order":[],"hidden":[]})");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->order(), WorkspaceCatalog::ids());
    EXPECT_TRUE(decoded->hidden().isEmpty());
    EXPECT_EQ(WorkspaceCatalog::ids().size(), 19);
    EXPECT_EQ(WorkspaceCatalog::ids().last(), QStringLiteral("add.mortgageStatement"));
}

TEST(WorkspacePreferencesTest, PartialOrderIsCompletedFromTheCatalog) {
    const auto decoded =
        decodeText(R"({"version":1,"order":["add.income","future.tool","add.income"],)"
                   R"("hidden":["future.tool","activity.home"],"extra":true})");
    ASSERT_TRUE(decoded.has_value());
    QList<QString> expected{QStringLiteral("add.income"), QStringLiteral("future.tool")};
    for (const QString& id : WorkspaceCatalog::ids()) {
        if (id != QStringLiteral("add.income")) {
            expected.append(id);
        }
    }
    EXPECT_EQ(decoded->order(), expected);
    EXPECT_EQ(decoded->order().size(), 20);
    // activity.home was appended by the catalog, not stored, so its hidden flag is dropped.
    EXPECT_EQ(decoded->hidden(), QSet<QString>{QStringLiteral("future.tool")});
}

TEST(WorkspacePreferencesTest, EncodeSortsHiddenIdsAndRoundTrips) {
    const WorkspacePreferences preferences(
        {QStringLiteral("b.two"), QStringLiteral("a.one"), QStringLiteral("b.two")},
        {QStringLiteral("b.two"), QStringLiteral("a.one")}, 2);
    EXPECT_EQ(preferences.order().size(), 2);
    const QByteArray text = preferences.encode();
    EXPECT_EQ(text,
              QByteArray(R"({"version":2,"order":["b.two","a.one"],"hidden":["a.one","b.two"]})"));
    const auto decoded = WorkspacePreferences::decode(text);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->version(), 2);
    EXPECT_EQ(decoded->hidden(), preferences.hidden());
    // The decoded value holds the catalog ids too; its own text reads back unchanged.
    EXPECT_EQ(WorkspacePreferences::decode(decoded->encode())->encode(), decoded->encode());
}

TEST(WorkspacePreferencesTest, RefusesMalformedTexts) {
    const QString id97 = QStringLiteral("a") + QString(96, QLatin1Char('b'));
    QByteArray longOrder = "[";
    for (int i = 0; i < 256; ++i) {
        longOrder += (i ? ",\"x" : "\"x") + QByteArray::number(i) + "\"";
    }
    longOrder += "]";
    QByteArray tooLong = longOrder;
    tooLong.insert(1, "\"extra\",");
    const struct {
        QByteArray text;
        const char* message;
    } cases[] = {
        {"[]", "workspace_preferences_shape"},
        {R"({"order":[],"hidden":[]})", "workspace_preferences_shape"},
        {R"({"version":0,"order":[],"hidden":[]})", "workspace_preferences_shape"},
        {R"({"version":1.5,"order":[],"hidden":[]})", "workspace_preferences_shape"},
        {R"({"version":"1","order":[],"hidden":[]})", "workspace_preferences_shape"},
        {R"({"version":1,"order":{},"hidden":[]})", "workspace_preferences_shape"},
        {R"({"version":1,"order":[]})", "workspace_preferences_shape"},
        {R"({"version":1,"order":)" + tooLong + R"(,"hidden":[]})", "workspace_preferences_shape"},
        {R"({"version":1,"order":["1abc"],"hidden":[]})", "workspace_preferences_ids"},
        {R"({"version":1,"order":[],"hidden":[3]})", "workspace_preferences_ids"},
        {R"({"version":1,"order":[")" + id97.toUtf8() + R"("],"hidden":[]})",
         "workspace_preferences_ids"},
        {R"({"version":1,"order":)" + longOrder + R"(,"hidden":[]})",
         "workspace_preferences_capacity"},
    };
    for (const auto& c : cases) {
        const auto decoded = WorkspacePreferences::decode(c.text);
        ASSERT_FALSE(decoded.has_value()) << c.text.constData();
        EXPECT_EQ(decoded.error().message(), QString::fromLatin1(c.message)) << c.text.constData();
    }
    const auto notJson = decodeText("{version");
    ASSERT_FALSE(notJson.has_value());
    EXPECT_EQ(notJson.error().kind(), DomainErrorKind::format);
    EXPECT_TRUE(decodeText(R"({"version":1,"order":[")"
                           "a"
                           R"("],"hidden":[]})")
                    .has_value());
}

TEST(PortfolioThemePreferenceTest, ParsesOnlyExactStoredTexts) {
    EXPECT_EQ(tryParsePortfolioThemePreference(u"dark"), PortfolioThemePreference::dark);
    EXPECT_EQ(tryParsePortfolioThemePreference(u"system"), PortfolioThemePreference::system);
    EXPECT_FALSE(tryParsePortfolioThemePreference(u"Dark").has_value());
    EXPECT_EQ(portfolioThemePreferenceText(PortfolioThemePreference::light),
              QStringLiteral("light"));
}

}  // namespace
}  // namespace corvel::domain
