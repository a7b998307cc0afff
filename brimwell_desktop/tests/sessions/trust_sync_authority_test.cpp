#include "brimwell_desktop/sessions/trust_sync_authority.h"

#include "brimwell_desktop/tests/sessions/sync_trust_group.h"
#include "brimwell_desktop/trust/trust_group_identity.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"
#include "corvel_sync_protocol/reconcile/dataset_replacement.h"
#include "corvel_workflows/sync_group/dataset_commit_verifier.h"

#include <gtest/gtest.h>

#include <functional>

namespace brimwell::desktop::sessions {
namespace {

using namespace testing;
using corvel::sync::testing::OperationRecipe;
using trust::testing::hexOf;

// "ok", or the code of the sync failure or protocol format failure thrown.
QString authorityOutcome(const std::function<void()>& action) {
    try {
        action();
        return QStringLiteral("ok");
    } catch (const corvel::sync::SyncFailure& failure) {
        return failure.code;
    } catch (const corvel::sync::ProtocolFormatError& failure) {
        return failure.code;
    }
}

QString authorityText(const CanonicalMap& map, const char* key) {
    const CanonicalValue value = map.value(QString::fromLatin1(key));
    return value.toString() ? *value.toString() : QString();
}

// A commit verifier that applies one real rule: the replacement's issuer, a
// member of the group, signed the replacement under "dataset_proposal". The
// certificate's "commit" names the configuration epoch.
class IssuerSignedCommits final : public corvel::workflows::DatasetCommitVerifier {
public:
    explicit IssuerSignedCommits(std::shared_ptr<corvel::workflows::GroupIdentity> identity)
        : identity_(std::move(identity)) {}

    std::expected<corvel::workflows::VerifiedDatasetCommit, corvel::workflows::GroupFailure> verify(
        const CanonicalMap& certificate) override {
        auto origin = verifyProposal(certificate);
        if (!origin) {
            return std::unexpected(origin.error());
        }
        const CanonicalValue commit = certificate.value("commit");
        const CanonicalValue replacement = certificate.value("replacement");
        return corvel::workflows::VerifiedDatasetCommit{
            certificate, *replacement.toObject(), *origin,
            authorityText(*commit.toObject(), "epoch").toULongLong()};
    }

    std::expected<QString, corvel::workflows::GroupFailure> verifyProposal(
        const CanonicalMap& proposal) override {
        const CanonicalValue value = proposal.value("replacement");
        const CanonicalMap replacement = value.toObject() ? *value.toObject() : CanonicalMap{};
        const QString issuer = authorityText(replacement, "issuer");
        const auto signedByIssuer = identity_->verify(issuer, "dataset_proposal", replacement,
                                                      authorityText(proposal, "signature"));
        const auto roster = identity_->roster();
        if (!signedByIssuer || !*signedByIssuer || !roster) {
            return std::unexpected(
                corvel::workflows::GroupFailure{"dataset_proposal_unauthorized"});
        }
        const CanonicalValue members = roster->records().back().value("members");
        for (const CanonicalValue& member : *members.toArray()) {
            if (authorityText(*member.toObject(), "device") == issuer) {
                return authorityText(*member.toObject(), "origin");
            }
        }
        return std::unexpected(corvel::workflows::GroupFailure{"dataset_proposal_unauthorized"});
    }

private:
    std::shared_ptr<corvel::workflows::GroupIdentity> identity_;
};

struct AuthorityGroup : SyncTrustGroup {
    TrustSyncAuthority authority{
        repository, signer,
        std::make_shared<IssuerSignedCommits>(
            std::make_shared<trust::TrustGroupIdentity>(repository, signer))};

