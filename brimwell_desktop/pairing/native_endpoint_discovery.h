#pragma once

#include "brimwell_desktop/pairing/pairing_endpoint.h"
#include "brimwell_desktop/trust/trust_failure.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

namespace brimwell::desktop::pairing {

// What the discovery asks of the machine. Addresses travel as text (dotted
// IPv4 or IPv6); failures and time-outs as trust failures.
struct EndpointDiscoveryPlatform {
    // The machine's host name.
    std::function<QString()> hostName;
    // The addresses of each network interface, interfaces in listed order,
    // loopback and link-local addresses left out.
    std::function<QCoro::Task<trust::TrustResult<QList<QStringList>>>()> interfaceAddresses;
    // The IPv4 addresses of a host name, in the order the resolver gave them.
    std::function<QCoro::Task<trust::TrustResult<QStringList>>(QString host)> lookupIPv4;

    // The system's: QHostInfo and QNetworkInterface, each waiting at most 5 seconds.
    static EndpointDiscoveryPlatform system();
};

// Lists the hosts under which this desktop can be reached and turns a peer's
// endpoint into the IPv4 addresses to dial. Holds no state of its own.
class NativeEndpointDiscovery {
public:
    static constexpr qsizetype kMaxHosts = 8;
    static constexpr qsizetype kMaxAddresses = 8;
    static constexpr int kPlatformTimeoutMs = 5'000;

    explicit NativeEndpointDiscovery(EndpointDiscoveryPlatform platform);
    // The one instance over the system's platform.
    static const NativeEndpointDiscovery& shared();

    // The machine's host name when it is a valid endpoint host, then its usable
    // interface addresses, each once, at most 8 in all. Fails only when the
    // interface listing fails or times out.
    QCoro::Task<trust::TrustResult<QStringList>> localHosts() const;
    // The usable IPv4 addresses of the endpoint's host, each once, at most 8;
    // an address literal is not looked up. Fails when the look-up does.
    QCoro::Task<trust::TrustResult<QStringList>> resolve(PairingEndpoint endpoint) const;
    // An IPv4 address whose first octet lies from 1 to 223.
    static bool usable(const QString& address);

private:
    EndpointDiscoveryPlatform platform_;
};

}  // namespace brimwell::desktop::pairing
