#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace brimwell::desktop {

class DesktopComposition;

// The page at a route of the application's navigator ("/" is home). Locked while access does not
// allow the personal workspace; otherwise the record pages of the bound workspace, or a panel
// that says what the route holds.
class WorkspaceDestination final : public QWidget {
public:
    WorkspaceDestination(DesktopComposition& composition, QString route, QWidget* parent = nullptr);
    ~WorkspaceDestination() override;
    const QString& route() const { return route_; }

    // The panel title of a route without a bound record workspace.
    static QString placeholderTitle(const QString& route);

private:
    void rebuild();

    DesktopComposition& composition_;
    QString route_;
    QVBoxLayout* column_ = nullptr;
    QWidget* content_ = nullptr;
    int accessListener_ = 0;
};

}  // namespace brimwell::desktop
