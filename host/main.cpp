#include <QApplication>
#include <QMainWindow>

#include "brimwell_desktop/app_entry.h"
#include "brimwell_desktop/platform/engine_messenger.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brimwell"));
    QApplication::setOrganizationName(QStringLiteral("Brimwell"));
    QApplication::setQuitOnLastWindowClosed(true);
    brimwell::desktop::platform::EngineMessenger messenger;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Brimwell"));
    window.resize(1100, 720);
    window.setCentralWidget(brimwell::desktop::main(messenger.appSide()).release());
    window.show();
    return QApplication::exec();
}
