#include "host/host_application.h"

#include "host/main_host_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace brimwell::host {

HostApplication::HostApplication(MainHostWindow* mainWindow, std::function<void()> terminate)
    : mainWindow_(mainWindow),
      terminate_(terminate ? std::move(terminate) : [] { QCoreApplication::exit(0); }) {
    QAction* quit = mainWindow->applicationMenu()->addAction(QStringLiteral("&Quit Brimwell"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, this, &HostApplication::requestTerminate);
    QAction* close = mainWindow->windowMenu()->addAction(QStringLiteral("&Close"));
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &HostApplication::closeAllRecordWindows);
    mainWindow->windowMenu()->addSeparator();
}

HostApplication::TerminateReply HostApplication::applicationShouldTerminate() {
    DesktopRecordWindows* windows = mainWindow_ ? mainWindow_->recordWindows() : nullptr;
    if (windows != nullptr) {
        if (windows->quitting()) {
            return TerminateReply::terminateNow;
        }
        if (windows->initialized() && windows->highestID() > 0) {
            windows->requestQuit();
            return TerminateReply::terminateCancel;
        }
    }
    return TerminateReply::terminateNow;
}

void HostApplication::requestTerminate() {
    if (applicationShouldTerminate() == TerminateReply::terminateNow) {
        terminate_();
    }
}

void HostApplication::closeAllRecordWindows() {
    if (!mainWindow_) {
        return;
    }
    DesktopRecordWindows* windows = mainWindow_->recordWindows();
    if (windows != nullptr && windows->initialized() && windows->highestID() >= 1 &&
        !windows->quitting()) {
        windows->requestQuit();
        return;
    }
    mainWindow_->close();
}

}  // namespace brimwell::host
