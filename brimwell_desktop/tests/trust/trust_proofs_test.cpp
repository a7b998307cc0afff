#include "brimwell_desktop/tests/trust/trust_test_support.h"
#include "brimwell_desktop/trust/membership_verifier.h"
#include "brimwell_desktop/trust/trust_repository.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <gtest/gtest.h>

#include <functional>

namespace brimwell::desktop::trust {
namespace {

using namespace testing;

struct Proofs : ::testing::Test {
    TestKey owner = testKey('o');
    TestKey desktop = testKey('d');
    TestKey peer = testKey('p');
    TestKey other = testKey('q');
    QString environment = hexOf('e');
    QString origin = hexOf('a');
    QList<CanonicalMap> firstMembers{testMember(owner, hexOf('b'), "owner"),
                                     testMember(desktop, origin, "replica"),
                                     testMember(peer, hexOf('c'), "replica")};
    QList<CanonicalMap> secondMembers{testMember(owner, hexOf('b'), "owner"),
                                      testMember(desktop, origin, "replica"),
                                      testMember(peer, hexOf('c'), "replica", "revoked", "4"),
                                      testMember(other, hexOf('f'), "replica")};
    QList<QByteArray> chain = testChain(owner, environment, {firstMembers});
    QList<QByteArray> longer = testChain(owner, environment, {firstMembers, secondMembers});
    std::shared_ptr<MemoryTrustStore> store = std::make_shared<MemoryTrustStore>();
    TrustRepository repository{store};
    DeviceCrypto crypto;

