#pragma once

#include "brimwell_desktop/navigation/desktop_destination.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace brimwell::desktop {

// The frame of the records window: the navigation as a rail from 1000 pixels of width, else in
// a drawer behind "Open navigation"; beside it a header (caption, scope view, help, manage
// listings, refresh) of at most 35 % of the height above the page of the current destination.
// The frame keeps no state of its own: whoever builds it supplies everything it shows.
class DesktopNavigationFrame final : public QWidget {
public:
    static constexpr int railWidthThreshold = 1000;

    struct Inputs {
        DesktopDestination destination = DesktopDestination::overview;
        std::function<void(DesktopDestination)> navigate;
        QString caption = QStringLiteral("Brimwell");
        QWidget* body = nullptr;
        std::function<void()> manageListings;
        std::function<void()> add;      // none disables "Add"
        std::function<void()> refresh;  // none disables the refresh action
        std::function<void()> help;
        bool simulated = false;
        QWidget* scopeView = nullptr;
        std::optional<DesktopSidebarPreferences> sidebarPreferences;
    };

    explicit DesktopNavigationFrame(Inputs inputs, QWidget* parent = nullptr);

    bool railShown() const;
    bool drawerOpen() const;
    void openDrawer();
    void closeDrawer();
    // The rail's width: the larger of 248 and the brand's minimum row width plus 48.
    int railWidth() const;
    QScrollArea* headerArea() const { return header_; }
    QWidget* navigation() const { return navigation_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildNavigation();
    void layoutFor(int width);

    Inputs inputs_;
    QWidget* navigation_ = nullptr;
    QWidget* rail_ = nullptr;
    QWidget* divider_ = nullptr;
    QWidget* drawer_ = nullptr;
    QWidget* content_ = nullptr;
    QScrollArea* header_ = nullptr;
    QToolButton* menu_ = nullptr;
    bool wide_ = true;
};

// A page title (medium headline, a heading for accessibility) with its actions: in one row from
// a width of 800, else the actions under the title.
class DesktopPageHeader final : public QWidget {
public:
    DesktopPageHeader(const QString& title, const QList<QWidget*>& actions,
                      QWidget* parent = nullptr);
    bool oneRow() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QBoxLayout* layout_ = nullptr;
};

// A page body at most 1248 wide, at the top centre.
class DesktopPageBody final : public QWidget {
public:
    static constexpr int maximumBodyWidth = 1248;
    explicit DesktopPageBody(QWidget* child, QWidget* parent = nullptr);
};

// The "Viewing" scope selector; disabled without a change callback.
class DesktopScopeField final : public QWidget {
public:
    DesktopScopeField(const std::optional<QString>& selected, const QStringList& items,
                      std::function<void(const QString&)> changed = {}, QWidget* parent = nullptr);
};

}  // namespace brimwell::desktop
