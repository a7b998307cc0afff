#include "brimwell_desktop/platform/method_reply.h"

#include <utility>

namespace brimwell::desktop::platform {

MethodReply MethodReply::success(StandardValue value) {
    MethodReply reply(Kind::success);
    reply.value_ = std::move(value);
    return reply;
}

MethodReply MethodReply::error(QString code, std::optional<QString> message,
                               StandardValue details) {
    MethodReply reply(Kind::error);
    reply.code_ = std::move(code);
    reply.message_ = std::move(message);
    reply.details_ = std::move(details);
    return reply;
}

MethodReply MethodReply::notImplemented() {
    return MethodReply(Kind::notImplemented);
}

MethodReply MethodReply::missingHandler() {
    return MethodReply(Kind::missingHandler);
}

}  // namespace brimwell::desktop::platform
