#include "corvel_engine/stage_a/stage_a_commit_contract.h"
#include "corvel_engine/tests/stage_a/stage_a_test_support.h"

#include "corvel_base/crypto/sha256.h"

#include <gtest/gtest.h>

using namespace corvel;
using namespace corvel::engine;
using namespace corvel::engine::testing;

namespace {

using M = StageAAllocationMethod;

StageACommitObservation observationOf(const StageAAllocationPreview& preview) {
    const StageAAllocationRequest& request = preview.request();
    return StageACommitObservation(request.originalExpenseId(), request.sourceRevision(),
                                   request.originalAmount(), request.targetSnapshot().snapshotId(),
                                   request.targetSnapshot().authorityRevision(),
                                   preview.inputFingerprint(), request.calculationVersion());
}

// The preview with its members replaced and, when asked, its fingerprint made to
// fit again, as a hand-edited stored preview would be.
StageAAllocationPreview edited(const StageAAllocationPreview& preview, QList<StageAShare> shares,
                               std::optional<Money> privateExcluded, bool refingerprint) {
    const StageAAllocationPreview copy(
        preview.previewId(), preview.inputFingerprint(), preview.fingerprint(), preview.request(),
        std::move(shares), preview.retainedAmount(), std::move(privateExcluded),
        preview.stableRemainderOrder(), preview.remainderWinnerIds(), preview.warnings(),
        preview.retentionTrace(), preview.apportionmentVersion());
    return refingerprint ? copy.withFingerprint(copy.computeFingerprint()) : copy;
}

StageAShare withAmount(const StageAShare& share, std::int64_t amount) {
    return StageAShare(share.allocationLineId(), share.propertyId(), share.position(),
                       money(amount), share.enteredWeight(), share.enteredPercentage(),
                       share.enteredFixedAmount(), share.exactQuotaNumerator(),
                       share.exactQuotaDenominator(), share.floorMagnitudeMinorUnits(),
                       share.fractionalRemainderNumerator(), share.receivedRemainderUnit(),
                       share.trace());
}

QString failureText(const StageAResult<StageACommitDecision>& result) {
    if (result) {
        return QStringLiteral("accepted");
    }
    EXPECT_EQ(result.error().operation(), "stage_a_commit_evaluate");
    EXPECT_TRUE(result.error().safeIds().isEmpty());
    return base::enumText(result.error().code());
}

}  // namespace

TEST(StageACommitContractTest, AcceptsAnUntouchedPreviewAsANewVersion) {
    const StageAAllocationPreview preview =
        previewOf(requestFor(groupSnapshot(), M::equalSplit, 100));
    const StageAResult<StageACommitDecision> decision =
        StageACommitContract::evaluate(observationOf(preview), "commit-key:1", preview);
    ASSERT_TRUE(decision.has_value());
    const base::JsonObject json = decision->toJson();
    EXPECT_EQ(json.keys(),
              (QList<QString>{"schema_version", "action", "idempotency_key", "preview_fingerprint",
                              "original_expense_id", "original_amount_unchanged", "target_snapshot",
                              "allocation_lines", "retained_amount", "calculation_version",
                              "atomic_write_required", "partial_write_permitted",
                              "persistence_owner", "workflow_consumer", "prior_receipt"}));
    EXPECT_EQ(json.value("schema_version"), base::JsonValue("stage-a-commit-contract-v1"));
    EXPECT_EQ(json.value("action"), base::JsonValue("commit_new"));
    EXPECT_EQ(json.value("preview_fingerprint"), base::JsonValue(preview.fingerprint()));
    EXPECT_EQ(json.value("partial_write_permitted"), base::JsonValue(false));
    EXPECT_EQ(memberText(json, "allocation_lines"),
              base::writeCompactJson(preview.toJson().value("shares")));
    EXPECT_EQ(json.value("persistence_owner"), base::JsonValue("section-04"));
}

