#include "brimwell_desktop/theme/app_palette_tokens.h"

namespace brimwell::desktop {

AppPaletteTokens AppPaletteTokens::light() {
    return {QColor(0xF7F8FA), QColor(0xFFFFFF), QColor(0xF1F3F6), QColor(0x111827),
            QColor(0x4B5563), QColor(0xD1D5DB), QColor(0x2557D6), QColor(0xFFFFFF),
            QColor(0x137333), QColor(0x8A4B00), QColor(0xB42318), QColor(0x1D4ED8)};
}

AppPaletteTokens AppPaletteTokens::dark() {
    return {QColor(0x0F141B), QColor(0x18202B), QColor(0x202A37), QColor(0xF8FAFC),
            QColor(0xCBD5E1), QColor(0x475569), QColor(0x8EB1FF), QColor(0x071426),
            QColor(0x67D391), QColor(0xF4C36A), QColor(0xFF9A90), QColor(0xA7C2FF)};
}

}  // namespace brimwell::desktop