    // A replacement proposed by the peer under the membership of the epoch.
    CanonicalMap replacement(int epoch) const {
        return CanonicalMap{{"version", "1"},
                            {"environment", environment},
                            {"channel", "production"},
                            {"membership", digest(epoch)},
                            {"issuer", peer.device},
                            {"run", hexOf('3')},
                            {"sequence", "2"},
                            {"previous", hexOf('4')},
                            {"schema", "61"},
                            {"content_contract", "1"},
                            {"source_sha256", hexOf('5')},
                            {"records_sha256", hexOf('6')},
                            {"documents_sha256", hexOf('8')}};
    }
    QString dataset(int epoch) const {
        return corvel::sync::DatasetReplacement::create(replacement(epoch)).value().id();
    }
    // A certificate of the peer's replacement committed at `commitEpoch`, whose baseline
    // lists the given signed operations.
    CanonicalMap certificate(int epoch, int commitEpoch,
                             const QList<CanonicalMap>& baseline) const {
        CanonicalList digests;
        for (const CanonicalMap& operation : baseline) {
            digests.append(corvel::sync::contentDigest(u"signed_operation", operation).value());
        }
        const CanonicalMap record = replacement(epoch);
        return CanonicalMap{
            {"replacement", record},
            {"signature", signature(peer, "dataset_proposal", record)},
            {"commit", CanonicalMap{{"epoch", QString::number(commitEpoch)},
                                    {"baseline", CanonicalMap{{"operations", digests}}}}}};
    }
};

TEST(TrustSyncAuthority, AnswersTheCurrentMembershipAndItsActivePeers) {
    AuthorityGroup group;
    group.enroll(2);
    EXPECT_EQ(group.authority.currentMembership(), group.digest(2));
    EXPECT_EQ(group.authority.activePeers(),
              QSet<QString>({group.owner.device, group.peer.device}));
    EXPECT_EQ(authorityOutcome([&] { group.authority.requireCurrentDataset(hexOf('9')); }), "ok");

    group.enroll(3);
    EXPECT_EQ(authorityOutcome([&] { group.authority.currentMembership(); }),
              "enrollment_required");
    EXPECT_EQ(authorityOutcome([&] { group.authority.activePeers(); }), "enrollment_required");

    AuthorityGroup guarded;
    guarded.enroll(2);
    TrustSyncAuthority withGuard(
        guarded.repository, guarded.signer,
        std::make_shared<IssuerSignedCommits>(
            std::make_shared<trust::TrustGroupIdentity>(guarded.repository, guarded.signer)),
        [](const QString& dataset) {
            if (dataset != hexOf('9')) {
                throw corvel::sync::SyncFailure{"dataset_replacement_required"};
            }
        });
    EXPECT_EQ(authorityOutcome([&] { withGuard.requireCurrentDataset(hexOf('9')); }), "ok");
    EXPECT_EQ(authorityOutcome([&] { withGuard.requireCurrentDataset(hexOf('8')); }),
              "dataset_replacement_required");
}

TEST(TrustSyncAuthority, JudgesEachSignedOperation) {
    const auto body = [](const OperationRecipe& recipe) { return recipe.body(); };
    AuthorityGroup group;
    OperationRecipe otherEnvironment = group.recipe(group.peerOrigin, 2);
    otherEnvironment.environment = hexOf('f');
    OperationRecipe withGeneration = group.recipe(group.peerOrigin, 2);
    withGeneration.generation = hexOf('c');

    const struct {
        const char* name;
        int epochs;  // of the stored chain
        CanonicalMap signedOperation;
        const char* code;
    } cases[] = {
        {"a peer's operation", 2,
         group.signedOperation(group.peer, body(group.recipe(group.peerOrigin, 2))), "ok"},
        {"an operation under the earlier membership", 2,
         group.signedOperation(group.peer, body(group.recipe(group.peerOrigin, 1))), "ok"},
        {"a revoked member at its cutoff", 2,
         group.signedOperation(group.leaver, body(group.recipe(group.leaverOrigin, 1, 2))), "ok"},
        {"a revoked member above its cutoff", 2,
         group.signedOperation(group.leaver, body(group.recipe(group.leaverOrigin, 1, 3))),
         "operation_not_authorized"},
        {"a revoked member under the membership that revoked it", 2,
         group.signedOperation(group.leaver, body(group.recipe(group.leaverOrigin, 2, 1))),
         "operation_not_authorized"},
        {"another member's signature", 2,
         group.signedOperation(group.owner, body(group.recipe(group.peerOrigin, 2))),
         "operation_not_authorized"},
        {"an origin outside the membership", 2,
         group.signedOperation(group.peer, body(group.recipe(hexOf('c'), 2))),
         "operation_not_authorized"},
        {"another environment", 2, group.signedOperation(group.peer, body(otherEnvironment)),
         "operation_not_authorized"},
        {"a membership outside the chain", 1,
         group.signedOperation(group.peer, body(group.recipe(group.peerOrigin, 2))),
         "unknown_membership"},
        {"a dataset operation outside its certificate", 2,
         group.signedOperation(group.peer, body(withGeneration)), "dataset_certificate_required"},
        {"a desktop that is no longer a member", 3,
         group.signedOperation(group.peer, body(group.recipe(group.peerOrigin, 2))),
         "enrollment_required"},
        {"a signature that is no key text", 2,
         CanonicalMap{{"operation", body(group.recipe(group.peerOrigin, 2))}, {"signature", "x"}},
         "invalid_token"},
    };
    for (const auto& operation : cases) {
        group.enroll(operation.epochs);
        EXPECT_EQ(
            authorityOutcome([&] { group.authority.verifyOperation(operation.signedOperation); }),
            operation.code)
            << operation.name;
    }
}

// Another writer stores a longer chain between the two reads of one check.
TEST(TrustSyncAuthority, RefusesAnOperationWhenTheMembershipMovesDuringItsCheck) {
    AuthorityGroup group;
    group.enroll(1);
    const CanonicalMap operation =
        group.signedOperation(group.peer, group.recipe(group.peerOrigin, 1).body());
    EXPECT_EQ(authorityOutcome([&] { group.authority.verifyOperation(operation); }), "ok");

    group.shiftAfterRead(1, 2);
    EXPECT_EQ(authorityOutcome([&] { group.authority.verifyOperation(operation); }),
              "trust_changed");
    EXPECT_EQ(authorityOutcome([&] { group.authority.verifyOperation(operation); }), "ok");
}

TEST(TrustSyncAuthority, JudgesClockCalibrationsAndCheckpoints) {
    AuthorityGroup group;
    group.enroll(2);
    const struct {
        const char* name;
        CanonicalMap calibration;
        const char* code;
    } calibrations[] = {
        {"anchored by the owner",
         group.calibration(group.owner, group.owner.device, group.peerOrigin, "anchored", 2), "ok"},
        {"anchored by a member that is not the owner",
         group.calibration(group.peer, group.peer.device, group.peerOrigin, "anchored", 2),
         "clock_not_authorized"},
        {"uncertain from the origin's own device after an anchor",
         group.calibration(group.peer, group.peer.device, group.peerOrigin, "uncertain", 2,
                           hexOf('9')),
         "ok"},
        {"uncertain without a previous anchor",
         group.calibration(group.peer, group.peer.device, group.peerOrigin, "uncertain", 2),
         "clock_not_authorized"},
        {"uncertain from another device",
         group.calibration(group.owner, group.owner.device, group.peerOrigin, "uncertain", 2,
                           hexOf('9')),
         "clock_not_authorized"},
        {"for a revoked origin",
         group.calibration(group.owner, group.owner.device, group.leaverOrigin, "anchored", 2),
         "clock_not_authorized"},
        {"signed by another key",
         group.calibration(group.peer, group.owner.device, group.peerOrigin, "anchored", 2),
         "clock_not_authorized"},
        {"under an unknown membership",
         group.calibration(group.owner, group.owner.device, group.peerOrigin, "anchored", 3),
         "unknown_membership"},
        {"without a signature", CanonicalMap{{"anchor", CanonicalMap{}}},
         "unknown_or_missing_field"},
    };
    for (const auto& calibration : calibrations) {
        EXPECT_EQ(
            authorityOutcome([&] { group.authority.verifyClockProof(calibration.calibration); }),
            calibration.code)
            << calibration.name;
    }

    // The envelope of a checkpoint from `sender`, its body not yet signed.
    const auto checkpointEnvelope = [&](const QString& sender) {
        return CanonicalMap{{"wire", "brimwell-sync/1"},
                            {"channel", "production"},
                            {"environment", group.environment},
                            {"sender", sender},
                            {"session", hexOf('5')},
                            {"request", hexOf('6')},
                            {"kind", "checkpoint"},
                            {"body", CanonicalMap{{"membership_hash", group.digest(2)},
                                                  {"applied", CanonicalList{}},
                                                  {"staged", CanonicalList{}}}}};
    };
    const auto withSignature = [](CanonicalMap envelope, const QString& signature) {
        const CanonicalValue bodyValue = envelope.value("body");
        CanonicalMap body = *bodyValue.toObject();
        body.insert("signature", signature);
        envelope.insert("body", body);
        return trust::testing::canonical(envelope);
    };
    const auto checkpoint = [&](const TestKey& signer, const QString& sender) {
        const CanonicalMap envelope = checkpointEnvelope(sender);
        return withSignature(envelope, SyncTrustGroup::signature(signer, "checkpoint", envelope));
    };
    const struct {
        const char* name;
        QString peer;
        QByteArray message;
        const char* code;
    } checkpoints[] = {
        {"from the session's peer", group.peer.device, checkpoint(group.peer, group.peer.device),
         "ok"},
        {"sent by another device than the peer", group.owner.device,
         checkpoint(group.peer, group.peer.device), "checkpoint_not_authorized"},
        {"signed by another device", group.peer.device, checkpoint(group.owner, group.peer.device),
         "checkpoint_not_authorized"},
        {"from a revoked member", group.leaver.device,
         checkpoint(group.leaver, group.leaver.device), "checkpoint_not_authorized"},
        {"bytes that are no message", group.peer.device, QByteArray("[]"), "expected_object"},
    };
    for (const auto& message : checkpoints) {
        EXPECT_EQ(authorityOutcome(
                      [&] { group.authority.verifyCheckpoint(message.peer, message.message); }),
                  message.code)
            << message.name;
    }
    // This desktop's own checkpoint, signed through the authority, passes the same check; one
    // that claims another sender is not signed at all.
    const CanonicalMap own = checkpointEnvelope(group.desktop.device);
    EXPECT_EQ(authorityOutcome([&] {
                  group.authority.verifyCheckpoint(group.desktop.device,
                                                   withSignature(own, group.authority.sign(own)));
              }),
              "ok");
    EXPECT_EQ(
        authorityOutcome([&] { group.authority.sign(checkpointEnvelope(group.peer.device)); }),
        "wrong_authority");

    EXPECT_EQ(
        authorityOutcome([&] { group.authority.verifyClock(corvel::sync::testing::clock(5)); }),
        "ok");
    EXPECT_EQ(authorityOutcome([&] {
                  group.authority.verifyClock(CanonicalMap{{"millis", "1"}});
              }),
              "unknown_or_missing_field");
}

TEST(TrustSyncAuthority, JudgesOperationsInsideACommittedDataset) {
    AuthorityGroup group;
    group.enroll(2);
    const auto datasetOperation = [&](const TestKey& key, const QString& origin, int epoch,
                                      std::uint64_t seq, const QString& dataset) {
        OperationRecipe recipe = group.recipe(origin, epoch, seq);
        recipe.generation = dataset;
        return group.signedOperation(key, recipe.body());
    };
    const QString dataset = group.dataset(2);
    // The peer's baseline: its first operation; the leaver is revoked in epoch 2.
    const CanonicalMap baseline = datasetOperation(group.peer, group.peerOrigin, 2, 1, dataset);
    const CanonicalMap atEpoch2 = group.certificate(2, 2, {baseline});
    const CanonicalMap atEpoch1 = group.certificate(2, 1, {baseline});

    const struct {
        const char* name;
        CanonicalMap certificate;
        CanonicalMap operation;
        const char* code;
    } cases[] = {
        {"a baseline operation", atEpoch2, baseline, "ok"},
        {"a later operation of the peer", atEpoch2,
         datasetOperation(group.peer, group.peerOrigin, 2, 2, dataset), "ok"},
        {"another dataset", atEpoch2,
         datasetOperation(group.peer, group.peerOrigin, 2, 2, hexOf('c')),
         "dataset_scope_mismatch"},
        {"an operation made before the commit", atEpoch2,
         datasetOperation(group.peer, group.peerOrigin, 1, 2, dataset),
         "dataset_operation_before_commit"},
        {"an origin revoked by the commit's configuration", atEpoch2,
         datasetOperation(group.leaver, group.leaverOrigin, 2, 1, dataset),
         "dataset_origin_revoked"},
        {"an origin revoked after the commit", atEpoch1,
         datasetOperation(group.leaver, group.leaverOrigin, 1, 3, dataset),
         "operation_not_authorized"},
        {"a certificate its issuer did not sign",
         [&] {
             CanonicalMap forged = atEpoch2;
             forged.insert("signature", SyncTrustGroup::signature(group.owner, "dataset_proposal",
                                                                  group.replacement(2)));
             return forged;
         }(),
         baseline, "dataset_proposal_unauthorized"},
    };
    for (const auto& operation : cases) {
        EXPECT_EQ(authorityOutcome([&] {
                      group.authority.verifyDatasetOperation(operation.certificate,
                                                             operation.operation);
                  }),
                  operation.code)
            << operation.name;
    }
    EXPECT_EQ(authorityOutcome([&] {
                  EXPECT_EQ(group.authority.verifyReplacement(atEpoch2), group.peerOrigin);
              }),
              "ok");
}

TEST(TrustSyncAuthority, JudgesAProposedBaseline) {
    AuthorityGroup group;
    group.enroll(2);
    const CanonicalMap clock =
        group.calibration(group.owner, group.owner.device, group.peerOrigin, "anchored", 2);
    const CanonicalValue clockAnchor = clock.value("anchor");
    const QString anchor =
        corvel::sync::contentDigest(u"clock_anchor", *clockAnchor.toObject()).value();
    // The peer's baseline of three operations; `edit` changes the recipe at an index.
    const auto baseline = [&](const std::function<void(int, OperationRecipe&)>& edit = {}) {
        ProposedDatasetBaseline made;
        made.clocks = {clock};
        QString previous;
        for (int index = 0; index < 3; ++index) {
            OperationRecipe recipe = group.recipe(group.peerOrigin, 2, index + 1);
            recipe.generation = group.dataset(2);
            recipe.prev = index == 0 ? CanonicalValue() : CanonicalValue(previous);
            recipe.clock = corvel::sync::testing::clock(1000 + index);
            recipe.clock.insert("anchor", anchor);
            if (edit) {
                edit(index, recipe);
            }
            previous = corvel::sync::contentDigest(u"operation", recipe.body()).value();
            made.operations.append(group.signedOperation(group.peer, recipe.body()));
        }
        return made;
    };
    const auto proposal = [&](const ProposedDatasetBaseline& made) {
        const CanonicalMap record = group.replacement(2);
        return CanonicalMap{
            {"replacement", record},
            {"signature", SyncTrustGroup::signature(group.peer, "dataset_proposal", record)},
            {"baseline_sha256",
             corvel::sync::contentDigest(u"dataset_baseline_proof", made.manifest()).value()},
            {"baseline", made.manifest()}};
    };
    const struct {
        const char* name;
        ProposedDatasetBaseline baseline;
        const char* code;
    } cases[] = {
        {"the issuer's chain", baseline(), "ok"},
        {"a second operation naming sequence 2 in its context",
         baseline([](int index, OperationRecipe& recipe) {
             if (index == 1) {
                 recipe.context = corvel::sync::testing::points({{recipe.origin, 2}});
             }
         }),
         "dataset_baseline_chain_invalid"},
        {"a context that names another origin", baseline([&](int index, OperationRecipe& recipe) {
             if (index == 1) {
                 recipe.context =
                     corvel::sync::testing::points({{group.ownerOrigin, 1}, {recipe.origin, 1}});
             }
         }),
         "dataset_baseline_chain_invalid"},
        {"a clock on an anchor outside the baseline",
         baseline([](int index, OperationRecipe& recipe) {
             if (index == 2) {
                 recipe.clock.insert("anchor", hexOf('9'));
             }
         }),
         "dataset_baseline_chain_invalid"},
        {"a broken previous link", baseline([](int index, OperationRecipe& recipe) {
             if (index == 2) {
                 recipe.prev = hexOf('9');
             }
         }),
         "dataset_baseline_chain_invalid"},
    };
    for (const auto& proposed : cases) {
        EXPECT_EQ(authorityOutcome([&] {
                      group.authority.verifyProposedBaseline(proposal(proposed.baseline),
                                                             proposed.baseline);
                  }),
                  proposed.code)
            << proposed.name;
    }
    // The proposal commits to another baseline than the one offered.
    const ProposedDatasetBaseline offered = baseline();
    ProposedDatasetBaseline shorter = offered;
    shorter.operations.removeLast();
    EXPECT_EQ(authorityOutcome(
                  [&] { group.authority.verifyProposedBaseline(proposal(offered), shorter); }),
              "dataset_baseline_commit_mismatch");
}

}  // namespace
}  // namespace brimwell::desktop::sessions
