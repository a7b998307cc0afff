#pragma once

#include "brimwell_desktop/sessions/session_failure.h"
#include "brimwell_desktop/trust/trust_snapshot.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/wire/wire_message.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace brimwell::desktop::trust {
class TrustRepository;
}

// The messages that turn a fresh TLS connection into an authenticated session.
// TLS authenticates no one: the server signs an endpoint proof that pins its
// certificate and echoes the client's nonce, and each side's signed hello
// carries the session binding, a digest of that proof, so a signed hello
// belongs to this one connection.
namespace brimwell::desktop::sessions {

inline constexpr char kSessionWire[] = "brimwell-sync/1";
inline constexpr char kSessionChannel[] = "production";
// Largest frames that the two sides read before the peer is authenticated.
inline constexpr qsizetype kProbeLimit = 512;
inline constexpr qsizetype kProofLimit = 4'096;
inline constexpr qsizetype kHelloLimit = 16'384;
inline constexpr qsizetype kMeshIntroductionLimit = 262'144;

// A fresh nonce: 32 secure random bytes as 43 characters of unpadded base64url.
QString sessionNonce();
// Lower-case hex SHA-256 of a certificate's DER bytes.
QString certificatePin(QByteArrayView der);
corvel::sync::CanonicalMap endpointProofValue(const QString& environment,
                                              const QString& clientNonce,
                                              const QString& certificatePin,
                                              const QString& serverDevice, const QString& session);
// The "tls_binding" digest of a proof: its channel, environment, session,
// client nonce and certificate pin.
corvel::sync::ProtocolResult<QString> sessionBinding(const corvel::sync::CanonicalMap& proof);

// The signed hello of the snapshot's device, checked by the wire decoder; the
// capability lists go out sorted.
QCoro::Task<SessionResult<corvel::sync::WireMessage>> makeHello(
    std::shared_ptr<trust::TrustRepository> repository, trust::TrustSnapshot snapshot,
    corvel::sync::CanonicalMap proof, QStringList offered, QString nonce, QString request,
    QStringList required);
// The hello without the body's "signature".
corvel::sync::CanonicalMap unsignedHello(const corvel::sync::CanonicalMap& hello);
// The peer's hello, decoded, once it belongs to this proof and is signed by the
// peer's key; "hello_not_authenticated" otherwise (the decoder's own codes for a
// malformed one, "peer_not_trusted" when the peer is no active member).
QCoro::Task<SessionResult<corvel::sync::WireMessage>> verifyHello(
    std::shared_ptr<trust::TrustRepository> repository, trust::TrustSnapshot snapshot,
    QString peerDevice, QString peerPublicKey, corvel::sync::CanonicalMap hello,
    corvel::sync::CanonicalMap proof, std::optional<QString> expectedNonce = std::nullopt,
    std::optional<QString> expectedRequest = std::nullopt);
// Completes when the signed proof {"proof", "signature"} is the peer's proof for
// this client nonce and certificate; "endpoint_not_authenticated" otherwise (the
// wire shape's codes for a malformed one).
QCoro::Task<SessionResult<void>> verifyEndpointProof(
    std::shared_ptr<trust::TrustRepository> repository, trust::TrustSnapshot snapshot,
    QString peerDevice, QString peerPublicKey, corvel::sync::CanonicalMap signedProof,
    QString clientNonce, QString certificatePin);

}  // namespace brimwell::desktop::sessions
