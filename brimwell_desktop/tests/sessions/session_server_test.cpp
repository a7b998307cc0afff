#include "brimwell_desktop/sessions/session_server.h"
#include "brimwell_desktop/sessions/authenticated_session.h"
#include "brimwell_desktop/tests/sessions/manual_session_clock.h"
#include "brimwell_desktop/tests/sessions/scripted_phone.h"
#include "brimwell_desktop/tests/sessions/test_session_identity.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <gtest/gtest.h>

namespace brimwell::desktop::sessions {
namespace {

using corvel::sync::CanonicalList;
using corvel::sync::CanonicalMap;
using testing::awaitTask;
using testing::isRejection;
using testing::kPhoneCapabilities;
using testing::ScriptedPhone;
using trust::testing::hexOf;

QCoro::Task<void> holdServerSession(
    std::shared_ptr<QList<std::shared_ptr<AuthenticatedSession>>> held,
    std::shared_ptr<AuthenticatedSession> session) {
    held->append(session);
    co_await session->done();
}

struct ServerFixture {
    testing::SessionPeers peers;
    std::shared_ptr<testing::ManualSessionClock> clock =
        std::make_shared<testing::ManualSessionClock>();
    std::shared_ptr<SessionAdmission> admission = std::make_shared<SessionAdmission>(clock);
    testing::TestCertificate certificate = testing::makeTestCertificate();
    std::shared_ptr<QList<std::shared_ptr<AuthenticatedSession>>> sessions =
        std::make_shared<QList<std::shared_ptr<AuthenticatedSession>>>();
    std::shared_ptr<SessionServer> server;

    explicit ServerFixture(int desktopEpochs = 1, int peerEpochs = 1,
                           QStringList offered = kPhoneCapabilities)
        : peers(desktopEpochs, peerEpochs) {
        server = makeServer(offered);
        const auto started = server->start(testing::testSessionIdentity(certificate));
        if (!started) {
            throw std::runtime_error(started.error().code.toStdString());
        }
    }
    ~ServerFixture() { awaitTask(server->close()); }

