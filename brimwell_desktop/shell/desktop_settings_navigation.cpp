#include "brimwell_desktop/shell/desktop_settings_navigation.h"

namespace brimwell::desktop {

DesktopSettingsNavigation::DesktopSettingsNavigation(platform::MessengerEndpoint messenger,
                                                     std::function<void()> openSettings)
    : channel_(std::move(messenger), QString::fromLatin1(channelName)),
      openSettings_(std::move(openSettings)) {}

DesktopSettingsNavigation::~DesktopSettingsNavigation() {
    dispose();
}

std::expected<void, QString> DesktopSettingsNavigation::start() {
    if (*disposed_) {
        return std::unexpected(QStringLiteral("Settings navigation is disposed."));
    }
    if (!started_) {
        channel_.setMethodCallHandler(
            [disposed = disposed_, open = openSettings_](const platform::MethodCall& call,
                                                         const platform::MethodResult& result) {
                if (*disposed || call.method != u"openSettings") {
                    result(platform::MethodReply::notImplemented());
                    return;
                }
                if (!call.arguments.isNull()) {
                    result(platform::MethodReply::error(
                        QStringLiteral("invalid_arguments"),
                        QStringLiteral("openSettings does not accept arguments.")));
                    return;
                }
                open();
                result(platform::MethodReply::success());
            });
        started_ = true;
    }
    return {};
}

void DesktopSettingsNavigation::dispose() {
    if (*disposed_) {
        return;
    }
    *disposed_ = true;
    if (started_) {
        channel_.setMethodCallHandler({});
        started_ = false;
    }
}

}  // namespace brimwell::desktop
