#pragma once

#include "brimwell_desktop/platform/method_reply.h"
#include "brimwell_desktop/platform/standard_value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <expected>
#include <optional>

namespace brimwell::desktop::platform {

struct StandardCodecError {
    enum class Code {
        truncated,      // the bytes end inside a value
        unknownType,    // a type tag the codec does not know
        invalidUtf8,    // a string that is not UTF-8
        duplicateKey,   // a map with two equal keys
        tooDeep,        // lists and maps nested beyond maxDepth
        trailingData,   // bytes after the value
        notMethodCall,  // a call whose method name is not a string
    };
    Code code;
    qsizetype offset;  // where reading stopped
};

// The binary form of standard values. Every crossing between an engine and
// the host encodes and decodes, so that only copies cross and nothing is
// shared between the two sides.
class StandardCodec {
public:
    static constexpr int maxDepth = 64;

    static QByteArray encode(const StandardValue& value);
    static std::expected<StandardValue, StandardCodecError> decode(QByteArrayView bytes);

    static QByteArray encodeMethodCall(const MethodCall& call);
    static std::expected<MethodCall, StandardCodecError> decodeMethodCall(QByteArrayView bytes);

    // A reply as it crosses the messenger: nullopt for a missing handler, an
    // empty buffer for "not implemented", else a success or error envelope.
    static std::optional<QByteArray> encodeReply(const MethodReply& reply);
    // A reply that cannot be read becomes the error "invalid_reply".
    static MethodReply decodeReply(const std::optional<QByteArray>& bytes);
};

}  // namespace brimwell::desktop::platform
