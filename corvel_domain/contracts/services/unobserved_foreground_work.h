#pragma once

#include <utility>

namespace corvel::domain {

// Runs an action while the application stays in the foreground. The desktop has nothing to
// hold, so it simply runs the action.
class UnobservedForegroundWork {
public:
    template <typename Action>
    static auto run(Action&& action) {
        return std::forward<Action>(action)();
    }
};

}  // namespace corvel::domain
