#pragma once

#include <QList>
#include <QString>
#include <QWidget>

namespace brimwell::desktop {

// A centred panel, at most 820 wide and scrolling: the brand, a bold title, a body text and a
// card holding the children in a column.
class AccessPanel final : public QWidget {
public:
    static constexpr int maximumPanelWidth = 820;

    AccessPanel(const QString& title, const QString& body, const QList<QWidget*>& children = {},
                QWidget* parent = nullptr);

    QString title() const;
    QString body() const;
};

// Small pieces of the panels.
QWidget* accessProgressBar();
QWidget* accessText(const QString& text, bool small = false);

}  // namespace brimwell::desktop
