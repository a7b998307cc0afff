#pragma once

#include "brimwell_desktop/platform/engine_messenger.h"
#include "brimwell_desktop/platform/method_reply.h"
#include "brimwell_desktop/platform/standard_value.h"

#include <QString>

#include <functional>

namespace brimwell::desktop::platform {

// Receives the reply to one call. A handler may call it from any thread and
// calls it once; later calls are ignored.
using MethodResult = std::function<void(MethodReply reply)>;
using MethodCallHandler = std::function<void(const MethodCall& call, MethodResult result)>;

// A named channel of method calls over one side of an engine's messenger,
// carrying standard values. The channel object holds no state of its own:
// its handler lives in the messenger until it is replaced or removed, so an
// owner that goes away removes its handler.
class MethodChannel {
public:
    MethodChannel() = default;
    MethodChannel(MessengerEndpoint messenger, QString name);

    const QString& name() const { return name_; }
    const MessengerEndpoint& messenger() const { return messenger_; }

    // An empty handler removes the channel's handler; calls then get the
    // missing-handler reply.
    void setMethodCallHandler(MethodCallHandler handler) const;
    // `onReply` may be empty when no answer is wanted.
    void invokeMethod(const QString& method, const StandardValue& arguments = {},
                      MethodResult onReply = {}) const;

private:
    MessengerEndpoint messenger_;
    QString name_;
};

}  // namespace brimwell::desktop::platform
