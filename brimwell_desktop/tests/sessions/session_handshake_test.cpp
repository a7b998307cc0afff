#include "brimwell_desktop/sessions/session_handshake.h"
#include "brimwell_desktop/sessions/session_replay_guard.h"
#include "brimwell_desktop/tests/sessions/await_task.h"
#include "brimwell_desktop/tests/sessions/manual_session_clock.h"
#include "brimwell_desktop/tests/sessions/session_peers.h"
#include "brimwell_desktop/trust/canonical_map_reads.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <gtest/gtest.h>

namespace brimwell::desktop::sessions {
namespace {

using corvel::sync::CanonicalList;
using corvel::sync::CanonicalMap;
using testing::SessionPeers;
using trust::testing::hexOf;

const QString kPin = hexOf('c');
const QString kSession = hexOf('5');

// The desktop's signed endpoint proof for the client nonce.
CanonicalMap signedProof(SessionPeers& peers, const CanonicalMap& proof) {
    return CanonicalMap{
        {"proof", proof},
        {"signature",
         peers.desktopRepository()->signIdentityProof("session_endpoint", proof).value()}};
}

TEST(SessionHandshake, EndpointProofPinsNonceCertificateAndEnvironment) {
    SessionPeers peers;
    const QString nonce = sessionNonce();
    EXPECT_EQ(nonce.size(), 43);
    const QString desktop = peers.group.desktop.device;
    const auto proofFor = [&](const QString& environment, const QString& proofNonce,
                              const QString& pin) {
        return endpointProofValue(environment, proofNonce, pin, desktop, kSession);
    };
    CanonicalMap extraKey = proofFor(peers.group.environment, nonce, kPin);
    extraKey.insert("extra", "1");
    CanonicalMap forged = signedProof(peers, proofFor(peers.group.environment, nonce, kPin));
    forged.insert("signature", testing::SyncTrustGroup::signature(
                                   peers.group.peer, "session_endpoint",
                                   proofFor(peers.group.environment, nonce, kPin)));

    const struct {
        const char* name;
        CanonicalMap message;
        const char* code;  // nullptr: accepted
    } cases[] = {
        {"valid", signedProof(peers, proofFor(peers.group.environment, nonce, kPin)), nullptr},
        {"other nonce", signedProof(peers, proofFor(peers.group.environment, sessionNonce(), kPin)),
         "endpoint_not_authenticated"},
        {"other certificate",
         signedProof(peers, proofFor(peers.group.environment, nonce, hexOf('d'))),
         "endpoint_not_authenticated"},
        {"other environment", signedProof(peers, proofFor(hexOf('f'), nonce, kPin)),
         "endpoint_not_authenticated"},
        {"signed by another key", forged, "endpoint_not_authenticated"},
        {"extra key", signedProof(peers, extraKey), "unknown_or_missing_field"},
    };
    for (const auto& c : cases) {
        const auto result = testing::awaitTask(
            verifyEndpointProof(peers.peerRepository, peers.peerSnapshot(), desktop,
                                peers.group.desktop.publicKey, c.message, nonce, kPin));
        if (!c.code) {
            EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error().code.toStdString();
        } else {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error().code, c.code) << c.name;
        }
    }
}

TEST(SessionHandshake, HelloIsSignedSortedAndBoundToItsProof) {
    SessionPeers peers;
    const QString nonce = sessionNonce();
    const QString request = hexOf('8');
    const CanonicalMap proof = endpointProofValue(peers.group.environment, nonce, kPin,
                                                  peers.group.desktop.device, kSession);
    const QStringList offered{"schema61_content1", "membership_v1", "full_manifest_v1",
                              "causal_units_v1",   "canonical_v1",  "blob_sha256_v1",
                              "peer_mesh_v1"};
    const QStringList required = offered.mid(0, 6);
    const auto hello = testing::awaitTask(makeHello(peers.peerRepository, peers.peerSnapshot(),
                                                    proof, offered, nonce, request, required));
    ASSERT_TRUE(hello.has_value()) << hello.error().code.toStdString();
    EXPECT_EQ(
        hello->body().value("capabilities"),
        (CanonicalList{"blob_sha256_v1", "canonical_v1", "causal_units_v1", "full_manifest_v1",
                       "membership_v1", "peer_mesh_v1", "schema61_content1"}));
    EXPECT_EQ(hello->body().value("required"),
              (CanonicalList{"blob_sha256_v1", "canonical_v1", "causal_units_v1",
                             "full_manifest_v1", "membership_v1", "schema61_content1"}));
    EXPECT_EQ(hello->body().value("membership_hash"), peers.group.digest(1));
    EXPECT_EQ(hello->request(), request);

    // The same hello signed again over a changed envelope: a valid signature
    // that still does not belong to this connection.
    const auto resigned = [&](const char* key, const QString& value, bool inBody) {
        CanonicalMap changed = unsignedHello(hello->envelope());
        if (inBody) {
            CanonicalMap body = trust::canonicalObject(changed, "body");
            body.insert(key, value);
            changed.insert("body", body);
        } else {
            changed.insert(key, value);
        }
        CanonicalMap body = trust::canonicalObject(changed, "body");
        body.insert("signature", peers.peerRepository->signIdentityProof("hello", changed).value());
        changed.insert("body", body);
        return changed;
    };
    const CanonicalMap otherProof = endpointProofValue(peers.group.environment, nonce, kPin,
                                                       peers.group.desktop.device, hexOf('6'));
    CanonicalMap tampered = hello->envelope();
    CanonicalMap tamperedBody = hello->body();
    tamperedBody.insert("nonce", sessionNonce());
    tampered.insert("body", tamperedBody);

    const struct {
        const char* name;
        CanonicalMap hello;
        std::optional<QString> expectedNonce;
        std::optional<QString> expectedRequest;
        const char* code;
    } cases[] = {
        {"valid", hello->envelope(), nonce, request, nullptr},
        {"binding of another session",
         resigned("tls_binding", sessionBinding(otherProof).value(), true), nonce, request,
         "hello_not_authenticated"},
        {"development channel", resigned("channel", "development", false), nonce, request,
         "hello_not_authenticated"},
        {"other request id", hello->envelope(), nonce, hexOf('9'), "hello_not_authenticated"},
        {"other nonce expected", hello->envelope(), sessionNonce(), std::nullopt,
         "hello_not_authenticated"},
        {"changed after signing", tampered, std::nullopt, std::nullopt, "hello_not_authenticated"},
    };
    for (const auto& c : cases) {
        const auto result = testing::awaitTask(verifyHello(
            peers.desktopRepository(), peers.desktopSnapshot(), peers.group.peer.device,
            peers.group.peer.publicKey, c.hello, proof, c.expectedNonce, c.expectedRequest));
        if (!c.code) {
            EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error().code.toStdString();
        } else {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error().code, c.code) << c.name;
        }
    }
}

