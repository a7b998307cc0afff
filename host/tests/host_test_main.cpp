// Main of host_tests: GoogleTest inside a QApplication, or, with "--helper
// <name>", one helper process that a test started.
#include "host/tests/host_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>

#include <cstring>

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--helper") == 0) {
        QCoreApplication app(argc, argv);
        const QStringList arguments = QCoreApplication::arguments().mid(3);
        return brimwell::host::testing::runHelper(QString::fromLocal8Bit(argv[2]), arguments);
    }
    ::testing::InitGoogleTest(&argc, argv);
    // Window tests never need a display; discovery runs without ctest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
