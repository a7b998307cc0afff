#include "brimwell_desktop/trust/membership_verifier.h"

#include "brimwell_desktop/tests/trust/membership_chain_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace brimwell::desktop::trust {
namespace {

using namespace testing;

struct MembershipGroup {
    ChainDevice owner = ChainDevice::fromLetter('o');
    ChainDevice desktop = ChainDevice::fromLetter('d');
    ChainDevice peer = ChainDevice::fromLetter('p');
    ChainDevice newcomer = ChainDevice::fromLetter('n');
    ChainDevice stranger = ChainDevice::fromLetter('s');
    MembershipVerifier verifier{std::make_shared<DeviceCrypto>()};

    // Epoch 1: the owner, the desktop and a peer.
    CanonicalMap first() const {
        return chainRecord(1, std::nullopt, owner,
                           {chainMember(owner, '1', "owner"), chainMember(desktop, '2', "replica"),
                            chainMember(peer, '3', "replica")});
    }
    // Epoch 2: the peer revoked at sequence 5 and a newcomer added.
    CanonicalMap second(const std::function<void(QList<CanonicalMap>&)>& edit = {}) const {
        QList<CanonicalMap> members{chainMember(owner, '1', "owner"),
                                    chainMember(desktop, '2', "replica"),
                                    chainMember(peer, '3', "replica", "revoked", "5"),
                                    chainMember(newcomer, '4', "replica")};
        if (edit) {
            edit(members);
        }
        return chainRecord(2, recordDigest(first()), owner, members);
    }
    QByteArray signedByOwner(const CanonicalMap& record) const {
        return chainElement(record, owner);
    }
    QString verifyCode(const QList<QByteArray>& chain) const {
        const auto verified = verifier.verify(chain, hexOf('e'), owner.key);
        return verified ? QStringLiteral("ok") : verified.error().code;
    }
};

TEST(MembershipVerifier, VerifiesAChainAndAnswersItsLastRecord) {
    const MembershipGroup group;
    const auto verified = group.verifier.verify(
        {group.signedByOwner(group.first()), group.signedByOwner(group.second())}, hexOf('e'),
        group.owner.key);
    ASSERT_TRUE(verified) << verified.error().code.toStdString();
    EXPECT_EQ(verified->digest(), recordDigest(group.second()));
    EXPECT_EQ(corvel::sync::canonicalBytes(verified->record()).value(),
              corvel::sync::canonicalBytes(group.second()).value());
    EXPECT_EQ(verified->environment(), hexOf('e'));
    EXPECT_EQ(verified->owner(), group.owner.device);
    EXPECT_EQ(verified->members().size(), 4);
    ASSERT_NE(verified->member(group.peer.device), nullptr);
    EXPECT_EQ(textAt(*verified->member(group.peer.device), "state"), "revoked");
    EXPECT_EQ(verified->member(group.stranger.device), nullptr);
    EXPECT_EQ(verified->chain().size(), 2);
    EXPECT_EQ(verified->chain()[0], group.signedByOwner(group.first()));
}

TEST(MembershipVerifier, RefusesEachBrokenChainWithItsCode) {
    const MembershipGroup group;
    const QByteArray first = group.signedByOwner(group.first());
    const auto replaceMember = [&](const ChainDevice& device, CanonicalMap member) {
        return [&device, member](QList<CanonicalMap>& members) {
            for (CanonicalMap& each : members) {
                if (textAt(each, "device") == device.device) {
                    each = member;
                }
            }
        };
    };
    const CanonicalMap strangerOwned = chainRecord(
        1, std::nullopt, group.stranger,
        {chainMember(group.stranger, '1', "owner"), chainMember(group.desktop, '2', "replica")});
    const CanonicalMap third = chainRecord(
        3, recordDigest(group.second()), group.owner,
        {chainMember(group.owner, '1', "owner"), chainMember(group.desktop, '2', "replica"),
         chainMember(group.peer, '3', "replica"), chainMember(group.newcomer, '4', "replica")});
    const CanonicalMap movedCutoff = chainRecord(
        3, recordDigest(group.second()), group.owner,
        {chainMember(group.owner, '1', "owner"), chainMember(group.desktop, '2', "replica"),
         chainMember(group.peer, '3', "replica", "revoked", "6"),
         chainMember(group.newcomer, '4', "replica")});

    const struct {
        const char* name;
        QList<QByteArray> chain;
        const char* code;
    } cases[] = {
        {"one record", {first}, "ok"},
        {"a revocation and a new member", {first, group.signedByOwner(group.second())}, "ok"},
        {"a previous digest naming another record",
         {first, group.signedByOwner(withField(group.second(), "previous", hexOf('a')))},
         "membership_chain_gap"},
        {"a skipped epoch",
         {first, group.signedByOwner(withField(group.second(), "epoch", "3"))},
         "membership_chain_gap"},
        {"a second first record",
         {first, group.signedByOwner(withField(withField(group.second(), "epoch", "1"), "previous",
                                               CanonicalValue()))},
         "membership_chain_gap"},
        {"a dropped member",
         {first, group.signedByOwner(group.second([&](QList<CanonicalMap>& members) {
              members.removeIf([&](const CanonicalMap& member) {
                  return textAt(member, "device") == group.peer.device;
              });
          }))},
         "membership_history_rewritten"},
        {"a changed origin",
         {first, group.signedByOwner(group.second(
                     replaceMember(group.desktop, chainMember(group.desktop, '9', "replica"))))},
         "membership_history_rewritten"},
        {"an undone revocation",
         {first, group.signedByOwner(group.second()), group.signedByOwner(third)},
         "membership_history_rewritten"},
        {"a moved cutoff",
         {first, group.signedByOwner(group.second()), group.signedByOwner(movedCutoff)},
         "membership_history_rewritten"},
        {"a record owned by another device",
         {chainElement(strangerOwned, group.stranger)},
         "wrong_authority"},
        {"another signer", {chainElement(group.first(), group.stranger)}, "invalid_signature"},
        {"another environment",
         {group.signedByOwner(withField(group.first(), "environment", hexOf('f')))},
         "wrong_authority"},
        {"the development channel",
         {group.signedByOwner(withField(group.first(), "channel", "development"))},
         "wrong_authority"},
        {"a revoked second owner",
         {group.signedByOwner(
             chainRecord(1, std::nullopt, group.owner,
                         {chainMember(group.owner, '1', "owner"),
                          chainMember(group.peer, '3', "owner", "revoked", "2")}))},
         "wrong_authority"},
        {"a garbage-collected record",
         {group.signedByOwner(
             withField(withField(group.first(), "gc_floor",
                                 CanonicalList{CanonicalMap{{"origin", hexOf('1')}, {"seq", "1"}}}),
                       "coverage", CanonicalList{hexOf('c')}))},
         "gc_proof_required"},
        {"bytes that are not canonical", {QByteArray("{ }")}, "invalid_membership"},
        {"a record outside the schema",
         {group.signedByOwner(withField(group.first(), "extra", "1"))},
         "invalid_membership"},
        {"no element", {}, "membership_capacity"},
        {"an empty element", {first, QByteArray()}, "membership_capacity"},
    };
    for (const auto& chain : cases) {
        EXPECT_EQ(group.verifyCode(chain.chain), chain.code) << chain.name;
    }
}

// Each refused point encoding, as the key of an otherwise valid member.
TEST(MembershipVerifier, RefusesAMemberKeyThatIsNoAcceptablePoint) {
    const MembershipGroup group;
    const auto high = [](const char* hexHighFirst) {
        QByteArray bytes = QByteArray::fromHex(hexHighFirst);
        std::reverse(bytes.begin(), bytes.end());
        return bytes;
    };
    QByteArray signBitOnly(32, '\0');
    signBitOnly[31] = '\x80';
    const QByteArray encodings[] = {
        QByteArray(32, '\0'),
        signBitOnly,
        QByteArray::fromHex("01") + QByteArray(31, '\0'),
        QByteArray::fromHex("26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05"),
        QByteArray::fromHex("c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a"),
        high("7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffec"),
        high("7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed"),
        high("7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"),
    };
    for (const QByteArray& encoding : encodings) {
        const ChainDevice bad = ChainDevice::fromKeyBytes(encoding);
        const CanonicalMap record =
            chainRecord(1, std::nullopt, group.owner,
                        {chainMember(group.owner, '1', "owner"), chainMember(bad, '2', "replica")});
        EXPECT_EQ(group.verifyCode({group.signedByOwner(record)}), "invalid_member_key")
            << encoding.toHex().toStdString();
    }
}

// The bound is checked on the sizes alone, before anything is decoded.
TEST(MembershipVerifier, BoundsTheWholeChainBeforeDecoding) {
    const MembershipGroup group;
    const QList<QByteArray> atLimit{QByteArray(kMembershipChainMaxBytes - 1, 'x'), "y"};
    const QList<QByteArray> overLimit{QByteArray(kMembershipChainMaxBytes - 1, 'x'), "yz"};

    const auto frozen = freezeMembershipChain(atLimit);
    ASSERT_TRUE(frozen);
    EXPECT_EQ(*frozen, atLimit);
    EXPECT_NE((*frozen)[0].constData(), atLimit[0].constData());
    EXPECT_EQ(freezeMembershipChain(overLimit).error().code, "membership_capacity");

    EXPECT_EQ(group.verifyCode(atLimit), "invalid_membership");
    EXPECT_EQ(group.verifyCode(overLimit), "membership_capacity");
}

TEST(MembershipVerifier, AcceptsOnlyChainsThatExtendTheStoredOne) {
    const MembershipGroup group;
    const auto verify = [&](const QList<QByteArray>& chain) {
        return group.verifier.verify(chain, hexOf('e'), group.owner.key).value();
    };
    const QByteArray first = group.signedByOwner(group.first());
    const QByteArray second = group.signedByOwner(group.second());
    const VerifiedMembership stored = verify({first, second});
    // The same history with the desktop under another origin: a different first element.
    const CanonicalMap otherFirst = chainRecord(
        1, std::nullopt, group.owner,
        {chainMember(group.owner, '1', "owner"), chainMember(group.desktop, '8', "replica"),
         chainMember(group.peer, '3', "replica")});

    const struct {
        const char* name;
        QList<QByteArray> next;
        const char* code;
    } cases[] = {
        {"the same chain", {first, second}, "ok"},
        {"a longer chain",
         {first, second,
          group.signedByOwner(chainRecord(
              3, recordDigest(group.second()), group.owner,
              {chainMember(group.owner, '1', "owner"), chainMember(group.desktop, '2', "replica"),
               chainMember(group.peer, '3', "replica", "revoked", "5"),
               chainMember(group.newcomer, '4', "replica", "revoked", "0")}))},
         "ok"},
        {"the last element dropped", {first}, "membership_rollback"},
        {"another first element",
         {group.signedByOwner(otherFirst),
          group.signedByOwner(chainRecord(
              2, recordDigest(otherFirst), group.owner,
              {chainMember(group.owner, '1', "owner"), chainMember(group.desktop, '8', "replica"),
               chainMember(group.peer, '3', "replica", "revoked", "5")}))},
         "membership_fork"},
    };
    for (const auto& next : cases) {
        const auto checked = requireMembershipExtension(&stored, verify(next.next));
        EXPECT_EQ(checked ? QStringLiteral("ok") : checked.error().code, next.code) << next.name;
    }
    EXPECT_TRUE(requireMembershipExtension(nullptr, verify({first})));
}

}  // namespace
}  // namespace brimwell::desktop::trust