TEST(StageACommitContractTest, RefusesTamperedPreviewsAndMalformedStateAsInvalid) {
    const StageAAllocationPreview preview =
        previewOf(requestFor(groupSnapshot(), M::equalSplit, 100));
    const StageACommitObservation observation = observationOf(preview);

    QString oneCharacterOff = preview.fingerprint();
    oneCharacterOff[10] = oneCharacterOff[10] == u'0' ? u'1' : u'0';
    QList<StageAShare> moved = preview.shares();
    moved[0] = withAmount(moved[0], 33);
    moved[1] = withAmount(moved[1], 34);
    QString upperCaseInput = preview.inputFingerprint().toUpper();
    const StageACommitObservation upperCaseObservation(
        observation.originalExpenseId(), observation.sourceRevision(), observation.originalAmount(),
        observation.targetSnapshotId(), observation.targetAuthorityRevision(), upperCaseInput,
        observation.calculationVersion());

    struct Case {
        const char* what;
        StageAResult<StageACommitDecision> result;
    };
    const Case cases[] = {
        {"one fingerprint character changed",
         StageACommitContract::evaluate(observation, "key-1",
                                        preview.withFingerprint(oneCharacterOff))},
        {"lines changed, fingerprint kept",
         StageACommitContract::evaluate(observation, "key-1",
                                        edited(preview, moved, std::nullopt, false))},
        // The lines still add up and the digest fits them, but they are not what
        // the allocator makes of the request.
        {"lines changed, fingerprint recomputed",
         StageACommitContract::evaluate(observation, "key-1",
                                        edited(preview, moved, std::nullopt, true))},
        {"private excluded amount on an equal split",
         StageACommitContract::evaluate(observation, "key-1",
                                        edited(preview, preview.shares(), money(0), true))},
        {"idempotency key of 129 characters",
         StageACommitContract::evaluate(observation, QString(129, u'k'), preview)},
        {"idempotency key starting with a hyphen",
         StageACommitContract::evaluate(observation, "-key", preview)},
        {"upper-case input fingerprint",
         StageACommitContract::evaluate(upperCaseObservation, "key-1", preview)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failureText(c.result), "invalid_commit_state");
    }
    EXPECT_EQ(failureText(StageACommitContract::evaluate(observation, QString(128, u'k'), preview)),
              "accepted");
}

TEST(StageACommitContractTest, RefusesAPreviewOfAnotherStateAsStale) {
    const StageAAllocationPreview preview =
        previewOf(requestFor(groupSnapshot(), M::equalSplit, 100));
    const StageACommitObservation now = observationOf(preview);
    const auto observed = [&now](std::int64_t sourceRevision, const Money& amount,
                                 const QString& snapshotId, std::int64_t authorityRevision,
                                 const QString& inputFingerprint,
                                 const CalculationVersion& version) {
        return StageACommitObservation(now.originalExpenseId(), sourceRevision, amount, snapshotId,
                                       authorityRevision, inputFingerprint, version);
    };
    const QString otherInput(64, u'a');
    struct Case {
        const char* what;
        StageACommitObservation observation;
    };
    const Case cases[] = {
        {"expense one revision ahead", observed(8, now.originalAmount(), "snap-1", 3,
                                                now.inputFingerprint(), now.calculationVersion())},
        {"same minor units in another currency",
         observed(7, money(100, "EUR"), "snap-1", 3, now.inputFingerprint(),
                  now.calculationVersion())},
        {"another target snapshot", observed(7, now.originalAmount(), "snap-2", 3,
                                             now.inputFingerprint(), now.calculationVersion())},
        {"target authority moved on", observed(7, now.originalAmount(), "snap-1", 4,
                                               now.inputFingerprint(), now.calculationVersion())},
        {"another input",
         observed(7, now.originalAmount(), "snap-1", 3, otherInput, now.calculationVersion())},
        {"another version",
         observed(7, now.originalAmount(), "snap-1", 3, now.inputFingerprint(),
                  CalculationVersion::parse(u"stage-a-allocation", u"stage-a-v2").value())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failureText(StageACommitContract::evaluate(c.observation, "key-1", preview)),
                  "stale_preview");
    }
}

TEST(StageACommitContractTest, RecomputesABuildingPreviewFromItsBasis) {
    const StageAAllocationPreview preview = previewOf(buildingRequest(1001));
    const StageAResult<StageACommitDecision> decision =
        StageACommitContract::evaluate(observationOf(preview), "key-1", preview);
    ASSERT_TRUE(decision.has_value());
    const base::JsonObject json = decision->toJson();
    EXPECT_EQ(memberText(json, "private_excluded_amount"),
              R"({"minor_units":"100","currency_code":"USD"})");
    EXPECT_EQ(memberText(json, "building_basis"),
              base::writeCompactJson(preview.request().buildingBasis()->toJson()));

    // The layout was edited after the preview: the same lines now stand on a
    // request whose basis says B is 45 m2. Every digest is made to fit and the
    // lines still add up, but the split is no longer what the basis gives.
    BuildingAreaBasisInput edited = fixtures::buildingInput();
    edited.portions[1] = BuildingPhysicalPortion("B", fixtures::squareMetres(45));
    const StageAAllocationRequest editedRequest = buildingRequest(1001, edited).value();
    const QString inputDigest = base::Sha256::hexDigest(editedRequest.toCanonicalJson());
    const StageAAllocationPreview stale(
        "stage-a-preview:" + inputDigest.left(32), inputDigest, QString(), editedRequest,
        preview.shares(), std::nullopt, preview.privateExcludedAmount(),
        preview.stableRemainderOrder(), preview.remainderWinnerIds(), preview.warnings(),
        std::nullopt, preview.apportionmentVersion());
    const StageAAllocationPreview restamped = stale.withFingerprint(stale.computeFingerprint());
    EXPECT_EQ(
        failureText(StageACommitContract::evaluate(observationOf(restamped), "key-1", restamped)),
        "invalid_commit_state");
}
