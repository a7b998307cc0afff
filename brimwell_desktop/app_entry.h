#pragma once

#include "brimwell_desktop/platform/engine_messenger.h"

#include <QtGlobal>

#include <memory>

class QWidget;

#if defined(BRIMWELL_APP_BUILD)
#define BRIMWELL_APP_EXPORT Q_DECL_EXPORT
#else
#define BRIMWELL_APP_EXPORT Q_DECL_IMPORT
#endif

namespace brimwell::desktop {

// The entries that the host runs, each in a UI engine of its own: `main` in
// the main window, `recordWindowMain` in every record window. Each is given
// the library's side of its engine's messenger, over which it reaches the
// host's channels, and returns the engine's root view, or nullptr when the
// engine cannot start. Everything the entry creates lives in that view.
BRIMWELL_APP_EXPORT std::unique_ptr<QWidget> main(const platform::MessengerEndpoint& messenger);
BRIMWELL_APP_EXPORT std::unique_ptr<QWidget> recordWindowMain(
    const platform::MessengerEndpoint& messenger);

}  // namespace brimwell::desktop
