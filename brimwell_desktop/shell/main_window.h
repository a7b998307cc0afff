#pragma once

#include <QMainWindow>

namespace brimwell::desktop {

// The application's main window; later screens fill its central area.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace brimwell::desktop
