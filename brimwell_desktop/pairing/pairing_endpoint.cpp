#include "brimwell_desktop/pairing/pairing_endpoint.h"

#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

namespace brimwell::desktop::pairing {

using corvel::sync::CanonicalMap;
using corvel::sync::CanonicalValue;
using corvel::sync::ProtocolResult;

ProtocolResult<PairingEndpoint> PairingEndpoint::create(QStringView host, std::int64_t port) {
    // A negative number has no decimal wire form to check; it is out of range all the same.
    if (port < 0) {
        return corvel::sync::protocolFailure(QStringLiteral("invalid_port"));
    }
    const CanonicalMap wire{{"host", host.trimmed().toString().toLower()},
                            {"port", QString::number(port)}};
    return fromWire(wire);
}

ProtocolResult<PairingEndpoint> PairingEndpoint::fromWire(const CanonicalValue& value) {
    CORVEL_PROTOCOL_TRY(corvel::sync::validateWireType(u"endpoint", value));
    const CanonicalMap& map = *value.toObject();
    const auto port = corvel::sync::unsignedDecimal(*map.find(QStringLiteral("port")));
    CORVEL_PROTOCOL_TRY(port);
    return PairingEndpoint(*map.find(QStringLiteral("host"))->toString(),
                           static_cast<std::uint16_t>(*port));
}

CanonicalMap PairingEndpoint::toWire() const {
    return CanonicalMap{{"host", host_}, {"port", QString::number(port_)}};
}

}  // namespace brimwell::desktop::pairing