    std::shared_ptr<SessionServer> makeServer(QStringList offered = kPhoneCapabilities) {
        auto held = sessions;
        return SessionServer::create(peers.desktopRepository(), offered, {},
                                     [held](std::shared_ptr<AuthenticatedSession> session) {
                                         return holdServerSession(held, std::move(session));
                                     },
                                     kPhoneCapabilities, {0, clock, admission});
    }
    ScriptedPhone phone() { return ScriptedPhone(peers, clock, server->port()); }
};

TEST(SessionServer, OpensASessionWithAnAuthenticatedPhone) {
    ServerFixture fixture;
    ScriptedPhone phone = fixture.phone();
    ASSERT_TRUE(phone.probe().has_value());
    ASSERT_TRUE(phone.write(phone.hello()));
    const auto serverHello = phone.read();
    ASSERT_TRUE(serverHello.has_value());
    const auto verified = awaitTask(
        verifyHello(fixture.peers.peerRepository, fixture.peers.peerSnapshot(),
                    fixture.peers.group.desktop.device, fixture.peers.group.desktop.publicKey,
                    *serverHello, phone.proof, std::nullopt, phone.request));
    ASSERT_TRUE(verified.has_value()) << verified.error().code.toStdString();

    ASSERT_TRUE(testing::spinUntil([&] { return fixture.sessions->size() == 1; }));
    const auto session = fixture.sessions->first();
    EXPECT_EQ(session->peerDevice(), fixture.peers.group.peer.device);
    EXPECT_TRUE(session->membershipMatches());
    EXPECT_EQ(fixture.server->openConnections(), 1);

    // Closing the server ends the live session and waits for its handling.
    awaitTask(fixture.server->close());
    EXPECT_TRUE(session->isClosed());
    EXPECT_EQ(fixture.server->openConnections(), 0);
}

TEST(SessionServer, AMembershipUpdateClosesEverySessionWithTrustChanged) {
    ServerFixture fixture;
    std::vector<ScriptedPhone> phones;
    for (int index = 0; index < 2; ++index) {
        phones.push_back(fixture.phone());
        ASSERT_TRUE(phones.back().probe().has_value());
        ASSERT_TRUE(phones.back().write(phones.back().hello()));
        ASSERT_TRUE(phones.back().read().has_value());
    }
    ASSERT_TRUE(testing::spinUntil([&] { return fixture.sessions->size() == 2; }));
    ASSERT_TRUE(fixture.peers.desktopRepository()
                    ->applyMembership(fixture.peers.group.chain(2))
                    .has_value());
    for (const auto& session : *fixture.sessions) {
        EXPECT_EQ(session->failureCode(), "trust_changed");
    }
    ASSERT_TRUE(testing::spinUntil([&] { return fixture.server->openConnections() == 0; }));
}

TEST(SessionServer, AnswersAnAuthenticHealthRequestAndHangsUp) {
    ServerFixture fixture;
    ScriptedPhone phone = fixture.phone();
    ASSERT_TRUE(phone.probe().has_value());
    const CanonicalMap request = phone.healthRequest(fixture.peers.group.peer);
    ASSERT_TRUE(phone.write(request));
    const auto answer = phone.read();
    ASSERT_TRUE(answer.has_value()) << answer.error().code.toStdString();
    const CanonicalMap body = trust::canonicalObject(*answer, "body");
    EXPECT_EQ(
        body.value("request"),
        corvel::sync::contentDigest(u"connection_health", trust::canonicalObject(request, "body"))
            .value());
    EXPECT_EQ(
        body.value("status"),
        (CanonicalMap{{"pending_records", nullptr}, {"platform", "linux"}, {"ready", nullptr}}));
    EXPECT_TRUE(fixture.peers.peerRepository
                    ->verifyPeer(fixture.peers.group.desktop.device,
                                 fixture.peers.group.desktop.publicKey, "connection_health", body,
                                 trust::canonicalText(*answer, "signature"))
                    .value());
    EXPECT_EQ(phone.read().error().code, "unreachable");
    EXPECT_TRUE(fixture.sessions->isEmpty());
}

TEST(SessionServer, RejectsWhatFailsBeforeASessionExists) {
    ServerFixture fixture;
    const QString replayedNonce = sessionNonce();
    const struct {
        const char* name;
        std::function<CanonicalMap(ScriptedPhone&)> message;
    } cases[] = {
        {"health from a non-member",
         [&](ScriptedPhone& phone) { return phone.healthRequest(trust::testing::testKey('z')); }},
        {"health bound to another connection",
         [&](ScriptedPhone& phone) {
             phone.proof.insert("session", hexOf('6'));
             return phone.healthRequest(fixture.peers.group.peer);
         }},
        {"retirement notice",
         [](ScriptedPhone&) {
             return CanonicalMap{{"kind", "desktop_retirement"}, {"request", hexOf('1')}};
         }},
        {"hello signed for another nonce",
         [](ScriptedPhone& phone) {
             phone.nonce = sessionNonce();
             return phone.hello();
         }},
        {"mesh introduction not offered",
         [](ScriptedPhone& phone) {
             CanonicalMap introduction = phone.hello();
             introduction.insert("kind", "mesh_introduction");
             introduction.insert(
                 "body", CanonicalMap{{"chain", CanonicalList{}}, {"hello", phone.hello()}});
             return introduction;
         }},
    };
    for (const auto& c : cases) {
        ScriptedPhone phone = fixture.phone();
        ASSERT_TRUE(phone.probe().has_value()) << c.name;
        ASSERT_TRUE(phone.write(c.message(phone))) << c.name;
        EXPECT_TRUE(isRejection(phone.read())) << c.name;
    }

    // The same hello nonce of one device within 660 seconds is a replay; after
    // that it is accepted again.
    QString firstNonce;
    for (const bool replayed : {false, true, false}) {
        ScriptedPhone phone = fixture.phone();
        if (!firstNonce.isEmpty()) {
            phone.nonce = firstNonce;
        }
        firstNonce = phone.nonce;
        ASSERT_TRUE(phone.probe().has_value());
        ASSERT_TRUE(phone.write(phone.hello()));
        EXPECT_EQ(isRejection(phone.read()), replayed);
        if (replayed) {
            fixture.clock->advance(SessionReplayGuard::kWindowMs);
        }
    }
}

TEST(SessionServer, BadFramesEndTheHandshake) {
    ServerFixture fixture;
    // A length prefix of zero, and one above the probe's limit.
    for (const quint32 length : {0u, static_cast<quint32>(kProbeLimit) + 1}) {
        auto socket = testing::phoneSocket(fixture.server->port());
        ASSERT_TRUE(socket->isEncrypted());
        const char prefix[4] = {char(length >> 24), char(length >> 16), char(length >> 8),
                                char(length)};
        socket->write(prefix, 4);
        auto frames = SessionFrames::create(std::move(socket), fixture.clock);
        // The server's frames failed on the prefix: no rejection follows.
        EXPECT_EQ(awaitTask(frames->read()).error().code, "unreachable") << length;
    }

    // A frame begun and not finished within 30 seconds.
    auto socket = testing::phoneSocket(fixture.server->port());
    socket->write(QByteArray("\0\0\0\x10{", 5));
    socket->flush();
    auto frames = SessionFrames::create(std::move(socket), fixture.clock);
    auto read = frames->read(600'000);
    ASSERT_TRUE(testing::spinUntil([&] { return fixture.server->openConnections() == 1; }));
    fixture.clock->advance(SessionFrames::kFrameTimeoutMs);
    EXPECT_EQ(awaitTask(read).error().code, "unreachable");
    EXPECT_TRUE(testing::spinUntil([&] { return fixture.server->openConnections() == 0; }));
}

TEST(SessionServer, RefusesWithoutAByteWhatItDoesNotAdmit) {
    ServerFixture fixture;
    // No ALPN, and TLS 1.2.
    auto noAlpn = testing::phoneSocket(fixture.server->port(), {});
    EXPECT_TRUE(testing::wasEncrypted(*noAlpn));
    EXPECT_TRUE(testing::closedWithoutAByte(*noAlpn));
    auto oldTls = testing::phoneSocket(fixture.server->port(), {"brimwell-sync/1"}, QSsl::TlsV1_2);
    EXPECT_FALSE(testing::wasEncrypted(*oldTls));
    EXPECT_TRUE(testing::closedWithoutAByte(*oldTls));

    // Four handshakes in progress: the fifth is refused.
    std::vector<std::unique_ptr<QSslSocket>> waiting;
    for (int index = 0; index < SessionServer::kMaxHandshakes; ++index) {
        waiting.push_back(testing::phoneSocket(fixture.server->port()));
        ASSERT_TRUE(
            testing::spinUntil([&] { return fixture.server->openConnections() == index + 1; }));
    }
    auto fifth = testing::phoneSocket(fixture.server->port());
    EXPECT_TRUE(testing::closedWithoutAByte(*fifth));
    EXPECT_EQ(fixture.admission->handshakes(), SessionServer::kMaxHandshakes);

    // The process's eight: four more on a second server fill it, a ninth fails.
    auto second = fixture.makeServer();
    ASSERT_TRUE(second->start(testing::testSessionIdentity(fixture.certificate)).has_value());
    for (int index = 0; index < SessionServer::kMaxHandshakes; ++index) {
        waiting.push_back(testing::phoneSocket(second->port()));
        ASSERT_TRUE(testing::spinUntil([&] { return second->openConnections() == index + 1; }));
    }
    waiting.clear();
    ASSERT_TRUE(testing::spinUntil([&] { return fixture.admission->handshakes() == 0; }));
    awaitTask(second->close());
}

TEST(SessionServer, AdmitsEightyConnectionsPerMinute) {
    ServerFixture fixture;
    // Eight already admitted in the first test of this kind would not count
    // here: the fixture owns its limits.
    for (int index = 0; index < SessionAdmission::kMaxAdmissionsPerWindow; ++index) {
        ScriptedPhone phone = fixture.phone();
        ASSERT_TRUE(phone.write({{"wire", "other"}, {"client_nonce", phone.nonce}})) << index;
        ASSERT_TRUE(isRejection(phone.read())) << index;
    }
    auto refused = testing::phoneSocket(fixture.server->port());
    EXPECT_TRUE(testing::closedWithoutAByte(*refused));
    fixture.clock->advance(SessionAdmission::kWindowMs);
    ScriptedPhone admitted = fixture.phone();
    EXPECT_TRUE(admitted.probe().has_value());
}

TEST(SessionServer, MeshIntroductionsBringTheMembershipsLevel) {
    QStringList offered = kPhoneCapabilities;
    offered.append("peer_mesh_v1");
    const auto introduce = [&](ServerFixture& fixture, int peerEpochs) {
        ScriptedPhone phone = fixture.phone();
        EXPECT_TRUE(phone.probe().has_value());
        const CanonicalMap hello = phone.hello(offered);
        CanonicalList chain;
        for (const QByteArray& element : fixture.peers.group.chain(peerEpochs)) {
            const corvel::sync::CanonicalValue decoded =
                corvel::sync::decodeCanonical(element).value();
            chain.append(decoded);
        }
        CanonicalMap introduction = hello;
        introduction.insert("kind", "mesh_introduction");
        introduction.insert("body", CanonicalMap{{"chain", chain}, {"hello", hello}});
        EXPECT_TRUE(phone.write(introduction));
        return phone.read();
    };

    // The phone is behind: a session that carries no data.
    ServerFixture ahead(2, 1, offered);
    EXPECT_FALSE(isRejection(introduce(ahead, 1)));
    ASSERT_TRUE(testing::spinUntil([&] { return ahead.sessions->size() == 1; }));
    EXPECT_FALSE(ahead.sessions->first()->membershipMatches());
    EXPECT_EQ(ahead.peers.desktopSnapshot().membership->digest(), ahead.peers.group.digest(2));

    // The phone is ahead: the desktop takes its chain before the session.
    ServerFixture behind(1, 2, offered);
    EXPECT_FALSE(isRejection(introduce(behind, 2)));
    ASSERT_TRUE(testing::spinUntil([&] { return behind.sessions->size() == 1; }));
    EXPECT_TRUE(behind.sessions->first()->membershipMatches());
    EXPECT_EQ(behind.peers.desktopSnapshot().membership->digest(), behind.peers.group.digest(2));
}

TEST(SessionServer, StartsOnceAndOnlyWhenEnrolled) {
    ServerFixture fixture;
    EXPECT_EQ(fixture.server->start(testing::testSessionIdentity(fixture.certificate)).error().code,
              "invalid_state");
    auto closed = fixture.makeServer();
    awaitTask(closed->close());
    EXPECT_EQ(closed->start(testing::testSessionIdentity(fixture.certificate)).error().code,
              "invalid_state");

    testing::SessionPeers unenrolled;
    unenrolled.group.store->bytes = trust::testing::canonical(
        trust::testing::vaultDocument(unenrolled.group.desktop, unenrolled.group.desktopOrigin));
    auto early = SessionServer::create(unenrolled.desktopRepository(), kPhoneCapabilities, {}, {},
                                       kPhoneCapabilities, {0, fixture.clock, fixture.admission});
    EXPECT_EQ(early->start(testing::testSessionIdentity(fixture.certificate)).error().code,
              "enrollment_required");
}

TEST(SessionServer, CloseDuringAHandshakeWaitsForItsHandling) {
    ServerFixture fixture;
    ScriptedPhone phone = fixture.phone();
    ASSERT_TRUE(phone.probe().has_value());
    auto closing = fixture.server->close();
    EXPECT_TRUE(testing::spinUntil([&] { return closing.isReady(); }));
    EXPECT_EQ(fixture.server->openConnections(), 0);
    EXPECT_FALSE(phone.write(phone.hello()) && phone.read().has_value());
}

}  // namespace
}  // namespace brimwell::desktop::sessions
