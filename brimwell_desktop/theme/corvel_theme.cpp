#include "brimwell_desktop/theme/corvel_theme.h"

#include <QWidget>

namespace brimwell::desktop {
namespace {

CorvelTheme corvelThemeBuild(ThemeBrightness brightness, const AppPaletteTokens& p) {
    CorvelTheme theme;
    ThemeColorScheme& s = theme.colorScheme;
    s.brightness = brightness;
    for (QColor* slot : {&s.primary, &s.secondary, &s.primaryFixed, &s.primaryFixedDim,
                         &s.secondaryFixed, &s.secondaryFixedDim, &s.inversePrimary}) {
        *slot = p.primary;
    }
    for (QColor* slot : {&s.onPrimary, &s.onSecondary, &s.onError, &s.onTertiary, &s.onPrimaryFixed,
                         &s.onPrimaryFixedVariant, &s.onSecondaryFixed, &s.onSecondaryFixedVariant,
                         &s.onTertiaryFixed, &s.onTertiaryFixedVariant}) {
        *slot = p.onPrimary;
    }
    for (QColor* slot : {&s.primaryContainer, &s.secondaryContainer, &s.tertiaryContainer,
                         &s.errorContainer, &s.surfaceContainerLow, &s.surfaceContainer,
                         &s.surfaceContainerHigh, &s.surfaceContainerHighest}) {
        *slot = p.surfaceSubtle;
    }
    for (QColor* slot : {&s.onSurface, &s.onPrimaryContainer, &s.onSecondaryContainer,
                         &s.onTertiaryContainer, &s.shadow, &s.scrim, &s.inverseSurface}) {
        *slot = p.textPrimary;
    }
    for (QColor* slot : {&s.surface, &s.surfaceBright, &s.surfaceContainerLowest}) {
        *slot = p.surface;
    }
    s.surfaceDim = p.canvas;
    s.onInverseSurface = p.canvas;
    s.onSurfaceVariant = p.textSecondary;
    s.outline = p.border;
    s.outlineVariant = p.border;
    s.tertiary = p.success;
    s.tertiaryFixed = p.success;
    s.tertiaryFixedDim = p.success;
    s.error = p.danger;
    s.onErrorContainer = p.danger;
    s.surfaceTint = Qt::transparent;

    theme.canvas = p.canvas;
    theme.cardColor = p.surface;
    theme.dividerColor = p.border;
    theme.focusColor = p.focus;
    theme.disabledColor = p.textSecondary;
    theme.paletteExtension = p;
    return theme;
}

QString corvelThemeCss(const QColor& color) {
    return color.name(QColor::HexRgb);
}

constexpr const char* corvelAppliedBrightnessProperty = "corvelThemeBrightness";

}  // namespace

CorvelTheme CorvelTheme::light() {
    return corvelThemeBuild(ThemeBrightness::light, AppPaletteTokens::light());
}

CorvelTheme CorvelTheme::dark() {
    return corvelThemeBuild(ThemeBrightness::dark, AppPaletteTokens::dark());
}

CorvelTheme desktopTheme(ThemeBrightness brightness) {
    return brightness == ThemeBrightness::dark ? CorvelTheme::dark() : CorvelTheme::light();
}

AppPaletteTokens appPalette(const CorvelTheme& theme) {
    if (theme.paletteExtension) {
        return *theme.paletteExtension;
    }
    return theme.colorScheme.brightness == ThemeBrightness::dark ? AppPaletteTokens::dark()
                                                                 : AppPaletteTokens::light();
}

AppTypographyToken CorvelTheme::typography(TextRole role) {
    switch (role) {
        case TextRole::displayLarge:
        case TextRole::displayMedium:
            return {32, 38, 700};
        case TextRole::displaySmall:
        case TextRole::headlineLarge:
        case TextRole::titleLarge:
            return {24, 30, 700};
        case TextRole::headlineMedium:
        case TextRole::headlineSmall:
        case TextRole::titleMedium:
        case TextRole::appBarTitle:
            return {20, 26, 650};
        case TextRole::titleSmall:
        case TextRole::labelLarge:
        case TextRole::labelMedium:
        case TextRole::navigationRailLabel:
        case TextRole::button:
        case TextRole::inputLabel:
        case TextRole::tableHeading:
            return {14, 20, 600};
        case TextRole::bodyLarge:
        case TextRole::bodyMedium:
        case TextRole::tableCell:
        case TextRole::messageBar:
            return {16, 24, 400};
        case TextRole::bodySmall:
        case TextRole::labelSmall:
        case TextRole::navigationBarLabel:
        case TextRole::inputHelper:
        case TextRole::inputError:
            return {12, 16, 400};
    }
    return {16, 24, 400};
}

AppTextStyle CorvelTheme::textStyle(TextRole role) const {
    const AppPaletteTokens p = appPalette(*this);
    QColor color = p.textPrimary;
    switch (role) {
        case TextRole::inputLabel:
        case TextRole::bodySmall:
        case TextRole::labelSmall:
        case TextRole::inputHelper:
            color = p.textSecondary;
            break;
        case TextRole::inputError:
            color = p.danger;
            break;
        case TextRole::messageBar:
            color = p.canvas;
            break;
        default:
            break;
    }
    return typography(role).textStyle(color);
}

QPalette CorvelTheme::qtPalette() const {
    const AppPaletteTokens p = appPalette(*this);
    QPalette palette;
    palette.setColor(QPalette::Window, canvas);
    palette.setColor(QPalette::WindowText, p.textPrimary);
    palette.setColor(QPalette::Base, p.surface);
    palette.setColor(QPalette::AlternateBase, p.surfaceSubtle);
    palette.setColor(QPalette::Text, p.textPrimary);
    palette.setColor(QPalette::PlaceholderText, p.textSecondary);
    palette.setColor(QPalette::Button, p.surface);
    palette.setColor(QPalette::ButtonText, p.primary);
    palette.setColor(QPalette::Highlight, p.primary);
    palette.setColor(QPalette::HighlightedText, p.onPrimary);
    palette.setColor(QPalette::Link, p.primary);
    palette.setColor(QPalette::ToolTipBase, p.textPrimary);
    palette.setColor(QPalette::ToolTipText, p.canvas);
    palette.setColor(QPalette::Mid, p.border);
    palette.setColor(QPalette::Shadow, colorScheme.shadow);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledColor);
    }
    return palette;
}

