#pragma once

#include "brimwell_desktop/platform/standard_value.h"

#include <QString>

#include <optional>

namespace brimwell::desktop::platform {

// One call on a method channel: the method name and its arguments (null when
// the caller sent none).
struct MethodCall {
    QString method;
    StandardValue arguments;
};

// What a caller gets back from a method channel. A handler answers with a
// success value, an error value (a snake_case code, a message that may be
// null, and details) or "not implemented"; "missing handler" is what the
// messenger answers when nothing listens on the channel at all.
class MethodReply {
public:
    enum class Kind { success, error, notImplemented, missingHandler };

    static MethodReply success(StandardValue value = {});
    static MethodReply error(QString code, std::optional<QString> message,
                             StandardValue details = {});
    static MethodReply notImplemented();
    static MethodReply missingHandler();

    Kind kind() const { return kind_; }
    bool isSuccess() const { return kind_ == Kind::success; }
    bool isError() const { return kind_ == Kind::error; }
    bool isNotImplemented() const { return kind_ == Kind::notImplemented; }
    bool isMissingHandler() const { return kind_ == Kind::missingHandler; }

    // The success value; null for every other kind.
    const StandardValue& value() const { return value_; }
    // Error parts; empty / nullopt / null for every other kind.
    const QString& code() const { return code_; }
    const std::optional<QString>& message() const { return message_; }
    const StandardValue& details() const { return details_; }

    friend bool operator==(const MethodReply&, const MethodReply&) = default;

private:
    explicit MethodReply(Kind kind) : kind_(kind) {}

    Kind kind_;
    StandardValue value_;
    QString code_;
    std::optional<QString> message_;
    StandardValue details_;
};

}  // namespace brimwell::desktop::platform
