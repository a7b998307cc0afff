#include "corvel_base/concurrency/cancellation_token.h"

#include <stdexcept>

namespace corvel::base {

CancellationRegistration CancellationToken::onCancelled(std::function<void()> callback) const {
    if (!callback) {
        throw std::invalid_argument("CancellationToken::onCancelled: empty callback");
    }
    return CancellationRegistration(
        std::make_unique<CancellationRegistration::Callback>(token_, std::move(callback)));
}

}  // namespace corvel::base
