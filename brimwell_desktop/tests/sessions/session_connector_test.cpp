#include "brimwell_desktop/sessions/session_connector.h"
#include "brimwell_desktop/sessions/authenticated_session.h"
#include "brimwell_desktop/sessions/session_server.h"
#include "brimwell_desktop/tests/sessions/manual_session_clock.h"
#include "brimwell_desktop/tests/sessions/scripted_phone.h"
#include "brimwell_desktop/tests/sessions/test_session_identity.h"

#include <gtest/gtest.h>

#include <QTcpServer>

namespace brimwell::desktop::sessions {
namespace {

using corvel::sync::CanonicalMap;
using testing::awaitTask;
using testing::kPhoneCapabilities;
using trust::testing::hexOf;

QStringList meshCapabilities() {
    QStringList capabilities = kPhoneCapabilities;
    capabilities.append("peer_mesh_v1");
    return capabilities;
}

QCoro::Task<void> holdConnectorTestSession(
    std::shared_ptr<QList<std::shared_ptr<AuthenticatedSession>>> held,
    std::shared_ptr<AuthenticatedSession> session) {
    held->append(session);
    co_await session->done();
}

// A session server of one side of the pair, on a port of its own.
struct ListeningSide {
    std::shared_ptr<QList<std::shared_ptr<AuthenticatedSession>>> sessions =
        std::make_shared<QList<std::shared_ptr<AuthenticatedSession>>>();
    std::shared_ptr<SessionServer> server;

    ListeningSide(std::shared_ptr<trust::TrustRepository> repository,
                  std::shared_ptr<SessionClock> clock, QStringList capabilities) {
        auto held = sessions;
        server = SessionServer::create(
            std::move(repository), capabilities, {},
            [held](std::shared_ptr<AuthenticatedSession> session) {
                return holdConnectorTestSession(held, std::move(session));
            },
            kPhoneCapabilities, {0, clock, std::make_shared<SessionAdmission>(clock)});
        server->start(testing::testSessionIdentity(testing::makeTestCertificate())).value();
    }
    ~ListeningSide() { awaitTask(server->close()); }
    QList<SessionRoute> routes() const { return {{"127.0.0.1", server->port()}}; }
};

struct ConnectorFixture {
    testing::SessionPeers peers;
    std::shared_ptr<testing::ManualSessionClock> clock =
        std::make_shared<testing::ManualSessionClock>();

    std::shared_ptr<SessionConnector> phoneConnector(QStringList capabilities = kPhoneCapabilities,
                                                     RouteResolver resolve = {}) {
        return SessionConnector::create(peers.peerRepository, capabilities, kPhoneCapabilities,
                                        {clock, std::move(resolve)});
    }
};

// Sends a mesh request on one session and answers it on the other.
void exchangeMeshRequest(AuthenticatedSession& asking, AuthenticatedSession& answering) {
    const QString request = trust::randomTrustId();
    const CanonicalMap ask{{"command", "peer_routes"}, {"payload", CanonicalMap{}}};
    ASSERT_TRUE(awaitTask(asking.send("mesh_request", ask, request)).has_value());
    const auto received = awaitTask(answering.receive());
    ASSERT_TRUE(received.has_value()) << received.error().code.toStdString();
    EXPECT_EQ(received->kindName(), "mesh_request");
    const CanonicalMap answer{{"payload", CanonicalMap{{"routes", corvel::sync::CanonicalList{}}}}};
    ASSERT_TRUE(awaitTask(answering.send("mesh_response", answer, request)).has_value());
    const auto response = awaitTask(asking.receive());
    ASSERT_TRUE(response.has_value()) << response.error().code.toStdString();
    EXPECT_EQ(response->kindName(), "mesh_response");
    EXPECT_EQ(response->request(), request);
}

TEST(SessionConnector, OpensSessionsInBothDirectionsThatCarryMeshRequests) {
    ConnectorFixture fixture;
    // The phone connects to the desktop.
    ListeningSide desktop(fixture.peers.desktopRepository(), fixture.clock, meshCapabilities());
    const auto toDesktop =
        awaitTask(fixture.phoneConnector(meshCapabilities())
                      ->connect(fixture.peers.group.desktop.device, desktop.routes()));
    ASSERT_TRUE(toDesktop.has_value()) << toDesktop.error().code.toStdString();
    ASSERT_TRUE(testing::spinUntil([&] { return desktop.sessions->size() == 1; }));
    EXPECT_TRUE(toDesktop->session->capabilities().contains("peer_mesh_v1"));
    exchangeMeshRequest(*toDesktop->session, *desktop.sessions->first());

    // The desktop connects to the phone.
    ListeningSide phone(fixture.peers.peerRepository, fixture.clock, meshCapabilities());
    auto connector = SessionConnector::create(fixture.peers.desktopRepository(), meshCapabilities(),
                                              kPhoneCapabilities, {fixture.clock, {}});
    const auto toPhone =
        awaitTask(connector->connect(fixture.peers.group.peer.device, phone.routes()));
    ASSERT_TRUE(toPhone.has_value()) << toPhone.error().code.toStdString();
    ASSERT_TRUE(testing::spinUntil([&] { return phone.sessions->size() == 1; }));
    exchangeMeshRequest(*toPhone->session, *phone.sessions->first());
    exchangeMeshRequest(*phone.sessions->first(), *toPhone->session);
}

// A listener that plays the desktop's side by hand.
struct ScriptedDesktop {
    explicit ScriptedDesktop(ConnectorFixture& fixture) : fixture(fixture) {}

