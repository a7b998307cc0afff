#pragma once

#include <QWidget>

namespace brimwell::desktop {

// The three steps of setup as chips: done steps checked, the current one highlighted.
class AccessJourney final : public QWidget {
public:
    explicit AccessJourney(int step, QWidget* parent = nullptr);
    int step() const { return step_; }
    // "1  Pair with phone", "2  Verify first sync", "3  Use your workspace".
    static QString chipLabel(int index);

private:
    int step_;
};

}  // namespace brimwell::desktop
