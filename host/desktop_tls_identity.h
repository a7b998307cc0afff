#pragma once

#include "brimwell_desktop/platform/engine_messenger.h"
#include "host/desktop_build_profile.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace brimwell::host {

// Answers "app.brimwell.desktop/tls.v1": whether the host can make session
// identities ("ready") and a fresh one on every "create", built on the
// service's own serial queue. Nothing is kept: two identities share nothing.
class DesktopTLSIdentity {
public:
    static constexpr const char* channelName = "app.brimwell.desktop/tls.v1";
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    DesktopTLSIdentity(const desktop::platform::MessengerEndpoint& messenger,
                       std::optional<DesktopBuildProfile> flavour, Clock clock = {});
    ~DesktopTLSIdentity();
    DesktopTLSIdentity(const DesktopTLSIdentity&) = delete;
    DesktopTLSIdentity& operator=(const DesktopTLSIdentity&) = delete;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace brimwell::host
