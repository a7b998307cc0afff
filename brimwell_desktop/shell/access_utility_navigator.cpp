#include "brimwell_desktop/shell/access_utility_navigator.h"

namespace brimwell::desktop {

AccessUtilityNavigator::AccessUtilityNavigator(const std::function<QWidget*()>& page,
                                               QWidget* parent)
    : QStackedWidget(parent) {
    setObjectName(QStringLiteral("AccessUtilityNavigator"));
    addWidget(page());
}

}  // namespace brimwell::desktop
