#pragma once

#include <QColor>

namespace brimwell::desktop {

// The application palette that every theme form carries: twelve colour roles, readable by
// pages directly (catalogue keys in comments).
struct AppPaletteTokens {
    QColor canvas;         // canvas
    QColor surface;        // surface
    QColor surfaceSubtle;  // surface_subtle
    QColor textPrimary;    // text_primary
    QColor textSecondary;  // text_secondary
    QColor border;         // border
    QColor primary;        // primary
    QColor onPrimary;      // on_primary
    QColor success;        // success
    QColor warning;        // warning
    QColor danger;         // danger
    QColor focus;          // focus

    static AppPaletteTokens light();
    static AppPaletteTokens dark();

    friend bool operator==(const AppPaletteTokens&, const AppPaletteTokens&) = default;
};

}  // namespace brimwell::desktop
