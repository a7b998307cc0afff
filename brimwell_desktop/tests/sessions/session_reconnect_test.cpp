#include "brimwell_desktop/sessions/session_reconnect.h"

#include "brimwell_desktop/sessions/authenticated_session.h"
#include "brimwell_desktop/sessions/session_connector.h"
#include "brimwell_desktop/sessions/session_event.h"
#include "brimwell_desktop/sessions/session_server.h"
#include "brimwell_desktop/tests/sessions/manual_session_clock.h"
#include "brimwell_desktop/tests/sessions/scripted_phone.h"
#include "brimwell_desktop/tests/sessions/test_session_identity.h"

#include <gtest/gtest.h>

#include <deque>

namespace brimwell::desktop::sessions {
namespace {

using pairing::PairingEndpoint;
using testing::awaitTask;
using testing::kPhoneCapabilities;

QCoro::Task<void> holdReconnectTestSession(
    std::shared_ptr<QList<std::shared_ptr<AuthenticatedSession>>> held,
    std::shared_ptr<AuthenticatedSession> session) {
    held->append(session);
    co_await session->done();
}

// The peer's session server on loopback, the desktop's connector, and a connect
// function that fails as the test scripts it and otherwise really connects.
struct ReconnectFixture {
    testing::SessionPeers peers;
    std::shared_ptr<testing::ManualSessionClock> clock =
        std::make_shared<testing::ManualSessionClock>();
    std::shared_ptr<QList<std::shared_ptr<AuthenticatedSession>>> peerSessions =
        std::make_shared<QList<std::shared_ptr<AuthenticatedSession>>>();
    std::shared_ptr<SessionServer> server;
    std::shared_ptr<SessionConnector> connector;
    // Outcomes of the next attempts: a failure, or nullopt to connect for real.
    std::shared_ptr<std::deque<std::optional<SessionFailure>>> script =
        std::make_shared<std::deque<std::optional<SessionFailure>>>();
    // While set, an attempt waits for the gate before it goes on.
    std::shared_ptr<std::optional<SessionEvent>> gate =
        std::make_shared<std::optional<SessionEvent>>();
    std::shared_ptr<int> attempts = std::make_shared<int>(0);
    std::shared_ptr<double> random = std::make_shared<double>(0.5);
    std::shared_ptr<SessionReconnect> reconnect;
    QString peer = peers.group.peer.device;

    ReconnectFixture() {
        auto held = peerSessions;
        server = SessionServer::create(
            peers.peerRepository, kPhoneCapabilities, {},
            [held](std::shared_ptr<AuthenticatedSession> session) {
                return holdReconnectTestSession(held, std::move(session));
            },
            kPhoneCapabilities, {0, clock, std::make_shared<SessionAdmission>(clock)});
        server->start(testing::testSessionIdentity(testing::makeTestCertificate())).value();
        connector = SessionConnector::create(peers.desktopRepository(), kPhoneCapabilities,
                                             kPhoneCapabilities, {clock, {}});
        reconnect = SessionReconnect::create(
            [script = script, gate = gate, attempts = attempts, connector = connector](
                QString device, QList<PairingEndpoint> routes) {
                return connectScripted(script, gate, attempts, connector, device, routes);
            },
            clock, [random = random] { return *random; });
    }
    ~ReconnectFixture() {
        reconnect->dispose();
        connector->close();
        awaitTask(server->close());
    }

    static QCoro::Task<SessionResult<ConnectedSession>> connectScripted(
        std::shared_ptr<std::deque<std::optional<SessionFailure>>> script,
        std::shared_ptr<std::optional<SessionEvent>> gate, std::shared_ptr<int> attempts,
        std::shared_ptr<SessionConnector> connector, QString device,
        QList<PairingEndpoint> routes) {
        ++*attempts;
        if (gate->has_value()) {
            co_await **gate;
        }
        std::optional<SessionFailure> failure;
        if (!script->empty()) {
            failure = script->front();
            script->pop_front();
        }
        if (failure) {
            co_return std::unexpected(*failure);
        }
        QList<SessionRoute> sessionRoutes;
        for (const PairingEndpoint& route : routes) {
            sessionRoutes.append({route.host(), route.port()});
        }
        co_return co_await connector->connect(device, sessionRoutes);
    }

    QList<PairingEndpoint> routes() const {
        return {PairingEndpoint::create(u"127.0.0.1", server->port()).value()};
    }
    PeerConnectionStatus status() const { return reconnect->peers().value(0); }
    void fail(int count, const char* code = "unreachable") {
        for (int i = 0; i < count; ++i) {
            script->push_back(SessionFailure{SessionFailure::Kind::trust, code});
        }
    }
    bool settle(PeerConnectionState state) {
        return testing::spinUntil([&] {
            return !reconnect->peers().isEmpty() && status().state == state && !status().attempting;
        });
    }
    // Moves the clock to the next attempt and runs the periodic tick.
    void tickWhenDue() {
        clock->advance(status().nextAttemptMs - clock->elapsedMs());
        reconnect->tick();
    }
};

TEST(SessionReconnect, BacksOffWithinTheJitteredRangesAfterConsecutiveFailures) {
    struct Case {
        double random;
        std::int64_t delays[8];
    };
    // Seconds 1, 2, 4, ... 64 times 0.8 to 1.2, kept between 1 and 60 seconds.
    const Case cases[] = {
        {0.0, {1'000, 1'600, 3'200, 6'400, 12'800, 25'600, 51'200, 51'200}},
        {1.0, {1'200, 2'400, 4'800, 9'600, 19'200, 38'400, 60'000, 60'000}},
        {0.5, {1'000, 2'000, 4'000, 8'000, 16'000, 32'000, 60'000, 60'000}},
    };
    for (const Case& c : cases) {
        ReconnectFixture f;
        *f.random = c.random;
        f.fail(8);
        ASSERT_TRUE(f.reconnect->setRoutes(f.peer, f.routes()).has_value());
        for (int failure = 0; failure < 8; ++failure) {
            ASSERT_TRUE(f.settle(PeerConnectionState::waiting));
            EXPECT_EQ(*f.attempts, failure + 1);
            EXPECT_EQ(f.status().nextAttemptMs - f.clock->elapsedMs(), c.delays[failure])
                << "random " << c.random << ", failure " << failure + 1;
            // Not a millisecond sooner.
            f.clock->advance(c.delays[failure] - 1);
            f.reconnect->tick();
            EXPECT_EQ(*f.attempts, failure + 1);
            f.tickWhenDue();
        }
        EXPECT_EQ(f.status().failures, 7);
    }
}

TEST(SessionReconnect, ConnectsResetsTheBackOffAndRetriesAClosedSession) {
    ReconnectFixture f;
    f.fail(3);
    ASSERT_TRUE(f.reconnect->setRoutes(f.peer, f.routes()).has_value());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(f.settle(PeerConnectionState::waiting));
        f.tickWhenDue();
    }
    ASSERT_TRUE(f.settle(PeerConnectionState::connected));
    EXPECT_EQ(f.status().failures, 0);
    ASSERT_TRUE(f.status().session);

