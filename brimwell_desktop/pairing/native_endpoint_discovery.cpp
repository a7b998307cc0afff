#include "brimwell_desktop/pairing/native_endpoint_discovery.h"

#include "brimwell_desktop/sessions/session_event.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QTimer>

#include <memory>

namespace brimwell::desktop::pairing {

namespace {

// Appends the address once, keeping the first place of a repeat.
void discoveryAppendOnce(QStringList& list, const QString& text) {
    if (!list.contains(text)) {
        list.append(text);
    }
}

QCoro::Task<trust::TrustResult<QList<QStringList>>> discoverySystemInterfaces() {
    // The listing is a local system call that answers at once on Linux; a
    // platform that can block would bound it here.
    QList<QStringList> result;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (interface.flags().testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        QStringList addresses;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.isLoopback() || address.isLinkLocal()) {
                continue;
            }
            addresses.append(address.toString());
        }
        result.append(addresses);
    }
    co_return result;
}

struct DiscoveryLookup {
    QStringList addresses;
    bool failed = false;
    bool timedOut = false;
    sessions::SessionEvent done;
};

QCoro::Task<trust::TrustResult<QStringList>> discoverySystemLookup(QString host) {
    auto lookup = std::make_shared<DiscoveryLookup>();
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, [lookup] {
        lookup->timedOut = true;
        lookup->done.complete();
    });
    const int id =
        QHostInfo::lookupHost(host, QCoreApplication::instance(), [lookup](const QHostInfo& info) {
            if (lookup->done.completed()) {
                return;
            }
            lookup->failed = info.error() != QHostInfo::NoError;
            for (const QHostAddress& address : info.addresses()) {
                if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                    lookup->addresses.append(address.toString());
                }
            }
            lookup->done.complete();
        });
    timeout.start(NativeEndpointDiscovery::kPlatformTimeoutMs);
    co_await lookup->done;
    if (lookup->timedOut) {
        QHostInfo::abortHostLookup(id);
        co_return trust::trustFailure("lookup_timeout");
    }
    if (lookup->failed) {
        co_return trust::trustFailure("unresolved_route");
    }
    co_return lookup->addresses;
}

}  // namespace

EndpointDiscoveryPlatform EndpointDiscoveryPlatform::system() {
    return EndpointDiscoveryPlatform{
        .hostName = [] { return QHostInfo::localHostName(); },
        .interfaceAddresses = &discoverySystemInterfaces,
        .lookupIPv4 = &discoverySystemLookup,
    };
}

NativeEndpointDiscovery::NativeEndpointDiscovery(EndpointDiscoveryPlatform platform)
    : platform_(std::move(platform)) {}

const NativeEndpointDiscovery& NativeEndpointDiscovery::shared() {
    static const NativeEndpointDiscovery instance(EndpointDiscoveryPlatform::system());
    return instance;
}

bool NativeEndpointDiscovery::usable(const QString& address) {
    QHostAddress parsed;
    if (!parsed.setAddress(address) || parsed.protocol() != QAbstractSocket::IPv4Protocol) {
        return false;
    }
    const quint32 first = parsed.toIPv4Address() >> 24;
    return first >= 1 && first <= 223;
}

QCoro::Task<trust::TrustResult<QStringList>> NativeEndpointDiscovery::localHosts() const {
    QStringList hosts;
    // A host name that is no valid endpoint host is simply not offered.
    if (const auto named =
            PairingEndpoint::create(platform_.hostName(), PairingEndpoint::kSessionPort)) {
        hosts.append(named->host());
    }
    const auto interfaces = co_await platform_.interfaceAddresses();
    if (!interfaces) {
        co_return std::unexpected(interfaces.error());
    }
    for (const QStringList& addresses : *interfaces) {
        for (const QString& address : addresses) {
            QHostAddress parsed(address);
            if (usable(address)) {
                discoveryAppendOnce(hosts, parsed.toString());
            }
        }
    }
    co_return hosts.mid(0, kMaxHosts);
}

QCoro::Task<trust::TrustResult<QStringList>> NativeEndpointDiscovery::resolve(
    PairingEndpoint endpoint) const {
    QStringList candidates;
    if (QHostAddress literal; literal.setAddress(endpoint.host())) {
        candidates.append(literal.toString());
    } else {
        auto looked = co_await platform_.lookupIPv4(endpoint.host());
        if (!looked) {
            co_return std::unexpected(looked.error());
        }
        candidates = std::move(*looked);
    }
    QStringList usableAddresses;
    for (const QString& candidate : candidates) {
        if (usable(candidate)) {
            discoveryAppendOnce(usableAddresses, QHostAddress(candidate).toString());
        }
    }
    co_return usableAddresses.mid(0, kMaxAddresses);
}

}  // namespace brimwell::desktop::pairing
