#include "host/host_application.h"
#include "host/main_host_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brimwell"));
    QApplication::setOrganizationName(QStringLiteral("Brimwell"));
    // Closing the last window quits the application.
    QApplication::setQuitOnLastWindowClosed(true);

    brimwell::host::MainHostWindow window;
    window.resize(1100, 720);
    brimwell::host::HostApplication delegate(&window);
    window.load();
    window.show();
    return QApplication::exec();
}
