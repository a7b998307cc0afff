#include "brimwell_desktop/sessions/authenticated_session.h"
#include "brimwell_desktop/sessions/session_frames.h"
#include "brimwell_desktop/sessions/session_handshake.h"
#include "brimwell_desktop/tests/sessions/await_task.h"
#include "brimwell_desktop/tests/sessions/manual_session_clock.h"
#include "brimwell_desktop/tests/sessions/session_peers.h"
#include "brimwell_desktop/tests/sessions/tls_loopback.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <gtest/gtest.h>

namespace brimwell::desktop::sessions {
namespace {

using corvel::sync::CanonicalMap;
using testing::awaitTask;
using trust::testing::hexOf;

const QStringList kBaseCapabilities{"blob_sha256_v1",   "canonical_v1",  "causal_units_v1",
                                    "full_manifest_v1", "membership_v1", "schema61_content1"};
const QString kHelloRequest = hexOf('8');
const QString kSessionId = hexOf('5');

// Both ends of one authenticated connection: the desktop's session over the
// server side, the scripted peer's over the client side.
struct SessionPair {
    testing::SessionPeers peers;
    testing::TestTlsListener listener;
    std::shared_ptr<testing::ManualSessionClock> clock =
        std::make_shared<testing::ManualSessionClock>();
    std::shared_ptr<AuthenticatedSession> desktop;
    std::shared_ptr<AuthenticatedSession> peer;
    std::shared_ptr<SessionFrames> peerFrames;

    SessionPair(int desktopEpochs, int peerEpochs, QStringList capabilities = kBaseCapabilities)
        : peers(desktopEpochs, peerEpochs) {
        auto [client, server] = listener.connectPair();
        peerFrames = SessionFrames::create(std::move(client), clock);
        desktop = AuthenticatedSession::create(
            {capabilities, SessionFrames::create(std::move(server), clock), kHelloRequest,
             kSessionId, peers.desktopSnapshot(), peers.group.peer.device,
             peers.group.peer.publicKey, peers.group.digest(peerEpochs), peers.desktopRepository(),
             clock});
        peer = AuthenticatedSession::create(
            {capabilities, peerFrames, kHelloRequest, kSessionId, peers.peerSnapshot(),
             peers.group.desktop.device, peers.group.desktop.publicKey,
             peers.group.digest(desktopEpochs), peers.peerRepository, clock});
    }

