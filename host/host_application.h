#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace brimwell::host {

class MainHostWindow;

// The application's part in quitting. Once a record window has been opened
// in this run, a quit is not decided here: it goes to the main engine, which
// asks every window and then orders the quit itself.
class HostApplication : public QObject {
    Q_OBJECT
public:
    enum class TerminateReply { terminateNow, terminateCancel };

    // Adds "Quit Brimwell" (the platform's quit shortcut) to the main
    // window's application menu and "Close" to its window menu.
    // `terminate` defaults to leaving the event loop.
    explicit HostApplication(MainHostWindow* mainWindow, std::function<void()> terminate = {});

    // Asks the main engine instead when record windows were used.
    TerminateReply applicationShouldTerminate();
    // A quit asked for from the menu or its shortcut.
    void requestTerminate();
    void closeAllRecordWindows();

private:
    QPointer<MainHostWindow> mainWindow_;
    std::function<void()> terminate_;
};

}  // namespace brimwell::host
