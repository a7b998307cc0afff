#include "brimwell_desktop/platform/engine_messenger.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>

#include <atomic>

namespace brimwell::desktop::platform {

namespace detail {

struct EngineMessengerState {
    QHash<QString, BinaryHandler> handlers[2];
};

}  // namespace detail

namespace {

constexpr int hostSideIndex = 0;
constexpr int appSideIndex = 1;

// Runs `work` on the main thread on a later turn of its event loop, unless the
// messenger is gone by then. Safe to call from any thread.
void postToMessenger(const std::weak_ptr<detail::EngineMessengerState>& weak,
                     std::function<void()> work) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [weak, work = std::move(work)] {
            if (!weak.expired()) {
                work();
            }
        },
        Qt::QueuedConnection);
}

BinaryReply onceOnMessenger(const std::weak_ptr<detail::EngineMessengerState>& weak,
                            BinaryReply reply) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    return [weak, answered, reply = std::move(reply)](std::optional<QByteArray> bytes) {
        if (answered->exchange(true) || !reply) {
            return;
        }
        postToMessenger(weak, [reply, bytes = std::move(bytes)] { reply(bytes); });
    };
}

}  // namespace

void MessengerEndpoint::send(const QString& channel, const QByteArray& message,
                             BinaryReply reply) const {
    if (state_.expired()) {
        return;
    }
    const int target = side_ == hostSideIndex ? appSideIndex : hostSideIndex;
    BinaryReply answer = onceOnMessenger(state_, std::move(reply));
    // A deep copy: nothing of the sender's buffer is shared with the receiver.
    QByteArray copy(message.constData(), message.size());
    postToMessenger(state_, [weak = state_, target, channel, copy, answer] {
        auto state = weak.lock();
        if (!state) {
            return;
        }
        const BinaryHandler handler = state->handlers[target].value(channel);
        if (!handler) {
            answer(std::nullopt);
            return;
        }
        handler(copy, answer);
    });
}

void MessengerEndpoint::setMessageHandler(const QString& channel, BinaryHandler handler) const {
    auto state = state_.lock();
    if (!state) {
        return;
    }
    if (handler) {
        state->handlers[side_].insert(channel, std::move(handler));
    } else {
        state->handlers[side_].remove(channel);
    }
}

EngineMessenger::EngineMessenger() : state_(std::make_shared<detail::EngineMessengerState>()) {}

EngineMessenger::~EngineMessenger() = default;

MessengerEndpoint EngineMessenger::hostSide() const {
    return {state_, hostSideIndex};
}

MessengerEndpoint EngineMessenger::appSide() const {
    return {state_, appSideIndex};
}

}  // namespace brimwell::desktop::platform
