#include "brimwell_desktop/shell/access_panel.h"

#include "brimwell_desktop/shell/brimwell_brand.h"
#include "brimwell_desktop/theme/corvel_theme.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brimwell::desktop {

AccessPanel::AccessPanel(const QString& title, const QString& body, const QList<QWidget*>& children,
                         QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AccessPanel"));
    const CorvelTheme theme = CorvelTheme::light();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("CorvelCanvas"));
    scroll->setWidget(canvas);
    auto* centre = new QHBoxLayout(canvas);
    auto* content = new QWidget;
    content->setMaximumWidth(maximumPanelWidth);
    centre->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(new BrimwellBrand);
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("AccessPanelTitle"));
    heading->setWordWrap(true);
    QFont headingFont = theme.textStyle(TextRole::headlineMedium).font;
    headingFont.setWeight(QFont::Bold);
    heading->setFont(headingFont);
    column->addWidget(heading);
    auto* text = new QLabel(body);
    text->setObjectName(QStringLiteral("AccessPanelBody"));
    text->setWordWrap(true);
    text->setFont(theme.textStyle(TextRole::bodyMedium).font);
    column->addWidget(text);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("CorvelCard"));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 16, 16, 16);
    cardColumn->setSpacing(12);
    for (QWidget* child : children) {
        cardColumn->addWidget(child);
    }
    card->setVisible(!children.isEmpty());
    column->addWidget(card);
    column->addStretch(1);
}

QString AccessPanel::title() const {
    return findChild<QLabel*>(QStringLiteral("AccessPanelTitle"))->text();
}

QString AccessPanel::body() const {
    return findChild<QLabel*>(QStringLiteral("AccessPanelBody"))->text();
}

QWidget* accessProgressBar() {
    auto* bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("AccessProgress"));
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    return bar;
}

QWidget* accessText(const QString& text, bool small) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    if (small) {
        label->setFont(CorvelTheme::typography(TextRole::bodySmall).textStyle({}).font);
    }
    return label;
}

}  // namespace brimwell::desktop
