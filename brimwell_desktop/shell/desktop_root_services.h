#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace brimwell::desktop {

class BrimwellDesktop;
class DesktopComposition;

// The record windows of one composition, with the manager that takes part in the quit.
class RecordWindowsManager {
public:
    virtual ~RecordWindowsManager() = default;
    virtual int openWindowCount() const = 0;
    // "system", "light" or "dark"; the record windows follow the main window's theme.
    virtual void setThemeMode(const QString& mode) = 0;
    virtual void dispose() = 0;
};

// The sync notifications of one composition.
class SyncNotificationsService {
public:
    virtual ~SyncNotificationsService() = default;
    virtual void dispose() = 0;
};

// The application updater; none when updates are off or it could not be opened.
class DesktopUpdater {
public:
    virtual ~DesktopUpdater() = default;
    virtual void startController() = 0;
    virtual void check(bool atStart) = 0;
    virtual void disposeController() = 0;
};

// What the root view builds per composition besides the composition itself.
struct DesktopRootServices {
    using ConfirmQuit = std::function<void(std::function<void(bool)> answer)>;
    std::function<std::shared_ptr<RecordWindowsManager>(
        DesktopComposition&, std::function<bool()> mainIdle, ConfirmQuit confirmQuit,
        std::function<void()> quitFailed)>
        recordWindows;
    std::function<std::shared_ptr<SyncNotificationsService>(
        DesktopComposition&, std::function<void(std::optional<QString> notice)> onNotice)>
        notifications;
    // The application below the root's scopes: the access shell around the navigator.
    std::function<QWidget*(BrimwellDesktop& root, QWidget* navigator,
                           std::function<void()> enrollmentRecovered)>
        application;
    // The home page of the navigator for a route name ("/" for home).
    std::function<QWidget*(DesktopComposition&, const QString& route)> destination;

    // The services of this build: no record windows open yet, no sync notifications.
    static DesktopRootServices product();
};

}  // namespace brimwell::desktop
