#include "brimwell_desktop/shell/main_window.h"

namespace brimwell::desktop {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Brimwell"));
    resize(1100, 720);
    setCentralWidget(new QWidget(this));
}

}  // namespace brimwell::desktop
