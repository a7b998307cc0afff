#include "brimwell_desktop/tests/trust/trust_test_support.h"
#include "brimwell_desktop/trust/desktop_retirement.h"
#include "brimwell_desktop/trust/membership_verifier.h"
#include "brimwell_desktop/trust/trust_repository.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <gtest/gtest.h>

namespace brimwell::desktop::trust {
namespace {

using namespace testing;

struct LocalReset : ::testing::Test {
    TestKey owner = testKey('o');
    TestKey desktop = testKey('d');
    TestKey peer = testKey('p');
    TestKey revoked = testKey('r');
    QString environment = hexOf('e');
    QString origin = hexOf('a');
    QList<QByteArray> chain =
        testChain(owner, environment,
                  {{testMember(owner, hexOf('b'), "owner"), testMember(desktop, origin, "replica"),
                    testMember(peer, hexOf('c'), "replica"),
                    testMember(revoked, hexOf('f'), "replica", "revoked", "2")}});
    std::shared_ptr<MemoryTrustStore> store = std::make_shared<MemoryTrustStore>();
    TrustRepository repository{store};
    DeviceCrypto crypto;

    void SetUp() override { put(enrolled()); }
    CanonicalMap enrolled() const {
        return vaultDocument(desktop, origin, environment, &owner, chain);
    }
    void put(const CanonicalMap& document) { store->bytes = canonical(document); }
    CanonicalMap stored() const {
        return *corvel::sync::decodeCanonical(*store->bytes)->toObject();
    }
    static CanonicalList routes(int count) {
        CanonicalList list;
        for (int index = 0; index < count; ++index) {
            list.append(CanonicalMap{{"host", QStringLiteral("10.0.0.%1").arg(index + 1)},
                                     {"port", "42817"}});
        }
        return list;
    }
    CanonicalMap receiptFor(const CanonicalMap& request, const TestKey& signer) const {
        const CanonicalMap body = *request.find("body")->toObject();
        const CanonicalMap receiptBody{
            {"device", body.value("device")},
            {"environment", body.value("environment")},
            {"owner", body.value("owner")},
            {"request", corvel::sync::contentDigest(u"desktop_retirement", request).value()},
            {"result", "revoked"}};
        return CanonicalMap{
            {"body", receiptBody},
            {"signature",
             crypto.sign(signer.seed, u"desktop_retirement_receipt", receiptBody).value()}};
    }
};

QString resetCodeOf(const CheckedTrustResult<void>& result) {
    return result ? QString() : failureCode(result.error());
}

TEST_F(LocalReset, BeginMarksTheVaultOnceAndStopsEveryOrdinaryRead) {
    EXPECT_EQ(repository.hasPendingReset(), false);
    ASSERT_EQ(resetCodeOf(repository.beginLocalReset()), "");
    CanonicalMap marked = enrolled();
    marked.insert("reset", true);
    marked.insert("revision", stored().value("revision"));
    EXPECT_EQ(*store->bytes, canonical(marked));
    EXPECT_EQ(repository.hasPendingReset(), true);
    EXPECT_EQ(repository.snapshot().error().code, "reset_pending");
    EXPECT_EQ(failureCode(repository.signIdentityProof("hello", {}).error()), "reset_pending");

    const QByteArray before = *store->bytes;
    const LocalResetReview stale{hexOf('0'), hexOf('0'), hexOf('0'), routes(1)};
    EXPECT_EQ(resetCodeOf(repository.beginLocalReset(stale)), "");
    EXPECT_EQ(*store->bytes, before);
    EXPECT_EQ(repository.finishLocalReset().error().code, "reset_storage_unavailable");
    EXPECT_EQ(*store->bytes, before);

    store->bytes.reset();
    EXPECT_EQ(repository.hasPendingReset(), false);
    EXPECT_EQ(repository.pendingRetirements()->size(), 0);
}

TEST_F(LocalReset, AReviewThatNoLongerHoldsChangesNothing) {
    const QString digest = membershipDigest(chain.last());
    struct Case {
        const char* name;
        LocalResetReview review;
        const char* code;
    };
    const std::vector<Case> cases{
        {"another device", {peer.device, environment, digest, {}}, "stale_reset_review"},
        {"another environment", {desktop.device, hexOf('0'), digest, {}}, "stale_reset_review"},
        {"an older membership",
         {desktop.device, environment, hexOf('0'), {}},
         "stale_reset_review"},
        {"nine routes", {desktop.device, environment, digest, routes(9)}, "retirement_capacity"},
        {"a route on a low port",
         {{}, {}, {}, CanonicalList{CanonicalMap{{"host", "10.0.0.1"}, {"port", "80"}}}},
         "invalid_port"},
    };
    const QByteArray before = *store->bytes;
    for (const Case& testCase : cases) {
        EXPECT_EQ(resetCodeOf(repository.beginLocalReset(testCase.review)), testCase.code)
            << testCase.name;
        EXPECT_EQ(*store->bytes, before) << testCase.name;
    }
    put(vaultDocument(desktop, origin));
    EXPECT_EQ(resetCodeOf(repository.beginLocalReset()), "enrollment_required");
    EXPECT_EQ(repository.finishLocalReset().error().code, "reset_not_pending");
}

TEST_F(LocalReset, RetirementRequestsWaitUntilTheOwnersReceiptConfirmsThem) {
    ASSERT_EQ(resetCodeOf(repository.beginLocalReset(
                  {desktop.device, environment, membershipDigest(chain.last()), routes(8)})),
              "");
    auto entries = repository.pendingRetirements();
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1);
    const CanonicalMap entry = entries->first();
    const CanonicalMap request = *entry.find("request")->toObject();
    const CanonicalMap body = validateRetirement(request).value();
    EXPECT_EQ(body.value("device"), CanonicalValue(desktop.device));
    EXPECT_EQ(body.value("owner"), CanonicalValue(owner.device));
    EXPECT_EQ(body.value("environment"), CanonicalValue(environment));
    EXPECT_TRUE(crypto.verify(desktop.publicKey, u"desktop_retirement", body,
                              *request.find("signature")->toString()));
    EXPECT_EQ(entry.value("owner_key"), CanonicalValue(owner.publicKey));
    EXPECT_EQ(entry.value("routes"), CanonicalValue(routes(8)));