    // A message of the peer written straight to the connection, past the
    // peer's own session checks.
    void writeRaw(const QString& kind, const CanonicalMap& body, const QString& request,
                  const QString& session = kSessionId) {
        const CanonicalMap envelope{{"wire", "brimwell-sync/1"},
                                    {"channel", "production"},
                                    {"environment", peers.group.environment},
                                    {"sender", peers.group.peer.device},
                                    {"session", session},
                                    {"request", request},
                                    {"kind", kind},
                                    {"body", body}};
        ASSERT_TRUE(awaitTask(peerFrames->write(envelope)).has_value());
    }
    // The membership element of the given epoch, as a message body.
    CanonicalMap membershipBody(int epoch) const {
        const QByteArray element = peers.group.chain(epoch).back();
        const corvel::sync::CanonicalValue decoded = corvel::sync::decodeCanonical(element).value();
        return CanonicalMap{{"membership", *decoded.toObject()}};
    }
};

CanonicalMap replicaOk() {
    return CanonicalMap{{"snapshot", hexOf('3')}};
}
CanonicalMap meshRequest() {
    return CanonicalMap{{"command", "peer_routes"}, {"payload", CanonicalMap{}}};
}

TEST(AuthenticatedSession, CarriesMessagesBothWaysAndNeverRepeatsARequestId) {
    SessionPair pair(1, 1);
    EXPECT_TRUE(pair.desktop->membershipMatches());
    ASSERT_TRUE(awaitTask(pair.peer->send("replica_ok", replicaOk(), hexOf('a'))).has_value());
    const auto received = awaitTask(pair.desktop->receive());
    ASSERT_TRUE(received.has_value()) << received.error().code.toStdString();
    EXPECT_EQ(received->kindName(), "replica_ok");
    EXPECT_EQ(received->sender(), pair.peers.group.peer.device);

    // A reply may reuse the id it answers: that id was received, not sent.
    ASSERT_TRUE(awaitTask(pair.desktop->send("replica_ok", replicaOk(), hexOf('a'))).has_value());
    ASSERT_TRUE(awaitTask(pair.peer->receive()).has_value());

    // Sending an id twice closes the sender's session.
    EXPECT_EQ(awaitTask(pair.peer->send("replica_ok", replicaOk(), hexOf('a'))).error().code,
              "replay");
    EXPECT_EQ(pair.peer->failureCode(), "replay");

    // Receiving an id twice closes the receiver's.
    SessionPair again(1, 1);
    again.writeRaw("replica_ok", replicaOk(), hexOf('b'));
    again.writeRaw("replica_ok", replicaOk(), hexOf('b'));
    EXPECT_TRUE(awaitTask(again.desktop->receive()).has_value());
    EXPECT_EQ(awaitTask(again.desktop->receive()).error().code, "replay");
    EXPECT_EQ(again.desktop->failureCode(), "replay");
    EXPECT_TRUE(again.desktop->isClosed());
}

TEST(AuthenticatedSession, WhileMembershipsDifferOnlyControlMessagesPass) {
    const struct {
        const char* name;
        bool mesh;
        const char* kind;
        CanonicalMap body;
        const char* code;  // nullptr: sent
        bool closes;
    } cases[] = {
        {"data", true, "replica_ok", replicaOk(), "membership_outdated", true},
        {"error", false, "error",
         CanonicalMap{{"code", "busy"}, {"retryable", true}, {"related_request", hexOf('7')}},
         nullptr, false},
        {"mesh with peer_mesh_v1", true, "mesh_request", meshRequest(), nullptr, false},
        {"mesh without peer_mesh_v1", false, "mesh_request", meshRequest(), "membership_outdated",
         true},
        {"handshake kind", true, "hello", CanonicalMap{}, "invalid_session_kind", false},
        {"enrollment kind", true, "enroll_ack", CanonicalMap{}, "invalid_session_kind", false},
        {"unknown kind", true, "gossip", CanonicalMap{}, "invalid_session_kind", false},
    };
    for (const auto& c : cases) {
        QStringList capabilities = kBaseCapabilities;
        if (c.mesh) {
            capabilities.append("peer_mesh_v1");
        }
        SessionPair pair(1, 2, capabilities);
        EXPECT_FALSE(pair.desktop->membershipMatches()) << c.name;
        const auto sent = awaitTask(pair.desktop->send(c.kind, c.body, hexOf('a')));
        if (!c.code) {
            EXPECT_TRUE(sent.has_value()) << c.name << ": " << sent.error().code.toStdString();
            const auto received = awaitTask(pair.peer->receive());
            EXPECT_TRUE(received.has_value()) << c.name;
        } else {
            ASSERT_FALSE(sent.has_value()) << c.name;
            EXPECT_EQ(sent.error().code, c.code) << c.name;
        }
        EXPECT_EQ(pair.desktop->isClosed(), c.closes) << c.name;
    }

    // A direct authorisation for data refuses without closing.
    SessionPair pair(1, 2);
    EXPECT_EQ(awaitTask(pair.desktop->authorize()).error().code, "membership_outdated");
    EXPECT_FALSE(pair.desktop->isClosed());
    EXPECT_TRUE(awaitTask(pair.desktop->authorize(true)).has_value());
}

TEST(AuthenticatedSession, ReceivedMessagesMustBelongToTheSession) {
    SessionPair pair(1, 1);
    pair.writeRaw("replica_ok", replicaOk(), hexOf('a'), hexOf('6'));
    EXPECT_EQ(awaitTask(pair.desktop->receive()).error().code, "wrong_session_scope");
    EXPECT_EQ(pair.desktop->failureCode(), "wrong_session_scope");

    SessionPair handshake(1, 1);
    handshake.writeRaw(
        "enroll_ack",
        CanonicalMap{{"transcript", hexOf('1')}, {"membership_hash", hexOf('2')}, {"paired", true}},
        hexOf('a'));
    EXPECT_EQ(awaitTask(handshake.desktop->receive()).error().code, "invalid_session_kind");
    EXPECT_TRUE(handshake.desktop->isClosed());
}

TEST(AuthenticatedSession, AFullSetOfRequestIdsEndsTheSessionLikeAnExpiry) {
    SessionPair pair(1, 1);
    for (int index = 1; index < AuthenticatedSession::kRequestCapacity; ++index) {
        const QString request = QString::number(index).rightJustified(64, '0');
        ASSERT_TRUE(awaitTask(pair.desktop->send("replica_ok", replicaOk(), request)).has_value())
            << index;
    }
    const auto next = awaitTask(pair.desktop->send("replica_ok", replicaOk(), hexOf('f')));
    EXPECT_EQ(next.error().code, "transport_closed");
    EXPECT_EQ(pair.desktop->failureCode(), "session_closed");
}

TEST(AuthenticatedSession, EndsOnTrustChangeExpiryAndLostConnection) {
    SessionPair changed(1, 1);
    // Any write to the trust store, even one unrelated to the peer.
    ASSERT_TRUE(changed.peers.desktopRepository()
                    ->nameConnection(changed.peers.group.peer.device, "Phone")
                    .has_value());
    EXPECT_EQ(changed.desktop->failureCode(), "trust_changed");
    EXPECT_EQ(awaitTask(changed.desktop->send("replica_ok", replicaOk(), hexOf('a'))).error().code,
              "session_closed");

    SessionPair expired(1, 1);
    auto waiting = expired.desktop->receive();
    expired.clock->advance(AuthenticatedSession::kLifetimeMs);
    EXPECT_EQ(awaitTask(waiting).error().code, "session_closed");
    EXPECT_EQ(expired.desktop->failureCode(), "session_closed");

    SessionPair lost(1, 1);
    lost.peer->close();
    ASSERT_TRUE(testing::spinUntil([&] { return lost.desktop->isClosed(); }));
    EXPECT_EQ(lost.desktop->failureCode(), "unreachable");
}

TEST(AuthenticatedSession, AppliesAMembershipUpdateReceivedOnTheSessionOnce) {
    SessionPair pair(1, 2);
    ASSERT_TRUE(awaitTask(pair.peer->send("membership_update", pair.membershipBody(2), hexOf('a')))
                    .has_value());
    const auto update = awaitTask(pair.desktop->receive());
    ASSERT_TRUE(update.has_value()) << update.error().code.toStdString();
    ASSERT_TRUE(awaitTask(pair.desktop->receiveMembership(*update)).has_value());
    EXPECT_EQ(pair.peers.desktopSnapshot().membership->digest(), pair.peers.group.digest(2));
    // Storing it changed the trust state, which ends this session too.
    EXPECT_EQ(pair.desktop->failureCode(), "trust_changed");
    EXPECT_EQ(awaitTask(pair.desktop->receiveMembership(*update)).error().code,
              "invalid_membership_message");

    // An update that is already current writes nothing; a second application
    // of the same message is refused and closes the session.
    SessionPair current(2, 2);
    ASSERT_TRUE(
        awaitTask(current.peer->send("membership_update", current.membershipBody(2), hexOf('a')))
            .has_value());
    const auto same = awaitTask(current.desktop->receive());
    ASSERT_TRUE(same.has_value());
    const int writes = current.peers.group.store->writes;
    ASSERT_TRUE(awaitTask(current.desktop->receiveMembership(*same)).has_value());
    EXPECT_EQ(current.peers.group.store->writes, writes);
    EXPECT_FALSE(current.desktop->isClosed());
    EXPECT_EQ(awaitTask(current.desktop->receiveMembership(*same)).error().code,
              "invalid_membership_message");
    EXPECT_EQ(current.desktop->failureCode(), "invalid_membership_message");
}

}  // namespace
}  // namespace brimwell::desktop::sessions
