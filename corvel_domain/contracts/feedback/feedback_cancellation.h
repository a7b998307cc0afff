#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace corvel::domain {

// Cancellation of long feedback requests. A callback is identified by its shared pointer, so
// listening twice with the same one registers it once.
class FeedbackCancellation {
public:
    using Callback = std::shared_ptr<const std::function<void()>>;
    using Remover = std::function<void()>;

    FeedbackCancellation() : state_(std::make_shared<State>()) {}

    bool isCancelled() const { return state_->cancelled; }
    void cancel();
    // Called at once when already cancelled.
    Remover listen(const Callback& callback);

private:
    struct State {
        bool cancelled = false;
        std::vector<Callback> callbacks;
    };
    std::shared_ptr<State> state_;
};

}  // namespace corvel::domain
