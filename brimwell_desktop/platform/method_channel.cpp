#include "brimwell_desktop/platform/method_channel.h"

#include "brimwell_desktop/platform/standard_codec.h"

#include <utility>

namespace brimwell::desktop::platform {

MethodChannel::MethodChannel(MessengerEndpoint messenger, QString name)
    : messenger_(std::move(messenger)), name_(std::move(name)) {}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
    if (!handler) {
        messenger_.setMessageHandler(name_, {});
        return;
    }
    messenger_.setMessageHandler(name_, [handler = std::move(handler)](const QByteArray& message,
                                                                       BinaryReply reply) {
        auto call = StandardCodec::decodeMethodCall(message);
        if (!call) {
            reply(StandardCodec::encodeReply(MethodReply::error(
                QStringLiteral("invalid_call"), QStringLiteral("The call could not be read."))));
            return;
        }
        handler(*call,
                [reply](const MethodReply& answer) { reply(StandardCodec::encodeReply(answer)); });
    });
}

void MethodChannel::invokeMethod(const QString& method, const StandardValue& arguments,
                                 MethodResult onReply) const {
    BinaryReply reply;
    if (onReply) {
        reply = [onReply = std::move(onReply)](const std::optional<QByteArray>& bytes) {
            onReply(StandardCodec::decodeReply(bytes));
        };
    }
    messenger_.send(name_, StandardCodec::encodeMethodCall(MethodCall{method, arguments}),
                    std::move(reply));
}

}  // namespace brimwell::desktop::platform
