#include "corvel_data/tests/sync_store/sync_test_trust.h"

#include "corvel_base/crypto/base64url.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

using namespace Qt::Literals::StringLiterals;

// The signature text with one bit of its first byte flipped.
QString trustTestFlipped(const QString& signature) {
    QByteArray bytes = base::decodeBase64Url(QStringView(signature)).value();
    bytes[0] = static_cast<char>(bytes[0] ^ 1);
    return QString::fromLatin1(base::encodeBase64Url(bytes));
}

sync::CanonicalMap trustTestOperation(TestTrustAuthority& authority, int member) {
    auto recipe = authority.recipe(member);
    recipe.changes = {sync::testing::change(u"guest"_s, u"g1"_s)};
    return authority.sign(member, recipe.body());
}

TEST(SyncTestTrust, OperationsVerifyOnlyWithTheAuthorsKeyInAKnownMembership) {
    auto authority = std::make_shared<TestTrustAuthority>();
    const sync::CanonicalMap good = trustTestOperation(*authority, 1);
    EXPECT_EQ(failureCode([&] { authority->verifyOperation(good); }), u"ok"_s);

    sync::CanonicalMap flipped = good;
    flipped.insert(u"signature"_s, trustTestFlipped(*good.find(u"signature"_s)->toString()));
    // Member 2 signing an operation of member 1's origin.
    sync::CanonicalMap impostor = good;
    impostor.insert(u"signature"_s, authority->member(2).key.sign(
                                        u"operation", *good.find(u"operation"_s)->toObject()));
    auto strangerRecipe = authority->recipe(1);
    strangerRecipe.membership = sync::testing::hex('3');
    strangerRecipe.changes = {sync::testing::change(u"guest"_s, u"g1"_s)};
    auto generationRecipe = authority->recipe(1);
    generationRecipe.generation = sync::testing::hex('4');
    generationRecipe.changes = {sync::testing::change(u"guest"_s, u"g1"_s)};

    // A second valid signature of the same operation verifies too, and differs.
    const sync::CanonicalMap& operation = *good.find(u"operation"_s)->toObject();
    const QString again = authority->member(1).key.signWithRandomNonce(u"operation", operation);
    EXPECT_NE(sync::CanonicalValue(again), good.value(u"signature"_s));
    sync::CanonicalMap resigned = good;
    resigned.insert(u"signature"_s, again);
    EXPECT_EQ(failureCode([&] { authority->verifyOperation(resigned); }), u"ok"_s);

    const struct {
        const char* name;
        sync::CanonicalMap signedOperation;
        QString code;
    } cases[] = {
        {"flipped bit", flipped, u"operation_not_authorized"_s},
        {"other member's key", impostor, u"operation_not_authorized"_s},
        {"unknown membership", authority->sign(1, strangerRecipe.body()),
         u"operation_not_authorized"_s},
        {"generation", authority->sign(1, generationRecipe.body()),
         u"dataset_certificate_required"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureCode([&] { authority->verifyOperation(c.signedOperation); }), c.code)
            << c.name;
    }
}

TEST(SyncTestTrust, RevocationAndChangesDuringTheCheck) {
    auto authority = std::make_shared<TestTrustAuthority>();
    auto recipe = authority->recipe(2);
    recipe.changes = {sync::testing::change(u"guest"_s, u"g1"_s)};
    const sync::CanonicalMap first = authority->sign(2, recipe.body());
    recipe.seq = 2;
    recipe.prev = sync::testing::hex('1');
    recipe.context = sync::testing::points({{recipe.origin, 1}});
    const sync::CanonicalMap second = authority->sign(2, recipe.body());

    const QString before = authority->currentMembership();
    authority->changeMembership(2, 1);
    EXPECT_NE(authority->currentMembership(), before);
    EXPECT_FALSE(authority->activePeers().contains(authority->member(2).key.device()));
    // The old membership names the member active; a new one revoked at sequence 1.
    EXPECT_EQ(failureCode([&] { authority->verifyOperation(second); }), u"ok"_s);
    auto revokedRecipe = authority->recipe(2);
    revokedRecipe.changes = recipe.changes;
    EXPECT_EQ(
        failureCode([&] { authority->verifyOperation(authority->sign(2, revokedRecipe.body())); }),
        u"ok"_s);
    revokedRecipe.seq = 2;
    revokedRecipe.prev = sync::testing::hex('1');
    revokedRecipe.context = sync::testing::points({{recipe.origin, 1}});
    EXPECT_EQ(
        failureCode([&] { authority->verifyOperation(authority->sign(2, revokedRecipe.body())); }),
        u"operation_not_authorized"_s);

    authority->setDuringVerification([&] { authority->changeMembership(); });
    EXPECT_EQ(failureCode([&] { authority->verifyOperation(first); }), u"trust_changed"_s);
}

