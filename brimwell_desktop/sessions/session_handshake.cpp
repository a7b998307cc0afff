#include "brimwell_desktop/sessions/session_handshake.h"

#include "brimwell_desktop/sessions/session_codec.h"
#include "brimwell_desktop/trust/canonical_map_reads.h"
#include "brimwell_desktop/trust/device_crypto.h"
#include "brimwell_desktop/trust/membership_verifier.h"
#include "brimwell_desktop/trust/trust_repository.h"
#include "corvel_base/crypto/sha256.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <algorithm>
#include <utility>

namespace brimwell::desktop::sessions {

using corvel::sync::CanonicalList;
using corvel::sync::CanonicalMap;
using corvel::sync::CanonicalValue;
using corvel::sync::WireMessage;

namespace {

CanonicalList sortedNames(QStringList names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    CanonicalList list;
    for (const QString& name : names) {
        list.append(name);
    }
    return list;
}

}  // namespace

QString sessionNonce() {
    return trust::encodeKey(QByteArray::fromHex(trust::randomTrustId().toLatin1()));
}

QString certificatePin(QByteArrayView der) {
    return corvel::base::Sha256::hexDigest(der);
}

CanonicalMap endpointProofValue(const QString& environment, const QString& clientNonce,
                                const QString& certificatePin, const QString& serverDevice,
                                const QString& session) {
    return CanonicalMap{{"wire", kSessionWire},        {"channel", kSessionChannel},
                        {"environment", environment},  {"server", serverDevice},
                        {"client_nonce", clientNonce}, {"session", session},
                        {"tls_pin", certificatePin}};
}

corvel::sync::ProtocolResult<QString> sessionBinding(const CanonicalMap& proof) {
    return corvel::sync::contentDigest(u"tls_binding",
                                       CanonicalMap{{"channel", proof.value("channel")},
                                                    {"environment", proof.value("environment")},
                                                    {"session", proof.value("session")},
                                                    {"client_nonce", proof.value("client_nonce")},
                                                    {"server_tls_pin", proof.value("tls_pin")}});
}

CanonicalMap unsignedHello(const CanonicalMap& hello) {
    CanonicalMap copy = hello;
    const CanonicalValue* body = hello.find(QStringLiteral("body"));
    if (body && body->toObject()) {
        CanonicalMap unsignedBody = *body->toObject();
        unsignedBody.remove(QStringLiteral("signature"));
        copy.insert(QStringLiteral("body"), unsignedBody);
    }
    return copy;
}

QCoro::Task<SessionResult<WireMessage>> makeHello(
    std::shared_ptr<trust::TrustRepository> repository, trust::TrustSnapshot snapshot,
    CanonicalMap proof, QStringList offered, QString nonce, QString request, QStringList required) {
    if (!snapshot.membership) {
        co_return sessionFailure("enrollment_required");
    }
    auto binding = sessionBinding(proof);
    BRIMWELL_SESSION_CO_TRY(binding);
    CanonicalMap body{{"wire_min", "1"},
                      {"wire_max", "1"},
                      {"schema", "61"},
                      {"content_contract", "1"},
                      {"capabilities", sortedNames(offered)},
                      {"required", sortedNames(required)},
                      {"membership_hash", snapshot.membership->digest()},
                      {"nonce", nonce},
                      {"tls_binding", *binding}};
    CanonicalMap hello{{"wire", kSessionWire},
                       {"channel", kSessionChannel},
                       {"environment", snapshot.membership->environment()},
                       {"sender", snapshot.identity.device},
                       {"session", proof.value("session")},
                       {"request", request},
                       {"kind", "hello"},
                       {"body", body}};
    auto signature = repository->signIdentityProof(QStringLiteral("hello"), hello);
    BRIMWELL_SESSION_CO_TRY(signature);
    body.insert(QStringLiteral("signature"), *signature);
    hello.insert(QStringLiteral("body"), body);
    auto message = co_await prepareSessionMessage(std::move(hello));
    BRIMWELL_SESSION_CO_TRY(message);
    co_return std::move(*message);
}

QCoro::Task<SessionResult<WireMessage>> verifyHello(
    std::shared_ptr<trust::TrustRepository> repository, trust::TrustSnapshot snapshot,
    QString peerDevice, QString peerPublicKey, CanonicalMap hello, CanonicalMap proof,
    std::optional<QString> expectedNonce, std::optional<QString> expectedRequest) {
    auto decoded = co_await prepareSessionMessage(hello);
    BRIMWELL_SESSION_CO_TRY(decoded);
    const WireMessage& message = *decoded;
    const CanonicalMap& body = message.body();
    auto binding = sessionBinding(proof);
    const bool bound =
        message.kindName() == u"hello" && message.channel() == QLatin1StringView(kSessionChannel) &&
        snapshot.membership && message.environment() == snapshot.membership->environment() &&
        message.sender() == peerDevice &&
        message.session() == trust::canonicalText(proof, "session") && binding &&
        trust::canonicalText(body, "tls_binding") == *binding &&
        (!expectedNonce || trust::canonicalText(body, "nonce") == *expectedNonce) &&
        (!expectedRequest || message.request() == *expectedRequest);
    if (!bound) {
        co_return sessionFailure("hello_not_authenticated");
    }
    auto verified = repository->verifyPeer(peerDevice, peerPublicKey, QStringLiteral("hello"),
                                           unsignedHello(message.envelope()),
                                           trust::canonicalText(body, "signature"));
    BRIMWELL_SESSION_CO_TRY(verified);
    if (!*verified) {
        co_return sessionFailure("hello_not_authenticated");
    }
    co_return std::move(*decoded);
}

QCoro::Task<SessionResult<void>> verifyEndpointProof(
    std::shared_ptr<trust::TrustRepository> repository, trust::TrustSnapshot snapshot,
    QString peerDevice, QString peerPublicKey, CanonicalMap signedProof, QString clientNonce,
    QString certificatePin) {
    BRIMWELL_SESSION_CO_TRY(
        corvel::sync::validateWireType(u"signed_session_endpoint", signedProof));
    const CanonicalValue proofValue = signedProof.value(QStringLiteral("proof"));
    const CanonicalMap& proof = *proofValue.toObject();
    if (!snapshot.membership) {
        co_return sessionFailure("endpoint_not_authenticated");
    }
    const CanonicalMap expected =
        endpointProofValue(snapshot.membership->environment(), clientNonce, certificatePin,
                           peerDevice, trust::canonicalText(proof, "session"));
    const auto receivedDigest = corvel::sync::contentDigest(u"session_endpoint", proof);
    const auto expectedDigest = corvel::sync::contentDigest(u"session_endpoint", expected);
    if (!receivedDigest || !expectedDigest || *receivedDigest != *expectedDigest) {
        co_return sessionFailure("endpoint_not_authenticated");
    }
    auto verified =
        repository->verifyPeer(peerDevice, peerPublicKey, QStringLiteral("session_endpoint"), proof,
                               trust::canonicalText(signedProof, "signature"));
    BRIMWELL_SESSION_CO_TRY(verified);
    if (!*verified) {
        co_return sessionFailure("endpoint_not_authenticated");
    }
    co_return {};
}

}  // namespace brimwell::desktop::sessions
