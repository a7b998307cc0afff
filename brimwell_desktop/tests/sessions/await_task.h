#pragma once

// Runs the event loop until a coroutine task has finished and hands back its
// result; unlike QCoro::waitFor it needs no default-constructible result.
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace brimwell::desktop::sessions::testing {

template <typename T>
QCoro::Task<void> storeAwaitedResult(QCoro::Task<T>& task, std::shared_ptr<std::optional<T>> out) {
    out->emplace(co_await task);
}

template <typename T>
T awaitTask(QCoro::Task<T>& task) {
    auto out = std::make_shared<std::optional<T>>();
    auto store = storeAwaitedResult(task, out);
    QDeadlineTimer deadline(30'000);
    while (!out->has_value()) {
        if (deadline.hasExpired()) {
            throw std::runtime_error("task did not finish");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return std::move(**out);
}

inline QCoro::Task<void> storeAwaitedCompletion(QCoro::Task<void>& task,
                                                std::shared_ptr<bool> done) {
    co_await task;
    *done = true;
}

inline void awaitTask(QCoro::Task<void>& task) {
    auto done = std::make_shared<bool>(false);
    auto store = storeAwaitedCompletion(task, done);
    QDeadlineTimer deadline(30'000);
    while (!*done) {
        if (deadline.hasExpired()) {
            throw std::runtime_error("task did not finish");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

inline void awaitTask(QCoro::Task<void>&& task) {
    awaitTask(task);
}

template <typename T>
T awaitTask(QCoro::Task<T>&& task) {
    return awaitTask(task);
}

}  // namespace brimwell::desktop::sessions::testing
