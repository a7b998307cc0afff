#pragma once

#include "brimwell_desktop/platform/engine_messenger.h"

#include <QString>

#include <expected>
#include <functional>

namespace brimwell::desktop {

// Why start-up stopped before anything was built: the refusal sentence, or the host's own
// error message when its channel failed.
struct StartupFailure {
    QString message;

    friend bool operator==(const StartupFailure&, const StartupFailure&) = default;
};

using StartupCheck = std::expected<void, StartupFailure>;

// The build profile this library was compiled for: one constant, never read from a file. Only
// the host's profile is read at run time.
struct DesktopBuildProfile {
    bool production = true;
    QString channel = QStringLiteral("production");

    static constexpr const char* channelName = "app.brimwell.desktop/paths.v1";
    static QString mismatchMessage() {
        return QStringLiteral("Native host does not match the production build profile");
    }

    // Asks the host for its profile and answers on the main thread: passes only for a map whose
    // "channel" is "production" and whose "diagnostics" is the boolean false.
    void verifyProductHost(const platform::MessengerEndpoint& messenger,
                           std::function<void(StartupCheck)> done) const;
};

}  // namespace brimwell::desktop
