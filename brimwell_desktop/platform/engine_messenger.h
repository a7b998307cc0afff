#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace brimwell::desktop::platform {

namespace detail {
struct EngineMessengerState;
}

// Receives the answer to one message: nullopt when nothing handles the
// channel on the other side. May be called from any thread, at most once;
// the answer is delivered on the messenger's thread.
using BinaryReply = std::function<void(std::optional<QByteArray> reply)>;
using BinaryHandler = std::function<void(const QByteArray& message, BinaryReply reply)>;

// One side of an engine's messenger: the library's side or the host's. A
// message sent on a channel reaches the handler that the other side set for
// that channel. Delivery is always deferred to the event loop, never nested
// in the sender's call. An endpoint is a cheap handle: once its messenger is
// gone it sends nothing and its pending answers are dropped.
class MessengerEndpoint {
public:
    MessengerEndpoint() = default;

    // `reply` may be empty when the sender wants no answer.
    void send(const QString& channel, const QByteArray& message, BinaryReply reply = {}) const;
    // An empty handler removes the channel's handler.
    void setMessageHandler(const QString& channel, BinaryHandler handler) const;
    bool isAlive() const { return !state_.expired(); }

private:
    friend class EngineMessenger;
    MessengerEndpoint(std::weak_ptr<detail::EngineMessengerState> state, int side)
        : state_(std::move(state)), side_(side) {}

    std::weak_ptr<detail::EngineMessengerState> state_;
    int side_ = 0;
};

// The two-sided messenger of one UI engine. It belongs to the main thread:
// it is made and used there, handlers run there and answers arrive there.
class EngineMessenger {
public:
    EngineMessenger();
    ~EngineMessenger();
    EngineMessenger(const EngineMessenger&) = delete;
    EngineMessenger& operator=(const EngineMessenger&) = delete;

    MessengerEndpoint hostSide() const;
    MessengerEndpoint appSide() const;

private:
    std::shared_ptr<detail::EngineMessengerState> state_;
};

}  // namespace brimwell::desktop::platform
