#include "corvel_sync_protocol/wire/wire_message.h"

#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

namespace corvel::sync {
namespace {

using namespace Qt::Literals::StringLiterals;

// The records inside a body that name their own environment and channel.
QList<CanonicalMap> scopedRecords(MessageKind kind, const CanonicalMap& body) {
    QList<CanonicalMap> records;
    switch (kind) {
        case MessageKind::operations:
            for (const CanonicalValue& item : *body.find(u"items"_s)->toArray()) {
                records.append(*item.toObject()->find(u"operation"_s)->toObject());
            }
            break;
        case MessageKind::clockCalibration:
            records.append(*body.find(u"anchor"_s)->toObject());
            break;
        case MessageKind::membershipUpdate:
            records.append(*body.find(u"membership"_s)->toObject()->find(u"record"_s)->toObject());
            break;
        case MessageKind::enrollConfirm:
            records.append(*body.find(u"membership"_s)->toObject()->find(u"record"_s)->toObject());
            for (const CanonicalValue& item : *body.find(u"predecessors"_s)->toArray()) {
                records.append(*item.toObject()->find(u"record"_s)->toObject());
            }
            break;
        default:
            break;
    }
    return records;
}

ProtocolResult<MessageKind> checkEnvelope(const CanonicalValue& value) {
    const CanonicalMap* envelope = value.toObject();
    CORVEL_PROTOCOL_TRY(requireProtocol(envelope != nullptr, "expected_object"));
    CORVEL_PROTOCOL_TRY(
        exactKeys(*envelope, u"wire channel environment sender session request kind body"));
    CORVEL_PROTOCOL_TRY(validateWireType(u"wire", *envelope->find(u"wire"_s)));
    CORVEL_PROTOCOL_TRY(validateWireType(u"channel", *envelope->find(u"channel"_s)));
    for (const QString& key : {u"environment"_s, u"sender"_s, u"session"_s, u"request"_s}) {
        CORVEL_PROTOCOL_TRY(hexDigest(*envelope->find(key)));
    }
    const QString* kindName = envelope->find(u"kind"_s)->toString();
    const auto kind = kindName != nullptr ? parseMessageKind(*kindName) : std::nullopt;
    CORVEL_PROTOCOL_TRY(requireProtocol(kind.has_value(), "unsupported_message"));
    // Present after the check; value_or keeps GCC from seeing an unset read once inlined.
    const MessageKind messageKind = kind.value_or(MessageKind::operations);
    const CanonicalValue& body = *envelope->find(u"body"_s);
    CORVEL_PROTOCOL_TRY(validateWireType(*kindName, body));

    const CanonicalValue& environment = *envelope->find(u"environment"_s);
    const CanonicalValue& channel = *envelope->find(u"channel"_s);
    for (const CanonicalMap& record : scopedRecords(messageKind, *body.toObject())) {
        CORVEL_PROTOCOL_TRY(requireProtocol(
            record.value(u"environment"_s) == environment && record.value(u"channel"_s) == channel,
            "scope_mismatch"));
    }
    return messageKind;
}

QString textOf(const CanonicalMap& map, const QString& key) {
    return *map.find(key)->toString();
}

}  // namespace

WireMessage::WireMessage(CanonicalMap envelope, MessageKind kind)
    : envelope_(std::move(envelope)), kind_(kind), body_(*envelope_.find(u"body"_s)->toObject()) {}

QString WireMessage::kindName() const {
    return messageKindName(kind_);
}

QString WireMessage::channel() const {
    return textOf(envelope_, u"channel"_s);
}

QString WireMessage::environment() const {
    return textOf(envelope_, u"environment"_s);
}

QString WireMessage::sender() const {
    return textOf(envelope_, u"sender"_s);
}

QString WireMessage::session() const {
    return textOf(envelope_, u"session"_s);
}

QString WireMessage::request() const {
    return textOf(envelope_, u"request"_s);
}

ProtocolResult<WireMessage> decodeMessage(QByteArrayView bytes) {
    const auto value = decodeCanonical(bytes);
    CORVEL_PROTOCOL_TRY(value);
    const auto kind = checkEnvelope(*value);
    CORVEL_PROTOCOL_TRY(kind);
    return WireMessage(*value->toObject(), *kind);
}

ProtocolResult<QByteArray> encodeMessage(const WireEnvelope& message) {
    const CanonicalMap envelope{
        {u"wire"_s, QString::fromLatin1(kProtocolIdentifier)},
        {u"channel"_s, message.channel},
        {u"environment"_s, message.environment},
        {u"sender"_s, message.sender},
        {u"session"_s, message.session},
        {u"request"_s, message.request},
        {u"kind"_s, messageKindName(message.kind)},
        {u"body"_s, message.body},
    };
    const auto bytes = canonicalBytes(envelope);
    CORVEL_PROTOCOL_TRY(bytes);
    CORVEL_PROTOCOL_TRY(checkEnvelope(envelope));
    return *bytes;
}

}  // namespace corvel::sync
