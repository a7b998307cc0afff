#include "brimwell_desktop/sessions/session_event.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace brimwell::desktop::sessions {

SessionEvent::SessionEvent() : state_(std::make_shared<SessionEventState>()) {}

void SessionEvent::complete() const {
    if (state_->completed) {
        return;
    }
    state_->completed = true;
    for (std::coroutine_handle<> waiter : std::exchange(state_->waiters, {})) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
}

bool SessionEvent::completed() const {
    return state_->completed;
}

bool SessionEvent::Awaiter::await_ready() const noexcept {
    return state->completed;
}

void SessionEvent::Awaiter::await_suspend(std::coroutine_handle<> waiter) const {
    state->waiters.push_back(waiter);
}

}  // namespace brimwell::desktop::sessions
