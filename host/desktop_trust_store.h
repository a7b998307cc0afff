#pragma once

#include "brimwell_desktop/platform/engine_messenger.h"
#include "host/desktop_trust_adapter.h"

#include <memory>

namespace brimwell::host {

// Serves the trust channel on the main engine's messenger: each call is
// handled on the store's own serial queue, strictly in arrival order, and
// answered on the main thread. Removes its handler when it goes away, after
// the calls already queued have been answered.
class DesktopTrustStore {
public:
    DesktopTrustStore(const desktop::platform::MessengerEndpoint& messenger,
                      std::shared_ptr<const DesktopTrustAdapter> adapter);
    ~DesktopTrustStore();
    DesktopTrustStore(const DesktopTrustStore&) = delete;
    DesktopTrustStore& operator=(const DesktopTrustStore&) = delete;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace brimwell::host
