#include "brimwell_desktop/trust/trust_group_identity.h"

#include "brimwell_desktop/tests/sessions/sync_trust_group.h"

#include <gtest/gtest.h>

namespace brimwell::desktop::trust {
namespace {

using sessions::testing::SyncTrustGroup;
using testing::CanonicalMap;
using testing::hexOf;

QString groupOutcome(const std::expected<bool, corvel::workflows::GroupFailure>& answer) {
    if (!answer) {
        return answer.error().code;
    }
    return *answer ? QStringLiteral("true") : QStringLiteral("false");
}

struct IdentityGroup : SyncTrustGroup {
    TrustGroupIdentity identity{repository, signer};

    CanonicalMap message(const QString& issuer) const {
        return CanonicalMap{{"issuer", issuer},
                            {"environment", environment},
                            {"channel", "production"},
                            {"vote", "yes"}};
    }
};

TEST(TrustGroupIdentity, AnswersTheRosterOfTheWholeChain) {
    IdentityGroup group;
    group.enroll(2);
    const auto roster = group.identity.roster();
    ASSERT_TRUE(roster) << roster.error().code.toStdString();
    EXPECT_EQ(roster->localDevice(), group.desktop.device);
    EXPECT_EQ(roster->environment(), group.environment);
    EXPECT_EQ(roster->channel(), "production");
    ASSERT_EQ(roster->records().size(), 2);
    EXPECT_EQ(corvel::sync::contentDigest(u"membership", roster->records()[0]).value(),
              group.digest(1));
    EXPECT_EQ(corvel::sync::contentDigest(u"membership", roster->records()[1]).value(),
              group.digest(2));

    // Revoked: no roster, but the stored membership still answers for its members.
    group.enroll(3);
    EXPECT_EQ(group.identity.roster().error().code, "group_not_admitted");
    const CanonicalMap fromPeer = group.message(group.peer.device);
    EXPECT_EQ(groupOutcome(group.identity.verify(
                  group.peer.device, "group_vote", fromPeer,
                  SyncTrustGroup::signature(group.peer, "group_vote", fromPeer))),
              "true");

    group.store->bytes.reset();
    EXPECT_EQ(group.identity.roster().error().code, "identity_missing");
    EXPECT_EQ(groupOutcome(group.identity.verify(group.peer.device, "group_vote", fromPeer, "x")),
              "identity_missing");
}

TEST(TrustGroupIdentity, VerifiesOnlyMessagesThatNameTheirSignerInThisGroup) {
    IdentityGroup group;
    group.enroll(2);
    const auto signedBy = [&](const testing::TestKey& key, const CanonicalMap& message) {
        return SyncTrustGroup::signature(key, "group_vote", message);
    };
    CanonicalMap otherEnvironment = group.message(group.peer.device);
    otherEnvironment.insert("environment", hexOf('f'));
    CanonicalMap development = group.message(group.peer.device);
    development.insert("channel", "development");
    const testing::TestKey stranger = testing::testKey('s');

    const struct {
        const char* name;
        QString issuer;
        CanonicalMap message;
        QString signature;
        const char* answer;
    } cases[] = {
        {"an active member", group.peer.device, group.message(group.peer.device),
         signedBy(group.peer, group.message(group.peer.device)), "true"},
        {"a revoked member", group.leaver.device, group.message(group.leaver.device),
         signedBy(group.leaver, group.message(group.leaver.device)), "true"},
        {"a message naming another issuer", group.peer.device, group.message(group.owner.device),
         signedBy(group.peer, group.message(group.owner.device)), "false"},
        {"another environment", group.peer.device, otherEnvironment,
         signedBy(group.peer, otherEnvironment), "false"},
        {"the development channel", group.peer.device, development,
         signedBy(group.peer, development), "false"},
        {"a device outside the membership", stranger.device, group.message(stranger.device),
         signedBy(stranger, group.message(stranger.device)), "false"},
        {"another member's signature", group.peer.device, group.message(group.peer.device),
         signedBy(group.owner, group.message(group.peer.device)), "false"},
    };
    for (const auto& check : cases) {
        EXPECT_EQ(groupOutcome(group.identity.verify(check.issuer, "group_vote", check.message,
                                                     check.signature)),
                  check.answer)
            << check.name;
    }
}

TEST(TrustGroupIdentity, SignsConsensusRecordsAsThisDesktopOnly) {
    IdentityGroup group;
    group.enroll(2);
    const CanonicalMap own = group.message(group.desktop.device);
    const auto signature = group.identity.sign("group_vote", own);
    ASSERT_TRUE(signature) << signature.error().code.toStdString();
    EXPECT_TRUE(DeviceCrypto().verify(group.desktop.publicKey, u"group_vote", own, *signature));
    EXPECT_EQ(
        groupOutcome(group.identity.verify(group.desktop.device, "group_vote", own, *signature)),
        "true");

    EXPECT_EQ(group.identity.sign("group_vote", group.message(group.peer.device)).error().code,
              "wrong_authority");
    EXPECT_EQ(group.identity.sign("membership", own).error().code, "purpose_not_allowed");
    group.enroll(3);
    EXPECT_EQ(group.identity.sign("group_vote", own).error().code, "enrollment_required");
}

}  // namespace
}  // namespace brimwell::desktop::trust
