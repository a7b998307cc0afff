#pragma once

#include "corvel_domain/contracts/services/cancel_callback_list.h"

#include <QFuture>

#include <functional>
#include <memory>

namespace corvel::domain {

// A cancellable check that the OCR service is ready. The result completes once: true when
// the check completed normally and the probe was not cancelled first, false otherwise.
class OcrReadinessProbe {
public:
    using Remover = std::function<void()>;
    using CheckFunction = std::function<QFuture<void>(OcrReadinessProbe&)>;

    // Starts the check at once. A check that throws, fails or is cancelled counts as failed.
    explicit OcrReadinessProbe(const CheckFunction& check);
    OcrReadinessProbe(const OcrReadinessProbe&) = delete;
    OcrReadinessProbe& operator=(const OcrReadinessProbe&) = delete;

    QFuture<bool> result() const;
    bool isCancelled() const;

    void cancel();
    // Called at once when already cancelled (the remover then does nothing).
    Remover onCancel(std::function<void()> callback);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace corvel::domain
