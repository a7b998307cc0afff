#pragma once

#include "brimwell_desktop/platform/method_channel.h"

#include <expected>
#include <functional>

namespace brimwell::desktop {

// Answers the host's "openSettings" on its settings-navigation channel by running the
// open-settings action.
class DesktopSettingsNavigation {
public:
    static constexpr const char* channelName = "com.brimwell/desktop_settings_navigation";

    DesktopSettingsNavigation(platform::MessengerEndpoint messenger,
                              std::function<void()> openSettings);
    ~DesktopSettingsNavigation();
    DesktopSettingsNavigation(const DesktopSettingsNavigation&) = delete;
    DesktopSettingsNavigation& operator=(const DesktopSettingsNavigation&) = delete;

    // "Settings navigation is disposed." once disposed.
    std::expected<void, QString> start();
    void dispose();
    bool started() const { return started_; }
    bool disposed() const { return *disposed_; }

private:
    platform::MethodChannel channel_;
    std::function<void()> openSettings_;
    bool started_ = false;
    std::shared_ptr<bool> disposed_ = std::make_shared<bool>(false);
};

}  // namespace brimwell::desktop
