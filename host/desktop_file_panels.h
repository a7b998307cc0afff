#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace brimwell::host {

// What the user did with a file panel: cancelled it, or chose a path (empty
// when the panel gave none).
struct FilePanelChoice {
    bool cancelled = true;
    QString path;
};

// The open and save panels of the file channel, window-modal on the main
// window. Each call shows one panel and later calls `done` exactly once on
// the main thread.
class DesktopFilePanels {
public:
    struct OpenPanel {
        QString title;
        QStringList extensions;  // lower-case, without dots
    };
    struct SavePanel {
        QString title;
        QString message;
        QString proposedName;
        QString extension;  // the only type offered
    };
    using Completion = std::function<void(const FilePanelChoice& choice)>;

    virtual ~DesktopFilePanels() = default;
    virtual void beginOpen(QWidget* window, const OpenPanel& panel, Completion done) = 0;
    virtual void beginSave(QWidget* window, const SavePanel& panel, Completion done) = 0;
};

// The panels as Qt file dialogs, window-modal and drawn by Qt itself so that
// they look and behave the same on every desktop. Links are shown as links,
// not resolved.
class QtFilePanels : public DesktopFilePanels {
public:
    void beginOpen(QWidget* window, const OpenPanel& panel, Completion done) override;
    void beginSave(QWidget* window, const SavePanel& panel, Completion done) override;
};

}  // namespace brimwell::host
