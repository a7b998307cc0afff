#include "brimwell_desktop/shell/brimwell_brand.h"

#include "brimwell_desktop/theme/corvel_theme.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace brimwell::desktop {
namespace {

// The logo: a 40 × 40 mark with corners rounded by 8, in the primary colour of the form applied
// above it, looked up when it paints.
class BrimwellBrandLogo final : public QWidget {
public:
    BrimwellBrandLogo() {
        setObjectName(QStringLiteral("BrandLogo"));
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppPaletteTokens palette = appPalette(desktopTheme(appliedThemeBrightness(*this)));
        QPixmap pixmap(40, 40);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, 40, 40), 8, 8);
        painter.fillPath(path, palette.primary);
        QFont font;
        font.setPixelSize(24);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(palette.onPrimary);
        painter.drawText(QRectF(0, 0, 40, 40), Qt::AlignCenter, QStringLiteral("B"));
        painter.end();
        QPainter(this).drawPixmap(0, 0, pixmap);
    }
};

}  // namespace

BrimwellBrand::BrimwellBrand(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("BrimwellBrand"));
    layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(12);
    auto* logo = new BrimwellBrandLogo;
    auto* words = new QWidget;
    auto* column = new QVBoxLayout(words);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const CorvelTheme theme = CorvelTheme::light();
    auto* name = new QLabel(QStringLiteral("Brimwell"));
    name->setObjectName(QStringLiteral("BrandName"));
    name->setFont(theme.textStyle(TextRole::titleMedium).font);
    auto* product = new QLabel(QStringLiteral("Desktop"));
    product->setObjectName(QStringLiteral("BrandProduct"));
    product->setFont(theme.textStyle(TextRole::bodySmall).font);
    column->addWidget(name);
    column->addWidget(product);
    layout_->addWidget(logo, 0, Qt::AlignLeft | Qt::AlignTop);
    layout_->addWidget(words, 1);
}

int BrimwellBrand::minimumRowWidth() const {
    const CorvelTheme theme = CorvelTheme::light();
    const QFontMetricsF title(theme.textStyle(TextRole::titleMedium).font);
    const QFontMetricsF small(theme.textStyle(TextRole::bodySmall).font);
    const double words = std::max(title.horizontalAdvance(QStringLiteral("Brimwell")),
                                  small.horizontalAdvance(QStringLiteral("Desktop")));
    return static_cast<int>(std::ceil(words)) + 52;
}

bool BrimwellBrand::inRow() const {
    return layout_->direction() == QBoxLayout::LeftToRight;
}

void BrimwellBrand::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool row = width() >= minimumRowWidth();
    layout_->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    layout_->setSpacing(row ? 12 : 8);
}

}  // namespace brimwell::desktop
