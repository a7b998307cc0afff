#pragma once

#include "brimwell_desktop/theme/app_palette_tokens.h"
#include "brimwell_desktop/theme/app_typography_token.h"

#include <QColor>
#include <QPalette>
#include <QString>

#include <optional>

class QWidget;

namespace brimwell::desktop {

enum class ThemeBrightness { light, dark };

// The colour slots of the design-system theme, each filled from one palette role.
struct ThemeColorScheme {
    ThemeBrightness brightness = ThemeBrightness::light;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor primaryFixed, primaryFixedDim, onPrimaryFixed, onPrimaryFixedVariant;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor secondaryFixed, secondaryFixedDim, onSecondaryFixed, onSecondaryFixedVariant;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor tertiaryFixed, tertiaryFixedDim, onTertiaryFixed, onTertiaryFixedVariant;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceDim, surfaceBright;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer;
    QColor surfaceContainerHigh, surfaceContainerHighest, onSurfaceVariant;
    QColor outline, outlineVariant, shadow, scrim;
    QColor inverseSurface, onInverseSurface, inversePrimary, surfaceTint;
};

// The text roles of the theme; several share one typography token.
enum class TextRole {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    labelLarge,
    labelMedium,
    labelSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    appBarTitle,
    navigationRailLabel,
    navigationBarLabel,
    button,
    inputLabel,
    inputHelper,
    inputError,
    tableHeading,
    tableCell,
    messageBar,
};

// The desktop's one visual theme in its light or dark form. `paletteExtension` is the palette the
// form carries for pages to read; a theme may carry none (then `appPalette` falls back).
class CorvelTheme {
public:
    static CorvelTheme light();
    static CorvelTheme dark();

    ThemeBrightness brightness() const { return colorScheme.brightness; }

    // The token and colour of a text role, as a ready text style.
    AppTextStyle textStyle(TextRole role) const;
    static AppTypographyToken typography(TextRole role);

    // The theme for Qt widgets: the palette of the colour roles and the style sheet of the
    // component rules.
    QPalette qtPalette() const;
    QString styleSheet() const;

    ThemeColorScheme colorScheme;
    std::optional<AppPaletteTokens> paletteExtension;
    QColor canvas, cardColor, dividerColor, focusColor, disabledColor;
};

// The dark form for dark brightness, else the light form.
CorvelTheme desktopTheme(ThemeBrightness brightness);

// The theme's palette extension, or the default palette of the scheme's brightness.
AppPaletteTokens appPalette(const CorvelTheme& theme);

// Themes `root` and everything below it: the style sheet first, then the palette (polishing for a
// new style sheet puts back the palette a widget had when it was first polished, which would keep
// the first form's canvas), and the form is noted for widgets that paint themselves.
void applyDesktopTheme(QWidget& root, const CorvelTheme& theme);

// The form applied above `widget`: the nearest themed ancestor's, else the brightness of the
// outermost palette an ancestor was given (under a style sheet Qt passes no palette on), else
// light. Widgets that paint themselves look it up when they paint, so a change of form repaints
// them.
ThemeBrightness appliedThemeBrightness(const QWidget& widget);

}  // namespace brimwell::desktop
