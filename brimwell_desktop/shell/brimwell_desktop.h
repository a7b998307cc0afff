#pragma once

#include "brimwell_desktop/composition/desktop_composition.h"
#include "brimwell_desktop/platform/engine_messenger.h"
#include "brimwell_desktop/shell/desktop_root_services.h"
#include "brimwell_desktop/theme/corvel_theme.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace brimwell::desktop {

class DesktopSettingsNavigation;

enum class ThemeMode { system, light, dark };

QString themeModeName(ThemeMode mode);

// The latest large-sync notice, observable by the access shell.
class SyncNoticeValue : public ChangeNotifier {
public:
    const std::optional<QString>& value() const { return value_; }
    void set(std::optional<QString> notice) {
        value_ = std::move(notice);
        notifyListeners();
    }
    void dispose() { removeAllListeners(); }

private:
    std::optional<QString> value_;
};

// The root view of the main window. It holds the composition in use, starts the long-lived
// services when built, answers the host's settings requests, switches the theme, takes part in
// the quit together with the record windows, rebuilds everything below it when the dataset is
// replaced and replaces the composition after a verified reset or a committed pairing recovery.
// Pages below it reach the composition's actions through the scopes (`maybeOf`).
class BrimwellDesktop final : public QWidget {
public:
    static constexpr const char* quitRefusedMessage =
        "Finish current work and close open pages before quitting.";
    static constexpr const char* quitFailedMessage =
        "Brimwell could not close the workspace safely. Its windows have been kept open.";

    BrimwellDesktop(std::shared_ptr<DesktopComposition> composition,
                    std::shared_ptr<DesktopUpdater> updater,
                    const platform::MessengerEndpoint& messenger,
                    DesktopRootServices services = DesktopRootServices::product(),
                    QWidget* parent = nullptr);
    ~BrimwellDesktop() override;

    // The root view above `widget`, or none.
    static BrimwellDesktop* maybeOf(const QWidget* widget);

    DesktopComposition& composition() const { return *composition_; }
    const std::shared_ptr<DesktopComposition>& compositionPointer() const { return composition_; }
    bool ownsComposition() const { return ownsComposition_; }
    ObservableCount& settingsRequests() { return settingsRequests_; }
    SyncNoticeValue& notice() { return notice_; }
    ThemeMode themeMode() const { return themeMode_; }
    // The form of the theme in use: "system" follows the application palette's brightness.
    ThemeBrightness brightness() const;
    RecordWindowsManager* recordWindows() const { return recordWindows_.get(); }

    // The navigator of the application: the home page and the pages stacked above it.
    QStackedWidget* navigator() const { return navigator_; }
    void pushPage(QWidget* page);
    bool canPop() const;
    void popPage();
    // The message bar's current text, shown for 4 s.
    void showMessage(const QString& text);
    QLabel* messageBar() const { return messageBar_; }
    // How many times everything below the root was built afresh.
    int builds() const { return builds_; }

    void setTheme(ThemeMode mode);
    // Asked by the record-window manager during a quit; answers on the event loop.
    void confirmWindowQuit(std::function<void(bool)> answer);
    void windowQuitFailed();
    // Replaces the composition after a completed reset or a committed pairing recovery; the
    // composition's state error passes on.
    std::expected<void, StateError> enrollmentRecovered();
    // The application came to the foreground again.
    void applicationResumed();

private:
    void bindComposition();
    void releaseComposition();
    void startServices();
    void rebuild();
    void applyTheme();
    void datasetReplaced();
    bool mainIdle() const;

    std::shared_ptr<DesktopComposition> composition_;
    bool ownsComposition_ = false;
    std::shared_ptr<DesktopUpdater> updater_;
    DesktopRootServices services_;
    std::shared_ptr<RecordWindowsManager> recordWindows_;
    std::shared_ptr<SyncNotificationsService> notifications_;
    std::unique_ptr<DesktopSettingsNavigation> settingsNavigation_;
    SyncNoticeValue notice_;
    ObservableCount settingsRequests_;
    ThemeMode themeMode_ = ThemeMode::system;
    int generationListener_ = 0;
    int builds_ = 0;
    QVBoxLayout* column_ = nullptr;
    QWidget* application_ = nullptr;
    QStackedWidget* navigator_ = nullptr;
    QLabel* messageBar_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The scopes pages read: each is none outside a root view.
struct DesktopScope {
    static DesktopComposition* maybeOf(const QWidget* widget);
};
struct DesktopSettingsRequests {
    static ObservableCount* maybeOf(const QWidget* widget);
};
struct DesktopResetActions {
    std::function<QFuture<std::expected<std::shared_ptr<LocalResetReview>, QString>>()> review;
    std::function<QFuture<ServiceOutcome>(std::shared_ptr<LocalResetReview>)> remove;
    static std::optional<DesktopResetActions> maybeOf(const QWidget* widget);
};
struct DesktopAppearance {
    std::function<void(ThemeMode)> setTheme;
    static std::optional<DesktopAppearance> maybeOf(const QWidget* widget);
};

// The place of the receiving-side settings on the settings page; shows nothing.
class ReceiverSettings final : public QWidget {
public:
    explicit ReceiverSettings(QWidget* parent = nullptr);
};

}  // namespace brimwell::desktop
