#pragma once

#include <QList>

#include <functional>
#include <utility>

namespace brimwell::desktop {

// Listeners of a payload-free change. A listener may remove itself, or add others, while it is
// told: every notification runs over a copy of the listeners of its start.
class ChangeNotifier {
public:
    using Listener = std::function<void()>;

    int addListener(Listener listener) {
        listeners_.append({++lastId_, std::move(listener)});
        return lastId_;
    }
    void removeListener(int id) {
        listeners_.removeIf([id](const auto& entry) { return entry.first == id; });
    }
    void removeAllListeners() { listeners_.clear(); }

protected:
    void notifyListeners() const {
        const auto current = listeners_;
        for (const auto& entry : current) {
            entry.second();
        }
    }

private:
    QList<std::pair<int, Listener>> listeners_;
    int lastId_ = 0;
};

}  // namespace brimwell::desktop
