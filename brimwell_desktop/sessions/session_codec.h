#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/wire/wire_message.h"

#include <QByteArray>

#include <qcoro/qcorotask.h>

namespace brimwell::desktop::sessions {

// Largest payload of one session frame.
inline constexpr qsizetype kSessionFrameMaxPayload = 1'048'576;

// Canonical bytes of a message. (A result type of its own: the protocol result
// of a bare byte array is not awaitable, as a byte array converts from null.)
struct EncodedSessionFrame {
    QByteArray bytes;
};

// Each step runs in a short-lived background worker of its own on a copy of its
// input, so canonical encoding, decoding and wire checks never block the event
// loop; workers share no state.

// The canonical bytes of the message ("message_too_large" and the other codes
// of canonicalBytes).
QCoro::Task<corvel::sync::ProtocolResult<EncodedSessionFrame>> encodeSessionFrame(
    corvel::sync::CanonicalMap message);
// The frozen object of strictly canonical payload bytes ("expected_object" for
// another value).
QCoro::Task<corvel::sync::ProtocolResult<corvel::sync::CanonicalMap>> decodeSessionFrame(
    QByteArray payload);
// The message as the wire decoder reads its canonical bytes: envelope and body
// checked, frozen.
QCoro::Task<corvel::sync::ProtocolResult<corvel::sync::WireMessage>> prepareSessionMessage(
    corvel::sync::CanonicalMap message);

}  // namespace brimwell::desktop::sessions
