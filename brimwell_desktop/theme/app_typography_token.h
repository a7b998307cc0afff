#pragma once

#include <QColor>
#include <QFont>

namespace brimwell::desktop {

// A text style as the theme hands it out: the font (size in logical pixels and the nearest
// discrete weight not below the token's), the line-height factor, the exact weight meant for a
// variable font's "wght" axis, and the colour.
struct AppTextStyle {
    QFont font;
    double heightFactor = 1.0;
    int discreteWeight = 400;
    int variationWeight = 400;
    QColor color;
};

// One typography token of the theme: size and line height in logical pixels, weight on the
// 100..900 scale (not restricted to hundreds).
struct AppTypographyToken {
    double size = 14;
    double lineHeight = 20;
    int weight = 400;

    AppTextStyle textStyle(const QColor& color) const;

    friend bool operator==(const AppTypographyToken&, const AppTypographyToken&) = default;
};

}  // namespace brimwell::desktop