    void SetUp() override {
        store->bytes = canonical(vaultDocument(desktop, origin, environment, &owner, chain));
    }
    QString digest() const { return membershipDigest(chain.last()); }
    CanonicalMap operation() const {
        return CanonicalMap{
            {"changes", CanonicalList{CanonicalMap{{"action", "set"},
                                                   {"blobs", CanonicalList{}},
                                                   {"entity", "properties"},
                                                   {"key", CanonicalMap{{"id", "p1"}}},
                                                   {"unit", "record"},
                                                   {"value", CanonicalMap{{"name", "p1"}}}}}},
            {"channel", "production"},
            {"clock", CanonicalMap{{"anchor", hexOf('9')},
                                   {"counter", "0"},
                                   {"millis", "1700000000000"},
                                   {"observed_ms", "1700000000000"},
                                   {"quality", "uncertain"}}},
            {"context", CanonicalList{}},
            {"environment", environment},
            {"membership", digest()},
            {"origin", origin},
            {"prev", nullptr},
            {"seq", "1"}};
    }
    CanonicalMap anchor() const {
        return CanonicalMap{{"base_ms", "1700000000000"}, {"channel", "production"},
                            {"environment", environment}, {"issuer", desktop.device},
                            {"membership", digest()},     {"nonce", encodeKey(QByteArray(32, 'n'))},
                            {"origin", origin},           {"previous", hexOf('7')},
                            {"quality", "uncertain"}};
    }
    CanonicalMap checkpoint() const {
        return CanonicalMap{{"body", CanonicalMap{{"applied", CanonicalList{}},
                                                  {"membership_hash", digest()},
                                                  {"staged", CanonicalList{}}}},
                            {"channel", "production"},
                            {"environment", environment},
                            {"kind", "checkpoint"},
                            {"sender", desktop.device}};
    }
    CanonicalMap proposal(const QString& issuer) const {
        return CanonicalMap{{"channel", "production"},
                            {"environment", environment},
                            {"issuer", desktop.device},
                            {"replacement", CanonicalMap{{"channel", "production"},
                                                         {"content_contract", "1"},
                                                         {"documents_sha256", hexOf('1')},
                                                         {"environment", environment},
                                                         {"issuer", issuer},
                                                         {"membership", digest()},
                                                         {"previous", hexOf('2')},
                                                         {"records_sha256", hexOf('3')},
                                                         {"run", hexOf('4')},
                                                         {"schema", "61"},
                                                         {"sequence", "2"},
                                                         {"source_sha256", hexOf('5')},
                                                         {"version", "1"}}}};
    }
};

CanonicalMap with(CanonicalMap map, const char* key, const CanonicalValue& value) {
    map.insert(QString::fromLatin1(key), value);
    return map;
}

TEST_F(Proofs, IdentityProofsNeedNoMembershipAndSyncProofsNeedAnActiveOne) {
    store->bytes = canonical(vaultDocument(desktop, origin));
    const auto hello = repository.signIdentityProof("hello", {});
    ASSERT_TRUE(hello) << failureCode(hello.error()).toStdString();
    EXPECT_TRUE(crypto.verify(desktop.publicKey, u"hello", {}, *hello));
    EXPECT_EQ(failureCode(repository.signIdentityProof("membership", {}).error()),
              "purpose_not_allowed");
    EXPECT_EQ(failureCode(repository.signSyncProof("operation", operation()).error()),
              "enrollment_required");

    // Admitted, then revoked: no sync proof any more.
    store->bytes = canonical(
        vaultDocument(desktop, origin, environment, &owner,
                      testChain(owner, environment,
                                {{testMember(owner, hexOf('b'), "owner"),
                                  testMember(desktop, origin, "replica", "revoked", "3")}})));
    EXPECT_EQ(failureCode(repository.signSyncProof("operation", operation()).error()),
              "enrollment_required");
}

TEST_F(Proofs, EachSyncPurposeSignsOnlyWhatClaimsThisDesktopAndMembership) {
    CanonicalMap signedBody = checkpoint();
    signedBody.insert("body", with(*signedBody.find("body")->toObject(), "signature", "x"));
    struct Case {
        const char* name;
        const char* purpose;
        CanonicalMap message;
        const char* code;  // empty: signed
        bool protocol = false;
    };
    const std::vector<Case> cases{
        {"operation", "operation", operation(), ""},
        {"operation of another origin", "operation", with(operation(), "origin", hexOf('c')),
         "wrong_authority"},
        {"operation of an older membership", "operation",
         with(operation(), "membership", hexOf('6')), "wrong_authority"},
        {"operation of another environment", "operation",
         with(operation(), "environment", hexOf('6')), "wrong_authority"},
        {"operation on the development channel", "operation",
         with(operation(), "channel", "development"), "wrong_authority"},
        {"operation without changes", "operation", with(operation(), "changes", CanonicalList{}),
         "empty_operation", true},
        {"uncertain clock anchor", "clock_anchor", anchor(), ""},
        {"anchored first anchor", "clock_anchor",
         with(with(anchor(), "quality", "anchored"), "previous", nullptr), "wrong_authority"},
        {"anchored clock anchor", "clock_anchor", with(anchor(), "quality", "anchored"),
         "wrong_authority"},
        {"clock anchor without previous", "clock_anchor", with(anchor(), "previous", nullptr),
         "wrong_authority"},
        {"clock anchor of another issuer", "clock_anchor", with(anchor(), "issuer", peer.device),
         "wrong_authority"},
        {"checkpoint", "checkpoint", checkpoint(), ""},
        {"checkpoint already signed", "checkpoint", signedBody, "wrong_authority"},
        {"checkpoint of another sender", "checkpoint", with(checkpoint(), "sender", peer.device),
         "wrong_authority"},
        {"another kind", "checkpoint", with(checkpoint(), "kind", "hello"), "wrong_authority"},
        {"group vote", "group_vote",
         CanonicalMap{
             {"channel", "production"}, {"environment", environment}, {"issuer", desktop.device}},
         ""},
        {"group vote of another issuer", "peer_route",
         CanonicalMap{
             {"channel", "production"}, {"environment", environment}, {"issuer", peer.device}},
         "wrong_authority"},
        {"dataset proposal", "dataset_proposal", proposal(desktop.device), ""},
        {"dataset proposal issued by another device", "dataset_proposal", proposal(peer.device),
         "wrong_authority"},
        {"membership purpose", "membership", operation(), "purpose_not_allowed"},
    };
    for (const Case& testCase : cases) {
        const auto signature = repository.signSyncProof(testCase.purpose, testCase.message);
        if (*testCase.code == '\0') {
            ASSERT_TRUE(signature)
                << testCase.name << ": " << failureCode(signature.error()).toStdString();
            EXPECT_TRUE(crypto.verify(desktop.publicKey, QString::fromLatin1(testCase.purpose),
                                      testCase.message, *signature))
                << testCase.name;
            continue;
        }
        ASSERT_FALSE(signature) << testCase.name;
        EXPECT_EQ(failureCode(signature.error()), testCase.code) << testCase.name;
        EXPECT_EQ(isProtocolFailure(signature.error()), testCase.protocol) << testCase.name;
    }

    // Once a newer chain is applied, the old membership digest no longer signs.
    ASSERT_TRUE(repository.applyMembership(longer));
    EXPECT_EQ(failureCode(repository.signSyncProof("operation", operation()).error()),
              "wrong_authority");
}

TEST_F(Proofs, ASignatureDoesNotLeaveWhenTheVaultChangedWhileSigning) {
    // The repository reads, signs, then reads again; a store that answers
    // other bytes on the second read stands for a write in between.
    struct ChangingStore : MemoryTrustStore {
        TrustResult<std::optional<corvel::domain::SecretBytes>> read() override {
            auto answer = MemoryTrustStore::read();
            if (reads == 1) {
                CanonicalMap document = *corvel::sync::decodeCanonical(*bytes)->toObject();
                document.insert("labels", CanonicalMap{});
                bytes = canonical(document);
            }
            return answer;
        }
    };
    auto changing = std::make_shared<ChangingStore>();
    changing->bytes = store->bytes;
    TrustRepository racing(changing);
    EXPECT_EQ(failureCode(racing.signIdentityProof("hello", {}).error()),
              "concurrent_trust_change");
}

TEST_F(Proofs, PeersAreTrustedOnlyAsActiveMembersWithTheirOwnKey) {
    const auto member = repository.requirePeer(peer.device, peer.publicKey);
    ASSERT_TRUE(member);
    EXPECT_EQ(member->value("origin"), CanonicalValue(hexOf('c')));
    const QString hello = crypto.sign(peer.seed, u"hello", {}).value();
    EXPECT_EQ(repository.verifyPeer(peer.device, peer.publicKey, "hello", {}, hello), true);
    EXPECT_EQ(repository.verifyPeer(peer.device, peer.publicKey, "session_endpoint", {}, hello),
              false);
    struct Case {
        const char* name;
        QString device;
        QString key;
    };
    const std::vector<Case> cases{
        {"the desktop itself", desktop.device, desktop.publicKey},
        {"another key", peer.device, owner.publicKey},
        {"not a member", other.device, other.publicKey},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(repository.requirePeer(testCase.device, testCase.key).error().code,
                  "peer_not_trusted")
            << testCase.name;
    }
    ASSERT_TRUE(repository.applyMembership(longer));
    EXPECT_EQ(repository.requirePeer(peer.device, peer.publicKey).error().code, "peer_not_trusted");
    EXPECT_TRUE(repository.requirePeer(other.device, other.publicKey));
}

TEST_F(Proofs, ALongerChainReplacesTheStoredOneAndDropsLabelsOfRevokedDevices) {
    CanonicalMap labelled = vaultDocument(desktop, origin, environment, &owner, chain);
    labelled.insert("labels", CanonicalMap{{owner.device, "Phone"}, {peer.device, "Tablet"}});
    store->bytes = canonical(labelled);
    int heard = 0;
    repository.addListener([&] { ++heard; });

    ASSERT_TRUE(repository.applyMembership(chain));
    EXPECT_EQ(store->writes, 0);
    EXPECT_EQ(heard, 0);

    const auto preview = repository.previewMembership(longer);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->digest(), membershipDigest(longer.last()));
    EXPECT_EQ(store->writes, 0);

    const QByteArray before = *store->bytes;
    QList<QByteArray> forked = testChain(owner, environment, {secondMembers});
    EXPECT_EQ(repository.applyMembership({}).error().code, "membership_capacity");
    EXPECT_EQ(repository.applyMembership(forked).error().code, "membership_fork");
    EXPECT_EQ(*store->bytes, before);

    ASSERT_TRUE(repository.applyMembership(longer));
    EXPECT_EQ(heard, 1);
    const auto snapshot = repository.snapshot();
    ASSERT_TRUE(snapshot && snapshot->membership);
    EXPECT_EQ(snapshot->membership->digest(), membershipDigest(longer.last()));
    const CanonicalMap document = *corvel::sync::decodeCanonical(*store->bytes)->toObject();
    EXPECT_EQ(document.value("labels"), CanonicalValue(CanonicalMap{{owner.device, "Phone"}}));
    EXPECT_EQ(repository.applyMembership(chain).error().code, "membership_rollback");

    store->bytes = canonical(vaultDocument(desktop, origin));
    EXPECT_EQ(repository.previewMembership(chain).error().code, "enrollment_required");
}

}  // namespace
}  // namespace brimwell::desktop::trust