    ConnectorFixture& fixture;
    testing::TestCertificate certificate = testing::makeTestCertificate();
    testing::TestTlsListener listener{certificate};
    std::shared_ptr<SessionFrames> frames;
    QString clientNonce;
    CanonicalMap proof;

    std::shared_ptr<SessionFrames> accept() {
        testing::spinUntil([&] { return listener.server().hasPendingConnections(); });
        auto* socket = static_cast<QSslSocket*>(listener.server().nextPendingConnection());
        socket->setParent(nullptr);
        frames = SessionFrames::create(std::unique_ptr<QSslSocket>(socket), fixture.clock);
        clientNonce = trust::canonicalText(awaitTask(frames->read()).value(), "client_nonce");
        return frames;
    }
    void sendProof(const QByteArray& pinnedDer) {
        proof = endpointProofValue(fixture.peers.group.environment, clientNonce,
                                   certificatePin(pinnedDer), fixture.peers.group.desktop.device,
                                   trust::randomTrustId());
        const QString signature =
            fixture.peers.desktopRepository()->signIdentityProof("session_endpoint", proof).value();
        ASSERT_TRUE(
            awaitTask(frames->write({{"proof", proof}, {"signature", signature}})).has_value());
    }
    void sendHello(const QString& nonce) {
        const auto hello = awaitTask(frames->read()).value();
        const auto serverHello = awaitTask(makeHello(
            fixture.peers.desktopRepository(), fixture.peers.desktopSnapshot(), proof,
            kPhoneCapabilities, nonce, trust::canonicalText(hello, "request"), kPhoneCapabilities));
        ASSERT_TRUE(awaitTask(frames->write(serverHello.value().envelope())).has_value());
    }
    void reject() {
        ASSERT_TRUE(awaitTask(frames->write({{"rejected", "authentication_or_compatibility"}}))
                        .has_value());
    }
    QList<SessionRoute> routes() const { return {{"127.0.0.1", listener.port()}}; }
};

TEST(SessionConnector, RefusesServersThatDoNotProveThemselves) {
    const QString fixedNonce = sessionNonce();
    const struct {
        const char* name;
        std::function<void(ScriptedDesktop&)> script;
        const char* code;
    } cases[] = {
        {"relay presenting another certificate",
         [](ScriptedDesktop& desktop) {
             desktop.accept();
             desktop.sendProof(testing::makeTestCertificate().der);
         },
         "endpoint_not_authenticated"},
        {"rejection in place of the proof",
         [](ScriptedDesktop& desktop) {
             desktop.accept();
             desktop.reject();
         },
         "protocol_rejected"},
        {"rejection in place of the hello",
         [](ScriptedDesktop& desktop) {
             desktop.accept();
             desktop.sendProof(desktop.certificate.der);
             awaitTask(desktop.frames->read()).value();
             desktop.reject();
         },
         "authentication_or_compatibility"},
    };
    for (const auto& c : cases) {
        ConnectorFixture fixture;
        ScriptedDesktop desktop(fixture);
        auto connecting =
            fixture.phoneConnector()->connect(fixture.peers.group.desktop.device, desktop.routes());
        c.script(desktop);
        const auto result = awaitTask(connecting);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().code, c.code) << c.name;
    }

