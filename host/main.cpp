#include <QApplication>

#include "brimwell_desktop/app_entry.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brimwell"));
    QApplication::setOrganizationName(QStringLiteral("Brimwell"));
    // Quit when the last window closes, as a document-less desktop app should.
    QApplication::setQuitOnLastWindowClosed(true);
    return brimwell::desktop::runMainWindow();
}
