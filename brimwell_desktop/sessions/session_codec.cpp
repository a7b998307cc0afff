#include "brimwell_desktop/sessions/session_codec.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <utility>

namespace brimwell::desktop::sessions {

using corvel::sync::CanonicalMap;
using corvel::sync::ProtocolResult;

namespace {

// The workers' bodies, passed as plain functions: each runs on its own copy.
ProtocolResult<EncodedSessionFrame> encodeSessionFrameWorker(const CanonicalMap& message) {
    auto bytes = corvel::sync::canonicalBytes(message);
    if (!bytes) {
        return std::unexpected(std::move(bytes).error());
    }
    return EncodedSessionFrame{std::move(*bytes)};
}

ProtocolResult<CanonicalMap> decodeSessionFrameWorker(const QByteArray& payload) {
    auto value = corvel::sync::decodeCanonical(payload);
    if (!value) {
        return std::unexpected(std::move(value).error());
    }
    const CanonicalMap* object = value->toObject();
    if (!object) {
        return corvel::sync::protocolFailure(QStringLiteral("expected_object"));
    }
    return *object;
}

ProtocolResult<corvel::sync::WireMessage> prepareSessionMessageWorker(const CanonicalMap& message) {
    auto bytes = corvel::sync::canonicalBytes(message);
    if (!bytes) {
        return std::unexpected(std::move(bytes).error());
    }
    return corvel::sync::decodeMessage(*bytes);
}

}  // namespace

QCoro::Task<ProtocolResult<EncodedSessionFrame>> encodeSessionFrame(CanonicalMap message) {
    co_return co_await QtConcurrent::run(&encodeSessionFrameWorker, std::move(message));
}

QCoro::Task<ProtocolResult<CanonicalMap>> decodeSessionFrame(QByteArray payload) {
    co_return co_await QtConcurrent::run(&decodeSessionFrameWorker, std::move(payload));
}

QCoro::Task<ProtocolResult<corvel::sync::WireMessage>> prepareSessionMessage(CanonicalMap message) {
    co_return co_await QtConcurrent::run(&prepareSessionMessageWorker, std::move(message));
}

}  // namespace brimwell::desktop::sessions
