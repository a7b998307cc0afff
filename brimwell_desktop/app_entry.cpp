#include "brimwell_desktop/app_entry.h"

#include <QWidget>

namespace brimwell::desktop {

// The start-up sequence and the root views come with the desktop shell and
// the record window view; until then each engine shows an empty view.
std::unique_ptr<QWidget> main(const platform::MessengerEndpoint& /*messenger*/) {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("BrimwellDesktop"));
    return root;
}

std::unique_ptr<QWidget> recordWindowMain(const platform::MessengerEndpoint& /*messenger*/) {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("BrimwellRecordWindow"));
    return root;
}

}  // namespace brimwell::desktop