    // The session ends at its expiry: waiting again, from the start of the back-off.
    *f.random = 1.0;
    f.clock->advance(AuthenticatedSession::kLifetimeMs);
    ASSERT_TRUE(f.settle(PeerConnectionState::waiting));
    EXPECT_FALSE(f.status().session);
    EXPECT_EQ(f.status().nextAttemptMs - f.clock->elapsedMs(), 1'200);

    f.tickWhenDue();
    ASSERT_TRUE(f.settle(PeerConnectionState::connected));
    // A session that ends with a failure no retry cures needs the user.
    f.status().session->reject(SessionFailure{SessionFailure::Kind::trust, "peer_not_trusted"});
    ASSERT_TRUE(f.settle(PeerConnectionState::needsAttention));

    f.reconnect->recover(true);
    ASSERT_TRUE(f.settle(PeerConnectionState::connected));
    const auto session = f.status().session;
    f.reconnect->dispose();
    EXPECT_TRUE(session->isClosed());
    EXPECT_TRUE(f.reconnect->peers().isEmpty());
}

TEST(SessionReconnect, FailuresThatNeedTheUserWaitForAManualRecover) {
    const SessionFailure failures[] = {
        {SessionFailure::Kind::trust, "peer_not_trusted"},
        {SessionFailure::Kind::socket, "connection refused"},
        {SessionFailure::Kind::protocol, "unknown_or_missing_field"},
    };
    for (const SessionFailure& failure : failures) {
        ReconnectFixture f;
        f.fail(2);
        f.script->push_back(failure);
        ASSERT_TRUE(f.reconnect->setRoutes(f.peer, f.routes()).has_value());
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(f.settle(PeerConnectionState::waiting));
            f.tickWhenDue();
        }
        ASSERT_TRUE(f.settle(PeerConnectionState::needsAttention)) << failure.code.toStdString();
        f.reconnect->recover();
        f.clock->advance(120'000);
        f.reconnect->tick();
        EXPECT_EQ(f.status().state, PeerConnectionState::needsAttention);
        EXPECT_EQ(*f.attempts, 3);

        // A manual recover retries at once and keeps the failures count.
        f.fail(1);
        *f.random = 0.0;
        f.reconnect->recover(true);
        ASSERT_TRUE(f.settle(PeerConnectionState::waiting));
        EXPECT_EQ(*f.attempts, 4);
        EXPECT_EQ(f.status().failures, 3);
        EXPECT_EQ(f.status().nextAttemptMs - f.clock->elapsedMs(), 3'200);
    }
}

TEST(SessionReconnect, OutcomesOfOvertakenAttemptsAreDropped) {
    for (const bool removing : {false, true}) {
        ReconnectFixture f;
        *f.gate = SessionEvent();
        ASSERT_TRUE(f.reconnect->setRoutes(f.peer, f.routes()).has_value());
        EXPECT_EQ(f.status().state, PeerConnectionState::connecting);
        if (removing) {
            f.reconnect->remove(f.peer);
        } else {
            f.reconnect->recover();
        }
        const SessionEvent held = **f.gate;
        f.gate->reset();
        held.complete();
        // The late session is closed on both sides.
        ASSERT_TRUE(testing::spinUntil(
            [&] { return !f.peerSessions->isEmpty() && f.peerSessions->first()->isClosed(); }));
        if (removing) {
            EXPECT_TRUE(f.reconnect->peers().isEmpty());
            EXPECT_EQ(*f.attempts, 1);
        } else {
            // A fresh attempt follows as soon as the old one ended.
            ASSERT_TRUE(f.settle(PeerConnectionState::connected));
            EXPECT_EQ(*f.attempts, 2);
            EXPECT_EQ(f.peerSessions->size(), 2);
        }
    }
}

TEST(SessionReconnect, RefusesRouteListsItCannotDial) {
    ReconnectFixture f;
    QList<PairingEndpoint> nine;
    for (int i = 0; i < 9; ++i) {
        nine.append(f.routes().first());
    }
    EXPECT_EQ(f.reconnect->setRoutes(f.peer, {}).error().code, "invalid_route");
    EXPECT_EQ(f.reconnect->setRoutes(f.peer, nine).error().code, "invalid_route");
    EXPECT_TRUE(f.reconnect->peers().isEmpty());
    EXPECT_EQ(*f.attempts, 0);
}

}  // namespace
}  // namespace brimwell::desktop::sessions
