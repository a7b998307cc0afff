#include "brimwell_desktop/shell/desktop_root_services.h"

#include "brimwell_desktop/shell/brimwell_desktop.h"
#include "brimwell_desktop/shell/desktop_access_shell.h"
#include "brimwell_desktop/shell/workspace_destination.h"

namespace brimwell::desktop {
namespace {

// Record windows open from record pages; until the records window shell comes there are none.
class ProductRecordWindows final : public RecordWindowsManager {
public:
    int openWindowCount() const override { return 0; }
    void setThemeMode(const QString&) override {}
    void dispose() override {}
};

class ProductNotifications final : public SyncNotificationsService {
public:
    void dispose() override {}
};

}  // namespace

DesktopRootServices DesktopRootServices::product() {
    DesktopRootServices services;
    services.recordWindows = [](DesktopComposition&, std::function<bool()>, ConfirmQuit,
                                std::function<void()>) {
        return std::make_shared<ProductRecordWindows>();
    };
    services.notifications = [](DesktopComposition&, std::function<void(std::optional<QString>)>) {
        return std::make_shared<ProductNotifications>();
    };
    services.application = [](BrimwellDesktop& root, QWidget* navigator,
                              std::function<void()> enrollmentRecovered) -> QWidget* {
        return new DesktopAccessShell(root.compositionPointer(), navigator,
                                      std::move(enrollmentRecovered), &root.notice());
    };
    services.destination = [](DesktopComposition& composition, const QString& route) -> QWidget* {
        return new WorkspaceDestination(composition, route);
    };
    return services;
}

}  // namespace brimwell::desktop
