#include "corvel_domain/contracts/feedback/feedback_cancellation.h"

#include <algorithm>

namespace corvel::domain {

void FeedbackCancellation::cancel() {
    if (state_->cancelled) {
        return;
    }
    state_->cancelled = true;
    const auto round = state_->callbacks;
    for (const Callback& callback : round) {
        (*callback)();
    }
    state_->callbacks.clear();
}

FeedbackCancellation::Remover FeedbackCancellation::listen(const Callback& callback) {
    if (state_->cancelled) {
        (*callback)();
    } else if (std::find(state_->callbacks.begin(), state_->callbacks.end(), callback) ==
               state_->callbacks.end()) {
        state_->callbacks.push_back(callback);
    }
    const std::weak_ptr<State> weak = state_;
    return [weak, callback] {
        if (const auto state = weak.lock()) {
            std::erase(state->callbacks, callback);
        }
    };
}

}  // namespace corvel::domain
