#pragma once

#include "brimwell_desktop/composition/desktop_composition.h"
#include "brimwell_desktop/platform/engine_messenger.h"
#include "brimwell_desktop/shell/desktop_root_services.h"

#include <functional>
#include <memory>

class QWidget;

namespace brimwell::desktop {

// What the start-up builds once the host passed its check; the product's by default.
struct DesktopStartupParts {
    std::function<std::expected<std::shared_ptr<DesktopComposition>, StateError>(
        const platform::MessengerEndpoint&)>
        composition;
    std::function<DesktopRootServices()> rootServices;

    static DesktopStartupParts product();
};

// The start-up of the main engine, in order, each step after the one before has finished:
// check that the host is a production build, ask once whether it can create session identities,
// build the composition and run the root view inside `host`. When the host fails its check,
// `host` shows the refusal sentence (or the host's own error) on a plain page and nothing is
// built: no composition, no trust store, no data folder.
void startDesktop(QWidget* host, const platform::MessengerEndpoint& messenger,
                  DesktopStartupParts parts = DesktopStartupParts::product());

}  // namespace brimwell::desktop
