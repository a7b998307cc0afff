#include "brimwell_desktop/trust/trust_repository.h"
#include "brimwell_desktop/tests/trust/trust_test_support.h"
#include "brimwell_desktop/trust/membership_verifier.h"

#include <gtest/gtest.h>

#include <functional>

namespace brimwell::desktop::trust {
namespace {

using namespace testing;

struct VaultState : ::testing::Test {
    TestKey owner = testKey('o');
    TestKey desktop = testKey('d');
    TestKey peer = testKey('p');
    QString environment = hexOf('e');
    QString desktopOrigin = hexOf('a');
    QList<QByteArray> chain = testChain(
        owner, environment,
        {{testMember(owner, hexOf('b'), "owner"), testMember(desktop, desktopOrigin, "replica"),
          testMember(peer, hexOf('c'), "replica")}});
    std::shared_ptr<MemoryTrustStore> store = std::make_shared<MemoryTrustStore>();
    TrustRepository repository{store};

    CanonicalMap enrolled() const {
        return vaultDocument(desktop, desktopOrigin, environment, &owner, chain);
    }
    void put(const CanonicalMap& document) { store->bytes = canonical(document); }
    QString snapshotFailure() {
        const auto snapshot = repository.snapshot();
        return snapshot ? QString() : snapshot.error().code;
    }
};

TEST_F(VaultState, AnEnrolledVaultShowsItsIdentityMembershipAndPeers) {
    put(enrolled());
    const auto snapshot = repository.snapshot();
    ASSERT_TRUE(snapshot) << snapshot.error().code.toStdString();
    EXPECT_EQ(snapshot->identity,
              (DeviceIdentity{desktop.device, desktop.publicKey, desktopOrigin}));
    ASSERT_TRUE(snapshot->membership);
    EXPECT_EQ(snapshot->membership->digest(), membershipDigest(chain.last()));
    EXPECT_FALSE(snapshot->candidate);
    EXPECT_TRUE(snapshot->locallyAdmitted());
    QStringList peers;
    for (const CanonicalMap& member : snapshot->trustedPeers()) {
        peers.append(*member.find("device")->toString());
    }
    QStringList expected{owner.device, peer.device};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(peers, expected);
    EXPECT_EQ(repository.sampleMode(), false);

    CanonicalMap fresh = vaultDocument(desktop, desktopOrigin);
    fresh.insert("sample_mode", true);
    fresh.insert("candidate", identityObject(peer, hexOf('c')));
    put(fresh);
    const auto unenrolled = repository.snapshot();
    ASSERT_TRUE(unenrolled);
    EXPECT_FALSE(unenrolled->membership);
    EXPECT_FALSE(unenrolled->locallyAdmitted());
    EXPECT_TRUE(unenrolled->trustedPeers().isEmpty());
    EXPECT_EQ(unenrolled->candidate, (DeviceIdentity{peer.device, peer.publicKey, hexOf('c')}));
    EXPECT_EQ(repository.sampleMode(), true);
}

TEST_F(VaultState, EachBrokenRuleOfTheDocumentHasItsCode) {
    const auto retirement = [&](const QString& ownerKey, int routes) {
        CanonicalList list;
        for (int index = 0; index < routes; ++index) {
            list.append(CanonicalMap{{"host", "192.168.1.2"}, {"port", "42817"}});
        }
        return CanonicalMap{
            {"owner_key", ownerKey},
            {"request", CanonicalMap{{"body", CanonicalMap{{"channel", "production"},
                                                           {"device", desktop.device},
                                                           {"environment", environment},
                                                           {"owner", owner.device},
                                                           {"request", hexOf('9')},
                                                           {"version", "1"}}},
                                     {"signature", encodeKey(QByteArray(64, 's'))}}},
            {"routes", list}};
    };
    const auto listOf = [](int count, const CanonicalValue& value) {
        return CanonicalValue(CanonicalList(count, value));
    };
    const auto labels = [&](int count, const QString& label) {
        CanonicalMap map;
        for (int index = 0; index < count; ++index) {
            map.insert(QStringLiteral("%1").arg(index, 64, 16, QLatin1Char('0')), label);
        }
        return map;
    };
    const auto pending = [&](const char* issued, const char* expires, bool rotate = false) {
        return CanonicalMap{{"environment", environment}, {"expires_ms", expires},
                            {"issued_ms", issued},        {"owner_key", owner.publicKey},
                            {"rotate", rotate},           {"token", hexOf('7')},
                            {"transcript", hexOf('8')}};
    };
    CanonicalMap upperDevice = identityObject(desktop, desktopOrigin);
    upperDevice.insert("device", desktop.device.toUpper());
    CanonicalMap foreignKey = identityObject(desktop, desktopOrigin);
    foreignKey.insert("public_key", peer.publicKey);

    struct Case {
        const char* name;
        std::function<void(CanonicalMap&)> change;
        const char* code;  // empty: accepted
    };
    const std::vector<Case> cases{
        {"reset false", [](CanonicalMap& d) { d.insert("reset", false); }, "store_corrupt"},
        {"sample mode false", [](CanonicalMap& d) { d.insert("sample_mode", false); },
         "store_corrupt"},
        {"unexpected key", [](CanonicalMap& d) { d.insert("extra", "x"); }, "store_corrupt"},
        {"no revision", [](CanonicalMap& d) { d.remove("revision"); }, "store_corrupt"},
        {"version 2", [](CanonicalMap& d) { d.insert("version", "2"); }, "store_corrupt"},
        {"null retirements and labels",
         [](CanonicalMap& d) {
             d.insert("retirements", nullptr);
             d.insert("labels", nullptr);
         },
         ""},
        {"eight retirements of eight routes",
         [&](CanonicalMap& d) {
             d.insert("retirements", listOf(8, retirement(owner.publicKey, 8)));
         },
         ""},
        {"nine retirements",
         [&](CanonicalMap& d) {
             d.insert("retirements", listOf(9, retirement(owner.publicKey, 1)));
         },
         "store_corrupt"},
        {"nine routes",
         [&](CanonicalMap& d) {
             d.insert("retirements", listOf(1, retirement(owner.publicKey, 9)));
         },
         "store_corrupt"},
        {"retirement to another owner key",
         [&](CanonicalMap& d) {
             d.insert("retirements", listOf(1, retirement(peer.publicKey, 1)));
         },
         "store_corrupt"},
        {"thirty-two labels", [&](CanonicalMap& d) { d.insert("labels", labels(32, "Phone")); },
         ""},
        {"thirty-three labels", [&](CanonicalMap& d) { d.insert("labels", labels(33, "Phone")); },
         "store_corrupt"},
        {"label of 80", [&](CanonicalMap& d) { d.insert("labels", labels(1, QString(80, 'x'))); },
         ""},
        {"label of 81", [&](CanonicalMap& d) { d.insert("labels", labels(1, QString(81, 'x'))); },
         "invalid_label"},
        {"label of spaces", [&](CanonicalMap& d) { d.insert("labels", labels(1, "   ")); },
         "invalid_label"},
        {"label with a tab", [&](CanonicalMap& d) { d.insert("labels", labels(1, "a\tb")); },
         "invalid_label"},
        {"pending of exactly 300000 ms",
         [&](CanonicalMap& d) { d.insert("pending", pending("1000", "301000")); }, ""},
        {"pending of 300001 ms",
         [&](CanonicalMap& d) { d.insert("pending", pending("1000", "301001")); }, "store_corrupt"},
        {"pending that ends as it begins",
         [&](CanonicalMap& d) { d.insert("pending", pending("1000", "1000")); }, "store_corrupt"},
        {"rotating pending without a candidate",
         [&](CanonicalMap& d) { d.insert("pending", pending("1000", "2000", true)); },
         "store_corrupt"},
        {"upper-case device id", [&](CanonicalMap& d) { d.insert("identity", upperDevice); },
         "store_corrupt"},
        {"public key of another seed", [&](CanonicalMap& d) { d.insert("identity", foreignKey); },
         "store_corrupt"},
        {"identity also retired",
         [&](CanonicalMap& d) {
             d.insert("retired", listOf(1, identityObject(desktop, hexOf('f'))));
         },
         "store_corrupt"},
        {"nine retired identities",
         [&](CanonicalMap& d) {
             CanonicalList retired;
             for (char fill = 'A'; fill < 'A' + 9; ++fill) {
                 retired.append(identityObject(testKey(fill), hexOf('f')));
             }
             d.insert("retired", retired);
         },
         "store_corrupt"},
        {"no environment but a chain",
         [](CanonicalMap& d) {
             d.insert("environment", nullptr);
             d.insert("owner_key", nullptr);
         },
         "store_corrupt"},
        {"environment with an empty chain",
         [](CanonicalMap& d) { d.insert("chain", CanonicalList{}); }, "membership_capacity"},
        {"chain under another owner key",
         [&](CanonicalMap& d) { d.insert("owner_key", peer.publicKey); }, "wrong_authority"},
        {"identity with another origin than its member",
         [&](CanonicalMap& d) { d.insert("identity", identityObject(desktop, hexOf('f'))); },
         "store_corrupt"},
        {"receipt with a short token",
         [&](CanonicalMap& d) {
             d.insert("receipt",
                      CanonicalMap{
                          {"membership", hexOf('1')}, {"token", "12"}, {"transcript", hexOf('2')}});
         },
         "store_corrupt"},
    };
    for (const Case& testCase : cases) {
        CanonicalMap document = enrolled();
        testCase.change(document);
        put(document);
        EXPECT_EQ(snapshotFailure(), QString::fromLatin1(testCase.code)) << testCase.name;
    }
}

TEST_F(VaultState, AnyFlippedByteOrNonCanonicalFormIsCorrupt) {
    const QByteArray good = canonical(enrolled());
    for (qsizetype position = 0; position < good.size(); ++position) {
        QByteArray flipped = good;
        flipped[position] = static_cast<char>(flipped[position] ^ 0x80);
        store->bytes = flipped;
        ASSERT_EQ(snapshotFailure(), "store_corrupt") << "byte " << position;
    }
    // A low bit flipped anywhere in the seed text breaks the key it must derive.
    const qsizetype seed = good.indexOf(desktop.seedText.toLatin1());
    ASSERT_GT(seed, 0);
    for (qsizetype position = seed; position < seed + desktop.seedText.size(); ++position) {
        QByteArray flipped = good;
        flipped[position] = static_cast<char>(flipped[position] ^ 0x01);
        store->bytes = flipped;
        ASSERT_EQ(snapshotFailure(), "store_corrupt") << "seed byte " << position;
    }
    QByteArray spaced = good;
    spaced.insert(1, ' ');
    for (const QByteArray& bytes : {spaced, QByteArray("[]"), QByteArray("{")}) {
        store->bytes = bytes;
        EXPECT_EQ(snapshotFailure(), "store_corrupt") << bytes.left(40).toStdString();
    }
    store->bytes.reset();
    EXPECT_EQ(snapshotFailure(), "identity_missing");
    store->bytes = good;
    EXPECT_EQ(snapshotFailure(), "");
}

TEST_F(VaultState, APendingResetStopsTheSnapshotAndSampleMode) {
    CanonicalMap document = enrolled();
    document.insert("reset", true);
    put(document);
    EXPECT_EQ(snapshotFailure(), "reset_pending");
    const auto sample = repository.sampleMode();
    ASSERT_FALSE(sample);
    EXPECT_EQ(sample.error().code, "reset_pending");
}

TEST_F(VaultState, UnchangedBytesAreValidatedOnceAndAnyChangeValidatesAgain) {
    put(enrolled());
    ASSERT_TRUE(repository.snapshot());
    ASSERT_TRUE(repository.snapshot());
    ASSERT_TRUE(repository.sampleMode());
    EXPECT_EQ(repository.fullValidations(), 1u);

    CanonicalMap labelled = enrolled();
    labelled.insert("labels", CanonicalMap{{peer.device, "Phone"}});
    put(labelled);
    ASSERT_TRUE(repository.snapshot());
    EXPECT_EQ(repository.fullValidations(), 2u);

    // A cached document still refuses a pending reset to a reader that does not allow it.
    CanonicalMap reset = enrolled();
    reset.insert("reset", true);
    put(reset);
    EXPECT_EQ(snapshotFailure(), "reset_pending");
    EXPECT_EQ(snapshotFailure(), "reset_pending");
}

TEST_F(VaultState, ADisposedRepositoryAnswersNothing) {
    put(enrolled());
    int heard = 0;
    repository.addListener([&] { ++heard; });
    ASSERT_TRUE(repository.snapshot());
    repository.dispose();
    EXPECT_EQ(snapshotFailure(), "repository_closed");
    EXPECT_EQ(heard, 0);
}

}  // namespace
}  // namespace brimwell::desktop::trust
