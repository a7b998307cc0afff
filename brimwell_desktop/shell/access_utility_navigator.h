#pragma once

#include <QStackedWidget>

#include <functional>

namespace brimwell::desktop {

// A nested navigator whose one route is the page its builder makes; pages pushed on it stay
// inside it, above that page.
class AccessUtilityNavigator final : public QStackedWidget {
public:
    explicit AccessUtilityNavigator(const std::function<QWidget*()>& page,
                                    QWidget* parent = nullptr);
};

}  // namespace brimwell::desktop
