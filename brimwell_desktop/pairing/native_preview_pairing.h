#pragma once

#include "brimwell_desktop/platform/engine_messenger.h"

#include <QString>

#include <functional>

namespace brimwell::desktop {

// The desktop's pairing platform: its name as peers know it and whether the host can create
// session identities. The readiness is asked once per process, before the first composition, and
// every later composition takes the same value.
class NativePreviewPairing {
public:
    static constexpr const char* channelName = "app.brimwell.desktop/tls.v1";
    static constexpr const char* platformName = "linux";

    // Asks the host "ready" and keeps the answer for the process: true only for the boolean true;
    // anything else, an error or no answer is false. Never fails; `done` runs on the main thread.
    static void prepare(const platform::MessengerEndpoint& messenger, std::function<void()> done);
    // A pairing with the kept readiness.
    static NativePreviewPairing current();

    NativePreviewPairing(QString platform, bool ready)
        : platform_(std::move(platform)), ready_(ready) {}

    const QString& platform() const { return platform_; }
    bool ready() const { return ready_; }

private:
    QString platform_;
    bool ready_ = false;
};

}  // namespace brimwell::desktop
