#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QWidget>

class QPushButton;

namespace brimwell::desktop {

// A modal dialog of the settings pages: a large title, the caller's content (scrolling when it
// does not fit) and, when there are any, the caller's actions stacked at full width in the given
// order. At most 480 logical pixels wide. The caller closes it from its actions.
class SettingsDialog : public QDialog {
public:
    static constexpr int maximumWidth = 480;

    SettingsDialog(const QString& title, QWidget* content, const QList<QPushButton*>& actions,
                   QWidget* parent = nullptr);
};

// A block of a settings dialog's content: a small-title heading over a body text.
class SettingsDialogSection : public QWidget {
public:
    SettingsDialogSection(const QString& heading, const QString& body, QWidget* parent = nullptr);
};

}  // namespace brimwell::desktop
