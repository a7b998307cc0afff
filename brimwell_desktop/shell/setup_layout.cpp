#include "brimwell_desktop/shell/setup_layout.h"

#include <QBoxLayout>

namespace brimwell::desktop {

SetupLayout::SetupLayout(const QList<QWidget*>& aside, const QList<QWidget*>& main, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SetupLayout"));
    setMaximumWidth(1120);
    layout_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    aside_ = new QWidget;
    auto* asideColumn = new QVBoxLayout(aside_);
    asideColumn->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : aside) {
        asideColumn->addWidget(w);
    }
    asideColumn->addStretch(1);
    auto* mainPart = new QWidget;
    auto* mainColumn = new QVBoxLayout(mainPart);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : main) {
        mainColumn->addWidget(w);
    }
    mainColumn->addStretch(1);
    layout_->addWidget(aside_);
    layout_->addWidget(mainPart, 1);
    layout_->setSpacing(20);
}

bool SetupLayout::twoColumns() const {
    return layout_->direction() == QBoxLayout::LeftToRight;
}

void SetupLayout::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool wide = width() >= twoColumnWidth;
    layout_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    layout_->setSpacing(wide ? 32 : 20);
    aside_->setFixedWidth(wide ? 300 : QWIDGETSIZE_MAX);
    if (!wide) {
        aside_->setMinimumWidth(0);
    }
}

}  // namespace brimwell::desktop
