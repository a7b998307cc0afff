#include "corvel_base/concurrency/serial_executor.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace corvel::base {

struct SerialExecutor::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;
    bool stopping = false;
    std::thread worker;

    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                if (queue.empty()) {
                    return;
                }
                job = std::move(queue.front());
                queue.pop_front();
            }
            // Jobs never throw: submit() routes exceptions into the future.
            job();
        }
    }
};

SerialExecutor::SerialExecutor() : state_(std::make_unique<State>()) {
    state_->worker = std::thread([state = state_.get()] { state->run(); });
}

SerialExecutor::~SerialExecutor() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_one();
    state_->worker.join();
}

bool SerialExecutor::enqueue(Job job) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) {
            return false;
        }
        state_->queue.push_back(std::move(job));
    }
    state_->wake.notify_one();
    return true;
}

}  // namespace corvel::base
