#include "brimwell_desktop/theme/app_typography_token.h"

namespace brimwell::desktop {

AppTextStyle AppTypographyToken::textStyle(const QColor& color) const {
    AppTextStyle style;
    style.discreteWeight = 900;
    for (int step = 100; step <= 900; step += 100) {
        if (step >= weight) {
            style.discreteWeight = step;
            break;
        }
    }
    style.variationWeight = weight;
    style.heightFactor = lineHeight / size;
    style.font.setPixelSize(qRound(size));
    // Qt fonts take the same 100..900 scale; without a variation axis in this Qt the discrete
    // weight is what renders.
    style.font.setWeight(static_cast<QFont::Weight>(style.discreteWeight));
    style.color = color;
    return style;
}

}  // namespace brimwell::desktop
