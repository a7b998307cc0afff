#pragma once

#include <coroutine>
#include <memory>
#include <vector>

namespace brimwell::desktop::sessions {

// A one-shot signal that coroutines on the main event loop wait on: once
// completed it stays completed. Waiters are resumed on a later turn of the event
// loop, never inside `complete`, so whoever completes it (a socket's signal, a
// close) is never re-entered by the code that was waiting. Copies share one
// signal.
class SessionEvent {
public:
    SessionEvent();

    void complete() const;
    bool completed() const;

    struct Awaiter {
        std::shared_ptr<struct SessionEventState> state;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter) const;
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const { return Awaiter{state_}; }

private:
    std::shared_ptr<struct SessionEventState> state_;
};

struct SessionEventState {
    bool completed = false;
    std::vector<std::coroutine_handle<>> waiters;
};

}  // namespace brimwell::desktop::sessions
