#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>

#include <expected>

namespace brimwell::desktop {

// The outcome of a service operation of the shell: done, or the failure's code (a snake_case
// code of the failing service, or a user sentence for a state error).
using ServiceOutcome = std::expected<void, QString>;

template <typename T>
QFuture<T> finishedFuture(T value) {
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

inline QFuture<ServiceOutcome> serviceDone() {
    return finishedFuture<ServiceOutcome>({});
}

inline QFuture<ServiceOutcome> serviceFailed(QString code) {
    return finishedFuture<ServiceOutcome>(std::unexpected(std::move(code)));
}

// The value of a finished future, or `fallback` when it ended without one (cancelled).
template <typename T>
T futureValue(const QFuture<T>& future, T fallback) {
    return future.resultCount() > 0 ? future.result() : std::move(fallback);
}

}  // namespace brimwell::desktop
