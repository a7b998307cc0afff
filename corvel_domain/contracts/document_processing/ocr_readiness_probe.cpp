#include "corvel_domain/contracts/document_processing/ocr_readiness_probe.h"

#include <QPromise>

namespace corvel::domain {

// Shared with the check's continuation so a late completion finds the state alive even after
// the probe itself is gone.
struct OcrReadinessProbe::State {
    QPromise<bool> promise;
    bool finished = false;
    bool cancelled = false;
    CancelCallbackList callbacks;

    void finish(bool value) {
        if (finished) {
            return;
        }
        finished = true;
        promise.addResult(value && !cancelled);
        promise.finish();
    }
};

OcrReadinessProbe::OcrReadinessProbe(const CheckFunction& check)
    : state_(std::make_shared<State>()) {
    state_->promise.start();
    QFuture<void> pending;
    try {
        pending = check(*this);
    } catch (...) {
        state_->finish(false);
        return;
    }
    const std::shared_ptr<State> state = state_;
    pending.then([state] { state->finish(true); })
        .onFailed([state] { state->finish(false); })
        .onCanceled([state] { state->finish(false); });
}

QFuture<bool> OcrReadinessProbe::result() const {
    return state_->promise.future();
}

bool OcrReadinessProbe::isCancelled() const {
    return state_->cancelled;
}

void OcrReadinessProbe::cancel() {
    if (state_->cancelled) {
        return;
    }
    state_->cancelled = true;
    state_->finish(false);
    state_->callbacks.fireAndClear();
}

OcrReadinessProbe::Remover OcrReadinessProbe::onCancel(std::function<void()> callback) {
    if (state_->cancelled) {
        callback();
        return [] {};
    }
    const std::uint64_t id = state_->callbacks.add(std::move(callback));
    const std::weak_ptr<State> weak = state_;
    return [weak, id] {
        if (const auto state = weak.lock()) {
            state->callbacks.remove(id);
        }
    };
}

}  // namespace corvel::domain
