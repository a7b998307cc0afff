#include "brimwell_desktop/app_entry.h"

#include "brimwell_desktop/startup/desktop_startup.h"

#include <QWidget>

namespace brimwell::desktop {

// The main engine's view fills in once the host has passed its check: with the root view, or
// with the sentence that says why nothing was started.
std::unique_ptr<QWidget> main(const platform::MessengerEndpoint& messenger) {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("BrimwellDesktop"));
    startDesktop(root.get(), messenger);
    return root;
}

// A record window shows what the main engine sends it; it checks nothing and builds no
// services. Until the record window view comes it is empty.
std::unique_ptr<QWidget> recordWindowMain(const platform::MessengerEndpoint& /*messenger*/) {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("BrimwellRecordWindow"));
    return root;
}

}  // namespace brimwell::desktop
