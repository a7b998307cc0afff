#pragma once

#include <QtGlobal>

#if defined(BRIMWELL_APP_BUILD)
#define BRIMWELL_APP_EXPORT Q_DECL_EXPORT
#else
#define BRIMWELL_APP_EXPORT Q_DECL_IMPORT
#endif

namespace brimwell::desktop {

// Entry of the main UI engine: shows the main window and runs until it closes.
// The host owns the QApplication; the library owns everything shown in it.
BRIMWELL_APP_EXPORT int runMainWindow();

}  // namespace brimwell::desktop