    // A server hello nonce seen before from the same device within 660 s.
    ConnectorFixture fixture;
    auto connector = fixture.phoneConnector();
    for (const bool replayed : {false, true}) {
        ScriptedDesktop desktop(fixture);
        auto connecting = connector->connect(fixture.peers.group.desktop.device, desktop.routes());
        desktop.accept();
        desktop.sendProof(desktop.certificate.der);
        desktop.sendHello(fixedNonce);
        const auto result = awaitTask(connecting);
        EXPECT_EQ(result.has_value(), !replayed);
        if (replayed) {
            EXPECT_EQ(result.error().code, "replay");
        }
    }
}

TEST(SessionConnector, TriesRoutesInOrderAndRefusesBadRouteLists) {
    ConnectorFixture fixture;
    ListeningSide desktop(fixture.peers.desktopRepository(), fixture.clock, kPhoneCapabilities);
    const QString device = fixture.peers.group.desktop.device;
    QTcpServer closedPort;
    ASSERT_TRUE(closedPort.listen(QHostAddress::LocalHost, 0));
    const quint16 refusing = closedPort.serverPort();
    closedPort.close();

    EXPECT_EQ(awaitTask(fixture.phoneConnector()->connect(device, {})).error().code,
              "invalid_route");
    EXPECT_EQ(awaitTask(fixture.phoneConnector()->connect(
                            device, QList<SessionRoute>(9, desktop.routes().first())))
                  .error()
                  .code,
              "invalid_route");
    EXPECT_EQ(
        awaitTask(fixture.phoneConnector()->connect(hexOf('9'), desktop.routes())).error().code,
        "peer_not_trusted");

    // A host that does not resolve is skipped; unusable addresses are never
    // tried; a refused address gives way to the next.
    const RouteResolver resolve =
        [desktop = desktop.server->port(),
         refusing](const SessionRoute& route) -> QCoro::Task<SessionResult<ResolvedAddresses>> {
        if (route.host == "nowhere.invalid") {
            return []() -> QCoro::Task<SessionResult<ResolvedAddresses>> {
                co_return sessionFailure("unresolved_route");
            }();
        }
        return [](QStringList addresses) -> QCoro::Task<SessionResult<ResolvedAddresses>> {
            co_return ResolvedAddresses{addresses};
        }({"0.1.2.3", "224.0.0.1", "::1", "127.0.0.1"});
    };
    const auto session =
        awaitTask(fixture.phoneConnector(kPhoneCapabilities, resolve)
                      ->connect(device, {{"nowhere.invalid", 1},
                                         {"phone.example", refusing},
                                         {"phone.example", desktop.server->port()}}));
    ASSERT_TRUE(session.has_value()) << session.error().code.toStdString();

    EXPECT_EQ(awaitTask(fixture.phoneConnector()->connect(device, {{"127.0.0.1", refusing}}))
                  .error()
                  .code,
              "unreachable");
}

TEST(SessionConnector, ChecksHealthAndClosesAfterwards) {
    ConnectorFixture fixture;
    ListeningSide desktop(fixture.peers.desktopRepository(), fixture.clock, kPhoneCapabilities);
    auto connector = fixture.phoneConnector();
    const auto health =
        awaitTask(connector->checkHealth(fixture.peers.group.desktop.device, desktop.routes()));
    ASSERT_TRUE(health.has_value()) << health.error().code.toStdString();
    EXPECT_EQ(*health, (ConnectionHealth{std::nullopt, std::nullopt, "linux"}));
    EXPECT_TRUE(connector->isClosed());
    EXPECT_EQ(awaitTask(connector->connect(fixture.peers.group.desktop.device, desktop.routes()))
                  .error()
                  .code,
              "connector_closed");
    EXPECT_TRUE(desktop.sessions->isEmpty());

    // A peer that never answers the probe: the check ends after 12 seconds.
    testing::TestTlsListener silent;
    auto waiting = fixture.phoneConnector();
    auto checking =
        waiting->checkHealth(fixture.peers.group.desktop.device, {{"127.0.0.1", silent.port()}});
    ASSERT_TRUE(testing::spinUntil([&] { return silent.server().hasPendingConnections(); }));
    fixture.clock->advance(SessionConnector::kHealthCheckTimeoutMs);
    const auto timedOut = awaitTask(checking);
    EXPECT_EQ(timedOut.error().kind, SessionFailure::Kind::timeout);
    EXPECT_TRUE(waiting->isClosed());
}

TEST(SessionConnector, CloseEndsAConnectionAttemptAtOnce) {
    ConnectorFixture fixture;
    // Accepts TCP and never speaks TLS.
    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost, 0));
    auto connector = fixture.phoneConnector();
    auto connecting =
        connector->connect(fixture.peers.group.desktop.device, {{"127.0.0.1", mute.serverPort()}});
    ASSERT_TRUE(testing::spinUntil([&] { return mute.hasPendingConnections(); }));
    connector->close();
    EXPECT_EQ(awaitTask(connecting).error().code, "connector_closed");
}

