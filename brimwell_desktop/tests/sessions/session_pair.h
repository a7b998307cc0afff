#pragma once

// One authenticated session over real TLS on loopback, seen from both ends:
// the desktop connects to the scripted peer's session server.
#include "brimwell_desktop/sessions/authenticated_session.h"
#include "brimwell_desktop/sessions/session_admission.h"
#include "brimwell_desktop/sessions/session_connector.h"
#include "brimwell_desktop/sessions/session_server.h"
#include "brimwell_desktop/tests/sessions/manual_session_clock.h"
#include "brimwell_desktop/tests/sessions/scripted_phone.h"
#include "brimwell_desktop/tests/sessions/test_session_identity.h"

#include <stdexcept>

namespace brimwell::desktop::sessions::testing {

inline QCoro::Task<void> holdPairedSession(
    std::shared_ptr<QList<std::shared_ptr<AuthenticatedSession>>> held,
    std::shared_ptr<AuthenticatedSession> session) {
    held->append(session);
    co_await session->done();
}

struct SessionPair {
    SessionPeers peers;
    std::shared_ptr<ManualSessionClock> clock = std::make_shared<ManualSessionClock>();
    std::shared_ptr<QList<std::shared_ptr<AuthenticatedSession>>> accepted =
        std::make_shared<QList<std::shared_ptr<AuthenticatedSession>>>();
    std::shared_ptr<SessionServer> server;
    std::shared_ptr<SessionConnector> connector;

    // Both sides offer and require these capabilities.
    explicit SessionPair(QStringList capabilities) {
        auto held = accepted;
        server = SessionServer::create(peers.peerRepository, capabilities, {},
                                       [held](std::shared_ptr<AuthenticatedSession> session) {
                                           return holdPairedSession(held, std::move(session));
                                       },
                                       kPhoneCapabilities,
                                       {0, clock, std::make_shared<SessionAdmission>(clock)});
        server->start(testSessionIdentity(makeTestCertificate())).value();
        connector = SessionConnector::create(peers.desktopRepository(), capabilities,
                                             kPhoneCapabilities, {clock, {}});
    }
    ~SessionPair() {
        connector->close();
        awaitTask(server->close());
    }
    // A new session: the desktop's end and the peer's end.
    std::pair<std::shared_ptr<AuthenticatedSession>, std::shared_ptr<AuthenticatedSession>> open() {
        const qsizetype before = accepted->size();
        auto connected = awaitTask(connector->connect(
            peers.group.peer.device, {{QStringLiteral("127.0.0.1"), server->port()}}));
        if (!connected || !spinUntil([&] { return accepted->size() > before; })) {
            throw std::runtime_error("no session");
        }
        return {connected->session, accepted->last()};
    }
};

}  // namespace brimwell::desktop::sessions::testing
