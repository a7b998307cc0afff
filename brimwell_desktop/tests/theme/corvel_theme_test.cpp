#include "brimwell_desktop/theme/corvel_theme.h"
#include "brimwell_desktop/theme/desktop_metric_color.h"
#include "brimwell_desktop/theme/rental_entity_label.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brimwell::desktop {
namespace {

TEST(CorvelTheme, TypographyTokensGiveDiscreteWeightVariationAndHeightFactor) {
    struct Case {
        AppTypographyToken token;
        int discrete;
        int variation;
        double height;
    };
    const Case cases[] = {
        {{20, 26, 650}, 700, 650, 1.3},       {{12, 16, 100}, 100, 100, 16.0 / 12},
        {{14, 20, 600}, 600, 600, 20.0 / 14}, {{32, 38, 801}, 900, 801, 38.0 / 32},
        {{16, 24, 401}, 500, 401, 1.5},
    };
    for (const auto& c : cases) {
        const AppTextStyle style = c.token.textStyle(QColor(Qt::red));
        EXPECT_EQ(style.discreteWeight, c.discrete) << c.token.weight;
        EXPECT_EQ(style.variationWeight, c.variation);
        EXPECT_EQ(style.font.weight(), c.discrete);
        EXPECT_DOUBLE_EQ(style.heightFactor, c.height);
        EXPECT_EQ(style.font.pixelSize(), qRound(c.token.size));
        EXPECT_EQ(style.color, QColor(Qt::red));
    }
}

TEST(CorvelTheme, TextRolesTakeTheirTokenAndColour) {
    const CorvelTheme theme = CorvelTheme::light();
    const AppPaletteTokens p = AppPaletteTokens::light();
    struct Case {
        TextRole role;
        AppTypographyToken token;
        QColor color;
    };
    const Case cases[] = {
        {TextRole::displayMedium, {32, 38, 700}, p.textPrimary},
        {TextRole::titleLarge, {24, 30, 700}, p.textPrimary},
        {TextRole::appBarTitle, {20, 26, 650}, p.textPrimary},
        {TextRole::navigationRailLabel, {14, 20, 600}, p.textPrimary},
        {TextRole::inputLabel, {14, 20, 600}, p.textSecondary},
        {TextRole::tableCell, {16, 24, 400}, p.textPrimary},
        {TextRole::messageBar, {16, 24, 400}, p.canvas},
        {TextRole::bodySmall, {12, 16, 400}, p.textSecondary},
        {TextRole::inputError, {12, 16, 400}, p.danger},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CorvelTheme::typography(c.role), c.token) << int(c.role);
        EXPECT_EQ(theme.textStyle(c.role).color, c.color) << int(c.role);
    }
}

TEST(CorvelTheme, FormsMapPaletteRolesOntoTheScheme) {
    for (const auto brightness : {ThemeBrightness::light, ThemeBrightness::dark}) {
        const CorvelTheme theme = desktopTheme(brightness);
        const AppPaletteTokens p = brightness == ThemeBrightness::dark ? AppPaletteTokens::dark()
                                                                       : AppPaletteTokens::light();
        const ThemeColorScheme& s = theme.colorScheme;
        EXPECT_EQ(theme.brightness(), brightness);
        EXPECT_EQ(appPalette(theme), p);
        EXPECT_EQ(s.inversePrimary, p.primary);
        EXPECT_EQ(s.onError, p.onPrimary);
        EXPECT_EQ(s.errorContainer, p.surfaceSubtle);
        EXPECT_EQ(s.scrim, p.textPrimary);
        EXPECT_EQ(s.surfaceContainerLowest, p.surface);
        EXPECT_EQ(s.onInverseSurface, p.canvas);
        EXPECT_EQ(s.onSurfaceVariant, p.textSecondary);
        EXPECT_EQ(s.outlineVariant, p.border);
        EXPECT_EQ(s.tertiaryFixedDim, p.success);
        EXPECT_EQ(s.onErrorContainer, p.danger);
        EXPECT_EQ(s.surfaceTint.alpha(), 0);
        EXPECT_EQ(theme.qtPalette().color(QPalette::Window), p.canvas);
    }
    EXPECT_EQ(AppPaletteTokens::light().primary, QColor(0x2557D6));
    EXPECT_EQ(AppPaletteTokens::dark().focus, QColor(0xA7C2FF));

    CorvelTheme bare = CorvelTheme::dark();
    bare.paletteExtension.reset();
    EXPECT_EQ(appPalette(bare), AppPaletteTokens::dark());
}