    // Seven waiting entries take an eighth; eight take no more.
    CanonicalMap seven = enrolled();
    seven.insert("retirements", CanonicalList(7, entry));
    put(seven);
    ASSERT_EQ(resetCodeOf(repository.beginLocalReset({{}, {}, {}, routes(1)})), "");
    EXPECT_EQ(repository.pendingRetirements()->size(), 8);
    CanonicalMap eight = enrolled();
    eight.insert("retirements", CanonicalList(8, entry));
    put(eight);
    EXPECT_EQ(resetCodeOf(repository.beginLocalReset({{}, {}, {}, routes(1)})),
              "retirement_capacity");

    // Receipts: another request changes nothing, another signer leaves the entry.
    CanonicalMap waiting = enrolled();
    waiting.insert("retirements", CanonicalList{entry});
    waiting.insert("reset", true);
    put(waiting);
    const QByteArray before = *store->bytes;
    CanonicalMap unknown = request;
    unknown.insert("signature", encodeKey(QByteArray(64, 'z')));
    EXPECT_EQ(resetCodeOf(repository.confirmRetirement(unknown, receiptFor(unknown, owner))), "");
    EXPECT_EQ(resetCodeOf(repository.confirmRetirement(request, receiptFor(request, peer))),
              "retirement_unconfirmed");
    EXPECT_EQ(*store->bytes, before);
    EXPECT_EQ(resetCodeOf(repository.confirmRetirement(request, receiptFor(request, owner))), "");
    EXPECT_EQ(repository.pendingRetirements()->size(), 0);
    EXPECT_EQ(stored().value("retirements"), CanonicalValue(CanonicalList{}));
}

TEST_F(LocalReset, LabelsNameActiveMembersOnly) {
    ASSERT_TRUE(repository.nameConnection(peer.device, "  Kitchen tablet  "));
    ASSERT_TRUE(repository.nameConnection(owner.device, "Phone"));
    ASSERT_TRUE(repository.nameConnection(desktop.device, "This desktop"));
    const auto labels = repository.connectionLabels();
    ASSERT_TRUE(labels);
    EXPECT_EQ(*labels, (QMap<QString, QString>{{peer.device, "Kitchen tablet"},
                                               {owner.device, "Phone"},
                                               {desktop.device, "This desktop"}}));
    ASSERT_TRUE(repository.nameConnection(peer.device, "Tablet"));
    EXPECT_EQ(repository.connectionLabels()->value(peer.device), "Tablet");

    struct Case {
        const char* name;
        QString device;
        QString label;
        const char* code;
    };
    const std::vector<Case> cases{
        {"revoked device", revoked.device, "Old", "peer_not_trusted"},
        {"not a member", hexOf('9'), "Stranger", "peer_not_trusted"},
        {"only spaces", peer.device, "   ", "invalid_label"},
        {"a tab inside", peer.device, "a\tb", "invalid_label"},
        {"81 characters", peer.device, QString(81, 'x'), "invalid_label"},
    };
    const QByteArray before = *store->bytes;
    for (const Case& testCase : cases) {
        const auto named = repository.nameConnection(testCase.device, testCase.label);
        ASSERT_FALSE(named) << testCase.name;
        EXPECT_EQ(named.error().code, testCase.code) << testCase.name;
    }
    EXPECT_EQ(*store->bytes, before);
    EXPECT_TRUE(repository.nameConnection(peer.device, QString(80, 'x')));

    put(vaultDocument(desktop, origin));
    EXPECT_EQ(repository.nameConnection(peer.device, "Tablet").error().code, "peer_not_trusted");
    EXPECT_TRUE(repository.connectionLabels()->isEmpty());
}

}  // namespace
}  // namespace brimwell::desktop::trust
