#pragma once

#include "corvel_domain/contracts/services/cancel_callback_list.h"
#include "corvel_domain/document_processing/document_server_result.h"

#include <functional>
#include <memory>
#include <optional>

namespace corvel::domain {

// One OCR reading: its request id, cancellation and the server result retained for the job.
class LanOcrSession {
public:
    using Remover = std::function<void()>;

    explicit LanOcrSession(QString requestId);
    LanOcrSession(const LanOcrSession&) = delete;
    LanOcrSession& operator=(const LanOcrSession&) = delete;

    const QString& requestId() const { return requestId_; }
    bool isCancelled() const { return state_->cancelled; }
    const std::optional<DocumentServerResult>& retainedServerResult() const {
        return state_->retained;
    }

    // Drops the retained result and calls the registered callbacks once.
    void cancel();
    Remover onCancel(std::function<void()> callback);
    // Keeps the first result of this session's request while not cancelled; anything else is
    // the format error "OCR result session mismatch.".
    std::expected<void, DomainError> retainServerResult(const DocumentServerResult& result);

private:
    struct State {
        bool cancelled = false;
        CancelCallbackList callbacks;
        std::optional<DocumentServerResult> retained;
    };

    QString requestId_;
    std::shared_ptr<State> state_;
};

}  // namespace corvel::domain
