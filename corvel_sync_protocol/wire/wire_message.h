#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/wire/message_kind.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace corvel::sync {

// What a sender fills in; "wire" is always "brimwell-sync/1".
struct WireEnvelope {
    QString channel;
    QString environment;
    QString sender;
    QString session;
    QString request;
    MessageKind kind = MessageKind::error;
    CanonicalMap body;
};

// One message that passed every check of the decoder: the envelope's eight keys,
// the body against its kind's wire type, and the scope of the records inside it.
class WireMessage {
public:
    // The whole envelope, frozen.
    const CanonicalMap& envelope() const { return envelope_; }
    MessageKind kind() const { return kind_; }
    QString kindName() const;
    QString channel() const;
    QString environment() const;
    QString sender() const;
    QString session() const;
    QString request() const;
    const CanonicalMap& body() const { return body_; }

private:
    friend ProtocolResult<WireMessage> decodeMessage(QByteArrayView bytes);
    WireMessage(CanonicalMap envelope, MessageKind kind);

    CanonicalMap envelope_;
    MessageKind kind_;
    CanonicalMap body_;
};

// Decodes one received or stored message. In order: canonical bytes of a map
// ("expected_object"), exactly the eight envelope keys ("unknown_or_missing_field"),
// "wire" ("unsupported_wire"), "channel" ("invalid_enum"), environment, sender,
// session and request ("invalid_digest"), a known kind ("unsupported_message"),
// the body against the kind's type, and every scoped record inside the body on
// the envelope's environment and channel ("scope_mismatch").
ProtocolResult<WireMessage> decodeMessage(QByteArrayView bytes);

// The canonical bytes of a message, after the checks that decodeMessage applies, so
// that nothing is sent that a peer would refuse.
ProtocolResult<QByteArray> encodeMessage(const WireEnvelope& message);

}  // namespace corvel::sync
