#pragma once

// The owner's phone as the session tests script it: its own TLS connections on
// loopback and the client side of the handshake, one message at a time, so that
// a test can stop or bend any step.
#include "brimwell_desktop/sessions/session_frames.h"
#include "brimwell_desktop/sessions/session_handshake.h"
#include "brimwell_desktop/tests/sessions/await_task.h"
#include "brimwell_desktop/tests/sessions/session_peers.h"
#include "brimwell_desktop/tests/sessions/tls_loopback.h"
#include "brimwell_desktop/trust/canonical_map_reads.h"
#include "brimwell_desktop/trust/trust_repository.h"

#include <QSslSocket>

#include <memory>

namespace brimwell::desktop::sessions::testing {

inline const QStringList kPhoneCapabilities{"blob_sha256_v1",  "canonical_v1",
                                            "causal_units_v1", "full_manifest_v1",
                                            "membership_v1",   "schema61_content1"};

// A TLS connection of the phone; nullptr when TLS never came up (the socket's
// state then tells why).
inline std::unique_ptr<QSslSocket> phoneSocket(quint16 port,
                                               QList<QByteArray> alpn = {"brimwell-sync/1"},
                                               QSsl::SslProtocol protocol = QSsl::TlsV1_3OrLater) {
    auto socket = std::make_unique<QSslSocket>();
    socket->setSslConfiguration(clientTlsConfiguration(alpn, protocol));
    socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    bool failed = false;
    QSslSocket* raw = socket.get();
    QObject::connect(raw, &QAbstractSocket::errorOccurred, [&failed] { failed = true; });
    QObject::connect(raw, &QSslSocket::encrypted,
                     [raw] { raw->setProperty("wasEncrypted", true); });
    spinUntil([&] { return socket->isEncrypted() || failed; });
    socket->disconnect();
    return socket;
}

// Whether TLS came up at all, even if the server dropped the connection since.
inline bool wasEncrypted(const QSslSocket& socket) {
    return socket.property("wasEncrypted").toBool();
}

// Whether the server dropped the connection without sending a byte.
inline bool closedWithoutAByte(QSslSocket& socket) {
    spinUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
    return socket.state() == QAbstractSocket::UnconnectedState && socket.bytesAvailable() == 0;
}

struct ScriptedPhone {
    SessionPeers& peers;
    std::shared_ptr<SessionClock> clock;
    std::shared_ptr<SessionFrames> frames;
    QString nonce = sessionNonce();
    corvel::sync::CanonicalMap proof;
    QString request = trust::randomTrustId();

    ScriptedPhone(SessionPeers& peers, std::shared_ptr<SessionClock> clock, quint16 port)
        : peers(peers), clock(std::move(clock)) {
        auto socket = phoneSocket(port);
        if (socket && socket->isEncrypted()) {
            frames = SessionFrames::create(std::move(socket), this->clock);
        }
    }

    bool write(corvel::sync::CanonicalMap message) {
        return frames && awaitTask(frames->write(std::move(message))).has_value();
    }
    SessionResult<corvel::sync::CanonicalMap> read() { return awaitTask(frames->read()); }

    // Probe, then the endpoint proof checked against the server's certificate.
    SessionResult<void> probe() {
        if (!write({{"wire", "brimwell-sync/1"}, {"client_nonce", nonce}})) {
            return sessionFailure("unreachable");
        }
        auto signedProof = read();
        if (!signedProof) {
            return std::unexpected(signedProof.error());
        }
        proof = trust::canonicalObject(*signedProof, "proof");
        return awaitTask(verifyEndpointProof(peers.peerRepository, peers.peerSnapshot(),
                                             peers.group.desktop.device,
                                             peers.group.desktop.publicKey, *signedProof, nonce,
                                             certificatePin(frames->peerCertificate())));
    }
    corvel::sync::CanonicalMap hello(QStringList offered = kPhoneCapabilities) {
        auto made = awaitTask(makeHello(peers.peerRepository, peers.peerSnapshot(), proof, offered,
                                        nonce, request, kPhoneCapabilities));
        return made ? made->envelope() : corvel::sync::CanonicalMap{};
    }
    corvel::sync::CanonicalMap healthRequest(const trust::testing::TestKey& signer) {
        const corvel::sync::CanonicalMap body{{"device", signer.device},
                                              {"tls_binding", sessionBinding(proof).value()}};
        return corvel::sync::CanonicalMap{
            {"kind", "connection_health"},
            {"body", body},
            {"signature", SyncTrustGroup::signature(signer, "connection_health", body)}};
    }
};

inline bool isRejection(const SessionResult<corvel::sync::CanonicalMap>& answer) {
    return answer &&
           *answer == corvel::sync::CanonicalMap{{"rejected", "authentication_or_compatibility"}};
}

}  // namespace brimwell::desktop::sessions::testing
