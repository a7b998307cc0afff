#include "brimwell_desktop/pairing/native_endpoint_discovery.h"
#include "brimwell_desktop/pairing/pairing_endpoint.h"
#include "brimwell_desktop/tests/sessions/await_task.h"

#include <gtest/gtest.h>

#include <memory>

namespace brimwell::desktop::pairing {
namespace {

using sessions::testing::awaitTask;

QString endpointCode(QStringView host, std::int64_t port) {
    const auto endpoint = PairingEndpoint::create(host, port);
    return endpoint ? QStringLiteral("ok") : endpoint.error().code;
}

TEST(PairingEndpointTest, NormalisesTheHostAndRefusesWhatNoPeerCouldDial) {
    const auto endpoint = PairingEndpoint::create(u"  Desk-1.LAN \t", 42817);
    ASSERT_TRUE(endpoint.has_value());
    EXPECT_EQ(endpoint->host(), QStringLiteral("desk-1.lan"));
    EXPECT_EQ(endpoint->toWire(),
              (corvel::sync::CanonicalMap{{"host", "desk-1.lan"}, {"port", "42817"}}));
    EXPECT_EQ(PairingEndpoint::fromWire(endpoint->toWire()).value(), *endpoint);

    struct Case {
        const char16_t* host;
        std::int64_t port;
        const char* code;
    };
    for (const Case& c :
         {Case{u"desk", 1024, "ok"}, Case{u"desk", 65535, "ok"},
          Case{u"desk", 1023, "invalid_port"}, Case{u"desk", 65536, "invalid_port"},
          Case{u"desk", -1, "invalid_port"}, Case{u"", 42817, "invalid_endpoint"},
          Case{u"desk_1", 42817, "invalid_hostname"}, Case{u"0.1.2.3", 42817, "invalid_address"},
          Case{u"224.0.0.1", 42817, "invalid_address"}, Case{u"192.168.1.20", 42817, "ok"}}) {
        EXPECT_EQ(endpointCode(c.host, c.port), QString::fromLatin1(c.code))
            << QString::fromUtf16(c.host).toStdString() << ":" << c.port;
    }
    EXPECT_FALSE(
        PairingEndpoint::fromWire(corvel::sync::CanonicalMap{{"host", "desk"}, {"port", "042817"}})
            .has_value());
}

// A machine whose host name, interfaces and resolver answer as the test says,
// counting the look-ups it was asked for.
struct ScriptedMachine {
    QString hostName = QStringLiteral("desk-1");
    trust::TrustResult<QList<QStringList>> interfaces = QList<QStringList>{};
    trust::TrustResult<QStringList> lookup = QStringList{};
    std::shared_ptr<int> lookups = std::make_shared<int>(0);

    NativeEndpointDiscovery discovery() const {
        EndpointDiscoveryPlatform platform;
        platform.hostName = [name = hostName] { return name; };
        platform.interfaceAddresses =
            [listed = interfaces]() -> QCoro::Task<trust::TrustResult<QList<QStringList>>> {
            co_return listed;
        };
        platform.lookupIPv4 = [answer = lookup, count = lookups](
                                  QString) -> QCoro::Task<trust::TrustResult<QStringList>> {
            ++*count;
            co_return answer;
        };
        return NativeEndpointDiscovery(std::move(platform));
    }
};

TEST(NativeEndpointDiscoveryTest, ListsTheHostNameThenUsableAddressesOnceEach) {
    ScriptedMachine machine;
    machine.interfaces = QList<QStringList>{{"10.0.0.5", "0.1.2.3", "fe80::1", "192.168.1.20"},
                                            {"224.0.0.1", "10.0.0.5", "172.16.0.9"}};
    EXPECT_EQ(awaitTask(machine.discovery().localHosts()).value(),
              (QStringList{"desk-1", "10.0.0.5", "192.168.1.20", "172.16.0.9"}));

    // Nine usable addresses: the host name and the first seven.
    QStringList nine;
    for (int i = 1; i <= 9; ++i) {
        nine.append(QStringLiteral("10.0.0.%1").arg(i));
    }
    machine.interfaces = QList<QStringList>{nine.mid(0, 4), nine.mid(4)};
    EXPECT_EQ(awaitTask(machine.discovery().localHosts()).value(),
              QStringList{"desk-1"} + nine.mid(0, 7));

    // A host name that is no valid host is left out; only addresses remain.
    machine.hostName = QStringLiteral("desk_1");
    EXPECT_EQ(awaitTask(machine.discovery().localHosts()).value(), nine.mid(0, 8));

    machine.interfaces = std::unexpected(trust::TrustFailure{"lookup_timeout"});
    EXPECT_EQ(awaitTask(machine.discovery().localHosts()).error().code, "lookup_timeout");
}

TEST(NativeEndpointDiscoveryTest, ResolvesLiteralsWithoutLookUpAndKeepsUsableAddresses) {
    ScriptedMachine machine;
    machine.lookup = QStringList{"0.0.0.0"};
    EXPECT_EQ(awaitTask(machine.discovery().resolve(
                            PairingEndpoint::create(u"192.168.1.20", 42817).value()))
                  .value(),
              QStringList{"192.168.1.20"});
    EXPECT_EQ(*machine.lookups, 0);

    const auto named = PairingEndpoint::create(u"desk-2.lan", 42817).value();
    EXPECT_EQ(awaitTask(machine.discovery().resolve(named)).value(), QStringList{});
    EXPECT_EQ(*machine.lookups, 1);

    QStringList many{"10.0.0.1", "224.0.0.1", "10.0.0.1"};
    for (int i = 2; i <= 12; ++i) {
        many.append(QStringLiteral("10.0.0.%1").arg(i));
    }
    machine.lookup = many;
    EXPECT_EQ(awaitTask(machine.discovery().resolve(named)).value(),
              (QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6",
                           "10.0.0.7", "10.0.0.8"}));

    machine.lookup = std::unexpected(trust::TrustFailure{"unresolved_route"});
    EXPECT_EQ(awaitTask(machine.discovery().resolve(named)).error().code, "unresolved_route");
}

TEST(NativeEndpointDiscoveryTest, SystemResolverAnswersLoopbackNamesAndListsNoLoopback) {
    const auto& discovery = NativeEndpointDiscovery::shared();
    const auto hosts = awaitTask(discovery.localHosts());
    ASSERT_TRUE(hosts.has_value());
    EXPECT_LE(hosts->size(), 8);
    for (const QString& host : *hosts) {
        EXPECT_FALSE(host.startsWith(QStringLiteral("127."))) << host.toStdString();
    }
    // localhost resolves to a loopback address, which is usable by the first octet rule.
    const auto local =
        awaitTask(discovery.resolve(PairingEndpoint::create(u"localhost", 42817).value()));
    ASSERT_TRUE(local.has_value());
    EXPECT_TRUE(local->contains(QStringLiteral("127.0.0.1")));
}

}  // namespace
}  // namespace brimwell::desktop::pairing
