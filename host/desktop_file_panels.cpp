#include "host/desktop_file_panels.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

namespace brimwell::host {

namespace {

QString filePanelFilter(const QString& label, const QStringList& extensions) {
    QStringList patterns;
    for (const QString& extension : extensions) {
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    }
    return label + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

QFileDialog* makeFilePanel(QWidget* window, const QString& title,
                           DesktopFilePanels::Completion done) {
    auto* dialog = new QFileDialog(window, title);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::DontResolveSymlinks);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        if (result != QDialog::Accepted) {
            done({true, {}});
            return;
        }
        done({false, dialog->selectedFiles().value(0)});
    });
    return dialog;
}

}  // namespace

void QtFilePanels::beginOpen(QWidget* window, const OpenPanel& panel, Completion done) {
    QFileDialog* dialog = makeFilePanel(window, panel.title, std::move(done));
    dialog->setObjectName(QStringLiteral("BrimwellOpenPanel"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(filePanelFilter(panel.title, panel.extensions));
    dialog->open();
}

void QtFilePanels::beginSave(QWidget* window, const SavePanel& panel, Completion done) {
    QFileDialog* dialog = makeFilePanel(window, panel.title, std::move(done));
    dialog->setObjectName(QStringLiteral("BrimwellSavePanel"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!panel.extension.isEmpty()) {
        dialog->setNameFilter(filePanelFilter(panel.extension.toUpper(), {panel.extension}));
    }
    dialog->selectFile(panel.proposedName);
    // Qt's own dialog lays out in a grid; the message gets a row of its own.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        auto* message = new QLabel(panel.message, dialog);
        message->setObjectName(QStringLiteral("BrimwellSavePanelMessage"));
        message->setWordWrap(true);
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    dialog->open();
}

}  // namespace brimwell::host