TEST(SyncTestTrust, ClockProofsFollowTheIssuerRules) {
    auto authority = std::make_shared<TestTrustAuthority>();
    const sync::CanonicalMap anchored = authority->clockProof(1, 0, 1000, u"anchored"_s);
    const QString previous = anchorOf(anchored);
    sync::CanonicalMap tampered = anchored;
    sync::CanonicalMap anchor = *anchored.find(u"anchor"_s)->toObject();
    anchor.insert(u"base_ms"_s, u"1001"_s);
    tampered.insert(u"anchor"_s, anchor);

    const struct {
        const char* name;
        sync::CanonicalMap proof;
        QString code;
    } cases[] = {
        {"anchored by the owner", anchored, u"ok"_s},
        {"uncertain by the origin's device",
         authority->clockProof(1, 1, 1000, u"uncertain"_s, previous), u"ok"_s},
        {"anchored by a replica", authority->clockProof(1, 1, 1000, u"anchored"_s),
         u"clock_not_authorized"_s},
        {"uncertain without previous", authority->clockProof(1, 1, 1000, u"uncertain"_s),
         u"clock_not_authorized"_s},
        {"uncertain by another device", authority->clockProof(1, 2, 1000, u"uncertain"_s, previous),
         u"clock_not_authorized"_s},
        {"anchor changed after signing", tampered, u"clock_not_authorized"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureCode([&] { authority->verifyClockProof(c.proof); }), c.code) << c.name;
    }
    EXPECT_EQ(clockUnder(anchored, 1500).value(u"anchor"_s), sync::CanonicalValue(previous));
}

TEST(SyncTestTrust, CheckpointsVerifyOverTheMessageWithoutItsSignature) {
    auto authority = std::make_shared<TestTrustAuthority>();
    const QString peer = authority->member(1).key.device();
    const sync::CanonicalList points = sync::testing::points({{authority->member(1).origin, 2}});
    const QByteArray message = authority->checkpoint(1, points, points);
    EXPECT_EQ(failureCode([&] { authority->verifyCheckpoint(peer, message); }), u"ok"_s);
    EXPECT_EQ(failureCode(
                  [&] { authority->verifyCheckpoint(authority->member(2).key.device(), message); }),
              u"checkpoint_not_authorized"_s);
    QByteArray edited = message;
    edited.replace(QByteArray("\"seq\":\"2\""), QByteArray("\"seq\":\"3\""));
    ASSERT_NE(edited, message);
    EXPECT_EQ(failureCode([&] { authority->verifyCheckpoint(peer, edited); }),
              u"checkpoint_not_authorized"_s);
}

TEST(SyncTestTrust, OriginClockAnchorsOnlyTheOwnerAndStepsForward) {
    auto authority = std::make_shared<TestTrustAuthority>();
    TestOriginClock owner(authority, 0, 5000);
    const ClockCommit first = owner.next(std::nullopt, std::nullopt);
    EXPECT_EQ(failureCode([&] { authority->verifyClockProof(first.proof()); }), u"ok"_s);
    EXPECT_EQ(first.clock().value(u"anchor"_s), sync::CanonicalValue(anchorOf(first.proof())));
    const ClockCommit second = owner.next(first.clock(), first.continuity());
    EXPECT_EQ(second.clock().value(u"millis"_s), sync::CanonicalValue(u"5001"_s));
    EXPECT_EQ(failureCode([&] {
                  (void)owner.next(second.clock(),
                                   sync::CanonicalMap{{u"proof"_s, sync::testing::hex('2')}});
              }),
              u"clock_continuity_invalid"_s);

    TestOriginClock replica(authority, 1);
    EXPECT_EQ(failureCode([&] { (void)replica.next(std::nullopt, std::nullopt); }),
              u"clock_calibration_required"_s);
}

TEST(SyncTestTrust, BlobFilesCountOnlyBytesThatMatchTheirHash) {
    QTemporaryDir directory;
    TestBlobFiles files(directory.path());
    const QString hash = files.put("receipt bytes");
    EXPECT_TRUE(files.hasVerifiedBytes(hash));
    EXPECT_FALSE(files.hasVerifiedBytes(sync::testing::hex('a')));
    EXPECT_FALSE(files.hasVerifiedBytes(u"../escape"_s));
    QFile file(files.path(hash));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write("!");
    file.close();
    EXPECT_FALSE(files.hasVerifiedBytes(hash));
}

}  // namespace
}  // namespace corvel::data::testing