TEST(CorvelTheme, MetricColoursFollowKindAndSign) {
    const CorvelTheme theme = CorvelTheme::light();
    const AppPaletteTokens p = AppPaletteTokens::light();
    const QColor onSurface = theme.colorScheme.onSurface;
    struct Case {
        const char16_t* key;
        std::optional<qint64> value;
        QColor color;
    };
    const Case cases[] = {
        {u"gross_revenue", std::nullopt, onSurface},
        {u"total_recorded_costs", 0, p.danger},
        {u"platform_fees", -5, p.danger},
        {u"shared_unallocated_costs", 9, p.danger},
        {u"gross_revenue", 0, onSurface},
        {u"gross_revenue", 1, p.success},
        {u"tracked_net_after_recorded_costs", -1, p.danger},
        {u"accommodation_revenue_per_booked_night", 3, p.success},
        {u"booked_nights", -4, onSurface},
        {u"Gross_revenue", -4, onSurface},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktopMetricColor(theme, c.key, c.value), c.color)
            << QString::fromUtf16(c.key).toStdString();
    }

    CorvelTheme bare = CorvelTheme::light();
    bare.paletteExtension.reset();
    bare.colorScheme.tertiary = QColor(0x123456);
    bare.colorScheme.error = QColor(0x654321);
    EXPECT_EQ(desktopMetricColor(bare, u"tracked_net_margin", 7), QColor(0x123456));
    EXPECT_EQ(desktopMetricColor(bare, u"tracked_net_margin", -7), QColor(0x654321));
}

TEST(CorvelTheme, RentalEntityLabelsMatchKeysExactly) {
    const std::pair<const char16_t*, std::optional<QString>> cases[] = {
        {u"property", "Rental listing"},
        {u"propertyId", "Rental listing"},
        {u"properties", "Rental listings"},
        {u"property_group_id", "Rental group"},
        {u"propertyGroups", "Rental groups"},
        {u"selected_properties", "Selected rental listings"},
        {u"selectedGroups", "Selected rental groups"},
        {u"Property", std::nullopt},
        {u"PROPERTY_ID", std::nullopt},
        {u"listing", std::nullopt},
        {u"", std::nullopt},
    };
    for (const auto& [key, label] : cases) {
        EXPECT_EQ(rentalEntityLabel(key), label) << QString::fromUtf16(key).toStdString();
    }
}

TEST(CorvelTheme, StylesWidgetsInBothForms) {
    QDir().mkpath(CORVEL_SCREENSHOT_DIR);
    for (const auto brightness : {ThemeBrightness::light, ThemeBrightness::dark}) {
        const CorvelTheme theme = desktopTheme(brightness);
        QWidget page;
        page.setObjectName("CorvelCanvas");
        page.setPalette(theme.qtPalette());
        page.setStyleSheet(theme.styleSheet());
        auto* column = new QVBoxLayout(&page);
        auto* title = new QLabel("Overview");
        title->setFont(theme.textStyle(TextRole::titleLarge).font);
        column->addWidget(title);
        column->addWidget(new QLineEdit("Harbour loft"));
        auto* filled = new QPushButton("Continue");
        auto* outlined = new QPushButton("Not now");
        outlined->setProperty("variant", "outlined");
        column->addWidget(filled);
        column->addWidget(outlined);
        page.resize(360, 260);
        page.show();
        EXPECT_GE(filled->sizeHint().height(), 48);
        const QImage shot = page.grab().toImage();
        EXPECT_EQ(QColor(shot.pixel(2, 2)), appPalette(theme).canvas);
        const QString name =
            brightness == ThemeBrightness::dark ? "theme_dark.png" : "theme_light.png";
        EXPECT_TRUE(shot.save(QDir(CORVEL_SCREENSHOT_DIR).filePath(name)));
    }
}

}  // namespace
}  // namespace brimwell::desktop
