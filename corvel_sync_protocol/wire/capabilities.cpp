#include "corvel_sync_protocol/wire/capabilities.h"

#include "corvel_sync_protocol/wire/wire_schema.h"

#include <QSet>

namespace corvel::sync {
namespace {

using namespace Qt::Literals::StringLiterals;

QStringList names(const CanonicalValue& hello, const QString& key) {
    QStringList result;
    for (const CanonicalValue& name : *hello.toObject()->find(key)->toArray()) {
        result.append(*name.toString());
    }
    return result;
}

}  // namespace

ProtocolResult<QStringList> negotiateCapabilities(const CanonicalValue& ownHello,
                                                  const CanonicalValue& peerHello) {
    CORVEL_PROTOCOL_TRY(validateWireType(u"hello", ownHello));
    CORVEL_PROTOCOL_TRY(validateWireType(u"hello", peerHello));
    const QStringList own = names(ownHello, u"capabilities"_s);
    const QSet<QString> ownSet(own.cbegin(), own.cend());
    const QStringList peer = names(peerHello, u"capabilities"_s);
    const QSet<QString> peerSet(peer.cbegin(), peer.cend());
    for (const QString& name : names(peerHello, u"required"_s)) {
        CORVEL_PROTOCOL_TRY(requireProtocol(ownSet.contains(name), "incompatible_capabilities"));
    }
    for (const QString& name : names(ownHello, u"required"_s)) {
        CORVEL_PROTOCOL_TRY(requireProtocol(peerSet.contains(name), "incompatible_capabilities"));
    }
    QStringList agreed;
    for (const QString& name : own) {
        if (peerSet.contains(name)) {
            agreed.append(name);
        }
    }
    return agreed;
}

}  // namespace corvel::sync
