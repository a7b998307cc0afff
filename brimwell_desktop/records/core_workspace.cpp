#include "brimwell_desktop/records/core_workspace.h"

namespace brimwell::desktop {

QString corePageName(CorePage page) {
    switch (page) {
        case CorePage::portfolio:
            return QStringLiteral("portfolio");
        case CorePage::properties:
            return QStringLiteral("properties");
        case CorePage::income:
            return QStringLiteral("income");
        case CorePage::stays:
            return QStringLiteral("stays");
        case CorePage::expenses:
            return QStringLiteral("expenses");
        case CorePage::allocations:
            return QStringLiteral("allocations");
        case CorePage::documents:
            return QStringLiteral("documents");
        case CorePage::recurring:
            return QStringLiteral("recurring");
        case CorePage::imports:
            return QStringLiteral("imports");
        case CorePage::settings:
            return QStringLiteral("settings");
    }
    return {};
}

}  // namespace brimwell::desktop