TEST(SessionHandshake, BindingChangesWithEachFieldOfTheProof) {
    const CanonicalMap base =
        endpointProofValue(hexOf('e'), sessionNonce(), kPin, hexOf('d'), kSession);
    const QString bound = sessionBinding(base).value();
    const struct {
        const char* key;
        QString value;
    } changes[] = {{"channel", "development"},
                   {"environment", hexOf('f')},
                   {"session", hexOf('6')},
                   {"client_nonce", sessionNonce()},
                   {"tls_pin", hexOf('a')}};
    for (const auto& change : changes) {
        CanonicalMap proof = base;
        proof.insert(change.key, change.value);
        EXPECT_NE(sessionBinding(proof).value(), bound) << change.key;
    }
    // The server's device is not part of the binding.
    CanonicalMap otherServer = base;
    otherServer.insert("server", hexOf('0'));
    EXPECT_EQ(sessionBinding(otherServer).value(), bound);
}

TEST(SessionReplayGuard, RefusesARepeatWithinTheWindowAndBoundsItsEntries) {
    auto clock = std::make_shared<testing::ManualSessionClock>();
    SessionReplayGuard guard(clock);
    const QString device = hexOf('d');
    EXPECT_TRUE(guard.accept(device, "n1").has_value());
    EXPECT_TRUE(guard.accept(hexOf('e'), "n1").has_value());
    clock->advance(659'999);
    EXPECT_EQ(guard.accept(device, "n1").error().code, "replay");
    clock->advance(1);
    EXPECT_TRUE(guard.accept(device, "n1").has_value());

    SessionReplayGuard full(clock);
    for (int index = 0; index < SessionReplayGuard::kCapacity; ++index) {
        ASSERT_TRUE(full.accept(device, QString::number(index)).has_value());
        if (index == 0) {
            clock->advance(10);
        }
    }
    EXPECT_EQ(full.accept(device, "next").error().code, "replay_capacity");
    clock->advance(660'000 - 10);
    // Only the oldest entry has aged out.
    EXPECT_TRUE(full.accept(device, "next").has_value());
    EXPECT_EQ(full.accept(device, "after").error().code, "replay_capacity");
}

}  // namespace
}  // namespace brimwell::desktop::sessions
