#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QString>
#include <QStringView>

#include <cstdint>

namespace brimwell::desktop::pairing {

// A place where a device of the trust group can be reached: a host (lower-case
// name or dotted IPv4 address) and a TCP port. Only valid endpoints exist: the
// wire form always passes the "endpoint" check.
class PairingEndpoint {
public:
    // The session listener's port.
    static constexpr std::uint16_t kSessionPort = 42817;

    // Trims and lower-cases the host; fails with the first broken rule of the
    // "endpoint" wire type ("invalid_endpoint", "invalid_address",
    // "invalid_hostname", "invalid_port").
    static corvel::sync::ProtocolResult<PairingEndpoint> create(QStringView host,
                                                                std::int64_t port);
    // An endpoint object {"host", "port"} as it travels; checked like create,
    // without normalising (a wire host is already in its normal form).
    static corvel::sync::ProtocolResult<PairingEndpoint> fromWire(
        const corvel::sync::CanonicalValue& value);

    const QString& host() const { return host_; }
    std::uint16_t port() const { return port_; }
    // {"host": host, "port": port as decimal text}.
    corvel::sync::CanonicalMap toWire() const;

    friend bool operator==(const PairingEndpoint&, const PairingEndpoint&) = default;

private:
    PairingEndpoint(QString host, std::uint16_t port) : host_(std::move(host)), port_(port) {}

    QString host_;
    std::uint16_t port_ = 0;
};

}  // namespace brimwell::desktop::pairing
