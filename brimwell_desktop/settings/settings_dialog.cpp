#include "brimwell_desktop/settings/settings_dialog.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brimwell::desktop {

namespace {

// Text styles of the settings surfaces (point sizes and weights of the title and body roles).
QFont settingsTextStyle(const QFont& base, qreal pointSize, QFont::Weight weight) {
    QFont font = base;
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

QLabel* settingsLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

SettingsDialog::SettingsDialog(const QString& title, QWidget* content,
                               const QList<QPushButton*>& actions, QWidget* parent)
    : QDialog(parent) {
    setModal(true);
    setWindowTitle(title);
    setMaximumWidth(maximumWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(settingsLabel(title, settingsTextStyle(font(), 20, QFont::DemiBold), this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (content != nullptr) {
        scroll->setWidget(content);
    }
    layout->addWidget(scroll, 1);

    if (!actions.isEmpty()) {
        auto* column = new QVBoxLayout;
        column->setSpacing(8);
        for (QPushButton* action : actions) {
            action->setParent(this);
            action->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            column->addWidget(action);
        }
        layout->addLayout(column);
    }
}

SettingsDialogSection::SettingsDialogSection(const QString& heading, const QString& body,
                                             QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(settingsLabel(heading, settingsTextStyle(font(), 14, QFont::DemiBold), this));
    layout->addWidget(settingsLabel(body, settingsTextStyle(font(), 11, QFont::Normal), this));
}

}  // namespace brimwell::desktop
