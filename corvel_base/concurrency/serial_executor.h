#pragma once

#include <QFuture>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace corvel::base {

// The result of a job submitted to an executor that is shutting down.
class SerialExecutorStopped : public std::runtime_error {
public:
    SerialExecutorStopped() : std::runtime_error("serial executor is shutting down") {}
};

// Runs jobs one at a time, in submission order, on one worker thread of its own.
// Use it to serialise access to something that must not be touched
// concurrently (a file, a database connection) without blocking the caller.
//
// submit() returns a QFuture that a coroutine can co_await (QCoroFuture). A
// job's exception is stored in its future and rethrown by result(),
// waitForFinished() or co_await; the worker carries on with the next job.
//
// Destruction drains: every job submitted before the destructor starts still
// runs, in order, and the destructor then joins the thread. A job submitted
// while the executor is shutting down (from one of its own jobs) does not run;
// its future finishes with SerialExecutorStopped. Long jobs that should stop
// early take a CancellationToken.
//
// A job must not wait for a later job of the same executor (it would wait for
// itself), nor destroy its own executor.
class SerialExecutor {
public:
    SerialExecutor();
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    template <typename F>
    auto submit(F&& job) -> QFuture<std::remove_cvref_t<std::invoke_result_t<std::decay_t<F>&>>> {
        using Result = std::remove_cvref_t<std::invoke_result_t<std::decay_t<F>&>>;
        QPromise<Result> promise;
        QFuture<Result> future = promise.future();
        // Started now, not when the job runs: QFuture::result() and
        // waitForFinished() return at once on a future that has not started.
        promise.start();
        auto task = [promise = std::move(promise), job = std::forward<F>(job)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    std::invoke(job);
                } else {
                    promise.addResult(std::invoke(job));
                }
            } catch (...) {
                promise.setException(std::current_exception());
            }
            promise.finish();
        };
        if (!enqueue(Job(std::move(task)))) {
            refuse(future);
        }
        return future;
    }

private:
    using Job = std::move_only_function<void()>;

    // False when shutting down; the job is then destroyed unrun.
    bool enqueue(Job job);

    // The refused job's promise has been destroyed unfinished, which leaves
    // the future cancelled without a result; QFuture::result() on such a
    // future is undefined, so give it the shutdown exception instead.
    template <typename Result>
    static void refuse(QFuture<Result>& future) {
        QPromise<Result> replacement;
        future = replacement.future();
        replacement.start();
        replacement.setException(std::make_exception_ptr(SerialExecutorStopped()));
        replacement.finish();
    }

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace corvel::base
