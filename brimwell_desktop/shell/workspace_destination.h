#pragma once

#include <QString>
#include <QWidget>

namespace brimwell::desktop {

class DesktopComposition;

// The page at a route of the main navigator.
class WorkspaceDestination final : public QWidget {
public:
    WorkspaceDestination(DesktopComposition& composition, QString route, QWidget* parent = nullptr);
    const QString& route() const { return route_; }

private:
    QString route_;
};

}  // namespace brimwell::desktop