TEST(ConnectionHealth, ReadsAndWritesItsWireFormAndSummary) {
    const struct {
        CanonicalMap wire;
        const char* code;  // nullptr: accepted
    } cases[] = {
        {{{"ready", true}, {"pending_records", "3"}, {"platform", "ios"}}, nullptr},
        {{{"ready", nullptr}, {"pending_records", "999999999999999"}, {"platform", "linux"}},
         nullptr},
        {{{"ready", false}, {"pending_records", "007"}, {"platform", "ios"}}, "invalid_health"},
        {{{"ready", false}, {"pending_records", "1000000000000000"}, {"platform", "ios"}},
         "invalid_health"},
        {{{"ready", false}, {"pending_records", 7}, {"platform", "ios"}}, "invalid_health"},
        {{{"ready", "yes"}, {"pending_records", nullptr}, {"platform", "ios"}}, "invalid_health"},
        {{{"ready", true}, {"pending_records", nullptr}, {"platform", "beos"}}, "invalid_health"},
        {{{"ready", true}, {"platform", "ios"}}, "unknown_or_missing_field"},
    };
    for (const auto& c : cases) {
        const auto health = ConnectionHealth::fromWire(c.wire);
        if (!c.code) {
            ASSERT_TRUE(health.has_value());
            EXPECT_EQ(health->toWire(), c.wire);
        } else {
            ASSERT_FALSE(health.has_value());
            EXPECT_EQ(health.error().code, c.code);
        }
    }
    EXPECT_EQ(
        (ConnectionHealth{false, std::nullopt, "ios"}).summary(),
        QString::fromUtf8("Sync paused or unavailable \xC2\xB7 Remote pending records unknown"));
    EXPECT_EQ((ConnectionHealth{true, 3, "ios"}).summary(),
              QString::fromUtf8("Sync ready \xC2\xB7 3 remote records pending"));
    EXPECT_EQ((ConnectionHealth{std::nullopt, 0, "ios"}).summary(),
              QString::fromUtf8("Sync readiness unknown \xC2\xB7 0 remote records pending"));
}

}  // namespace
}  // namespace brimwell::desktop::sessions
