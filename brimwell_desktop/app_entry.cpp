#include "brimwell_desktop/app_entry.h"

#include <QApplication>

#include "brimwell_desktop/shell/main_window.h"

namespace brimwell::desktop {

int runMainWindow() {
    MainWindow window;
    window.show();
    return QApplication::exec();
}

}  // namespace brimwell::desktop
