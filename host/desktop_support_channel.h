#pragma once

#include "brimwell_desktop/platform/engine_messenger.h"
#include "host/desktop_support_adapter.h"

#include <memory>

namespace brimwell::host {

// Serves the support channel on the main engine's messenger. "openWebsite"
// runs on the main thread, where the desktop services live; every other call
// runs on the channel's own serial queue, in arrival order, and is answered on
// the main thread.
class DesktopSupportChannel {
public:
    DesktopSupportChannel(const desktop::platform::MessengerEndpoint& messenger,
                          std::shared_ptr<const DesktopSupportAdapter> adapter);
    ~DesktopSupportChannel();
    DesktopSupportChannel(const DesktopSupportChannel&) = delete;
    DesktopSupportChannel& operator=(const DesktopSupportChannel&) = delete;

    // Hands an address to the user's default browser.
    static bool openInBrowser(const QUrl& address);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace brimwell::host