QString CorvelTheme::styleSheet() const {
    const AppPaletteTokens p = appPalette(*this);
    const auto c = [](const QColor& color) { return corvelThemeCss(color); };
    QString css;
    css += QStringLiteral(
               "QWidget#CorvelCanvas, QMainWindow, QDialog { background: %1; color: %2; }\n")
               .arg(c(canvas), c(p.textPrimary));
    css += QStringLiteral("QLabel { color: %1; }\n").arg(c(p.textPrimary));
    // Filled buttons are the default; an outlined button carries the property variant=outlined.
    css += QStringLiteral(
               "QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
               " min-height: 48px; min-width: 48px; padding: 0 16px; font-size: 14px;"
               " font-weight: 600; }\n"
               "QPushButton:disabled { background: %3; color: %4; }\n")
               .arg(c(p.primary), c(p.onPrimary), c(p.surfaceSubtle), c(p.textSecondary));
    css += QStringLiteral(
               "QPushButton[variant=\"outlined\"] { background: transparent; color: %1;"
               " border: 1px solid %1; }\n"
               "QPushButton[variant=\"outlined\"]:focus { border: 3px solid %2; }\n"
               "QPushButton[variant=\"outlined\"]:disabled { color: %3; border-color: %3; }\n")
               .arg(c(p.primary), c(p.focus), c(p.textSecondary));
    css += QStringLiteral(
               "QLineEdit, QPlainTextEdit, QComboBox { background: %1; color: %2;"
               " border: 1px solid %3; border-radius: 12px; padding: 12px 16px; }\n"
               "QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border: 3px solid %4; }\n"
               "QLineEdit[error=\"true\"] { border: 2px solid %5; }\n"
               "QLineEdit[error=\"true\"]:focus { border: 3px solid %5; }\n")
               .arg(c(p.surface), c(p.textPrimary), c(p.textSecondary), c(p.focus), c(p.danger));
    css += QStringLiteral(
               "QFrame#CorvelCard { background: %1; border: 1px solid %2;"
               " border-radius: 16px; }\n")
               .arg(c(p.surface), c(p.border));
    css += QStringLiteral(
               "QFrame#CorvelDivider { background: %1; max-height: 1px;"
               " min-height: 1px; border: none; }\n")
               .arg(c(p.border));
    css += QStringLiteral(
               "QTabBar::tab { color: %1; } QTabBar::tab:selected { color: %2;"
               " border-bottom: 2px solid %2; } QTabWidget::pane { border-top: 1px solid %3; }\n")
               .arg(c(p.textSecondary), c(p.primary), c(p.border));
    css += QStringLiteral(
               "QHeaderView::section { background: %1; color: %2; font-weight: 600;"
               " border: none; border-bottom: 1px solid %3; }\n")
               .arg(c(p.surfaceSubtle), c(p.textPrimary), c(p.border));
    css +=
        QStringLiteral("QListWidget::item { border-radius: 12px; min-height: 48px; color: %1; }\n")
            .arg(c(p.textPrimary));
    css += QStringLiteral("QToolTip { background: %1; color: %2; border-radius: 12px; }\n")
               .arg(c(p.textPrimary), c(p.canvas));
    css += QStringLiteral(
               "QLabel#MessageBar { background: %1; color: %2; border-radius: 12px;"
               " padding: 12px 16px; margin: 8px; }\n")
               .arg(c(p.textPrimary), c(p.canvas));
    // The records frame: rail, drawer and header on surface; its rows in secondary text, the
    // current one on subtle surface in primary.
    css +=
        QStringLiteral(
            "QWidget#NavigationList, QFrame#NavigationDrawer, QWidget#HeaderContent"
            " { background: %1; }\n"
            "QPushButton[navigationEntry=\"true\"] { text-align: left; min-height: 40px;"
            " padding: 0 12px; border-radius: 12px; background: transparent; color: %2; }\n"
            "QPushButton[navigationEntry=\"true\"][current=\"true\"] { background: %3;"
            " color: %4; }\n"
            "QLabel#SimulatedChip { border: 1px solid %5; border-radius: 8px;"
            " padding: 4px 8px; }\n"
            "QLabel#FrameCaption { color: %2; }\n")
            .arg(c(p.surface), c(p.textSecondary), c(p.surfaceSubtle), c(p.primary), c(p.border));
    // The access journey's chips: the current step on subtle surface, later steps in secondary
    // text.
    css += QStringLiteral(
               "QLabel[journeyStep] { background: %1; color: %2; border: 1px solid %3;"
               " border-radius: 12px; padding: 6px 12px; }\n"
               "QLabel[journeyStep=\"current\"] { background: %4; }\n"
               "QLabel[journeyStep=\"later\"] { color: %5; }\n")
               .arg(c(p.surface), c(p.textPrimary), c(p.border), c(p.surfaceSubtle),
                    c(p.textSecondary));
    // The frame's own scroll bars: a slim border-coloured handle on surface.
    css += QStringLiteral(
               "QWidget#Navigation QScrollBar:vertical, QScrollArea#HeaderArea QScrollBar:vertical"
               " { background: %1; width: 10px; margin: 0; border: none; }\n"
               "QWidget#Navigation QScrollBar::handle:vertical,"
               " QScrollArea#HeaderArea QScrollBar::handle:vertical { background: %2;"
               " min-height: 32px; border-radius: 3px; margin: 2px; }\n"
               "QWidget#Navigation QScrollBar::add-line:vertical,"
               " QWidget#Navigation QScrollBar::sub-line:vertical,"
               " QScrollArea#HeaderArea QScrollBar::add-line:vertical,"
               " QScrollArea#HeaderArea QScrollBar::sub-line:vertical"
               " { height: 0; border: none; background: none; }\n"
               "QWidget#Navigation QScrollBar::add-page:vertical,"
               " QWidget#Navigation QScrollBar::sub-page:vertical,"
               " QScrollArea#HeaderArea QScrollBar::add-page:vertical,"
               " QScrollArea#HeaderArea QScrollBar::sub-page:vertical { background: none; }\n")
               .arg(c(p.surface), c(p.border));
    css += QStringLiteral(
               "QToolButton { background: transparent; color: %1; border: 1px solid %2;"
               " border-radius: 8px; padding: 4px 8px; }\n"
               "QToolButton:disabled { color: %3; }\n")
               .arg(c(p.textPrimary), c(p.border), c(p.textSecondary));
    return css;
}

void applyDesktopTheme(QWidget& root, const CorvelTheme& theme) {
    root.setProperty(corvelAppliedBrightnessProperty, theme.brightness() == ThemeBrightness::dark
                                                          ? QStringLiteral("dark")
                                                          : QStringLiteral("light"));
    root.setStyleSheet(theme.styleSheet());
    root.setPalette(theme.qtPalette());
    root.setAutoFillBackground(true);
}

ThemeBrightness appliedThemeBrightness(const QWidget& widget) {
    const QWidget* paletteOwner = nullptr;
    for (const QWidget* w = &widget; w != nullptr; w = w->parentWidget()) {
        const QVariant applied = w->property(corvelAppliedBrightnessProperty);
        if (applied.isValid()) {
            return applied.toString() == QStringLiteral("dark") ? ThemeBrightness::dark
                                                                : ThemeBrightness::light;
        }
        if (w->testAttribute(Qt::WA_SetPalette)) {
            paletteOwner = w;
        }
    }
    if (paletteOwner != nullptr &&
        paletteOwner->palette().color(QPalette::Window).lightness() < 128) {
        return ThemeBrightness::dark;
    }
    return ThemeBrightness::light;
}

}  // namespace brimwell::desktop
