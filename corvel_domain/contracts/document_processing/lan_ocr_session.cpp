#include "corvel_domain/contracts/document_processing/lan_ocr_session.h"

namespace corvel::domain {

LanOcrSession::LanOcrSession(QString requestId)
    : requestId_(std::move(requestId)), state_(std::make_shared<State>()) {}

void LanOcrSession::cancel() {
    if (state_->cancelled) {
        return;
    }
    state_->cancelled = true;
    state_->retained.reset();
    state_->callbacks.fireAndClear();
}

LanOcrSession::Remover LanOcrSession::onCancel(std::function<void()> callback) {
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

std::expected<void, DomainError> LanOcrSession::retainServerResult(
    const DocumentServerResult& result) {
    if (state_->cancelled || result.requestId() != requestId_ || state_->retained.has_value()) {
        return std::unexpected(DomainError::format(QStringLiteral("OCR result session mismatch.")));
    }
    state_->retained = result;
    return {};
}

}  // namespace corvel::domain
