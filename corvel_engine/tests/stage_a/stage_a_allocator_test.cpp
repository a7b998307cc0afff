#include "corvel_engine/stage_a/stage_a_allocator.h"
#include "corvel_engine/tests/compact_json.h"
#include "corvel_engine/tests/stage_a/stage_a_test_support.h"

#include "corvel_base/crypto/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvel;
using namespace corvel::engine;
using namespace corvel::engine::testing;

namespace {

using M = StageAAllocationMethod;

}  // namespace

TEST(StageAAllocatorTest, EqualSplitGivesTheExtraUnitsByPositionAndKeepsTheSign) {
    struct Case {
        std::int64_t amount;
        QList<std::int64_t> shares;
        QList<QString> winners;
        QList<QString> warnings;
    };
    const Case cases[] = {
        {100, {34, 33, 33}, {"p1"}, {"stage_a.warning.remainder_distributed"}},
        {-100,
         {-34, -33, -33},
         {"p1"},
         {"stage_a.warning.signed_credit_or_refund", "stage_a.warning.remainder_distributed"}},
        {0, {0, 0, 0}, {}, {"stage_a.warning.zero_original"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        const StageAAllocationPreview preview =
            previewOf(requestFor(groupSnapshot(), M::equalSplit, c.amount));
        EXPECT_EQ(finalShares(preview), c.shares);
        EXPECT_EQ(preview.remainderWinnerIds(), c.winners);
        EXPECT_EQ(preview.stableRemainderOrder(), (QList<QString>{"p1", "p2", "p3"}));
        EXPECT_EQ(warningTexts(preview), c.warnings);
        EXPECT_EQ(preview.shares().front().receivedRemainderUnit(), !c.winners.isEmpty());
        EXPECT_FALSE(preview.shares().front().enteredPercentage().has_value());
    }
}

TEST(StageAAllocatorTest, PercentageSplitWeighsByTheCommonDenominator) {
    const StageAAllocationPreview preview =
        previewOf(requestFor(groupSnapshot(), M::percentageSplit, 1000,
                             {percent("p1", 1, 2), percent("p2", 1, 3), percent("p3", 1, 6)}));
    EXPECT_EQ(finalShares(preview), (QList<std::int64_t>{500, 333, 167}));
    QList<std::string> weights;
    for (const StageAShare& share : preview.shares()) {
        weights.append(share.enteredWeight()->toStdString());
        EXPECT_EQ(share.exactQuotaDenominator(), base::BigInteger(6));
        EXPECT_EQ(share.trace().reasonCode(), "stage_a.trace.percentage_split");
    }
    EXPECT_EQ(weights, (QList<std::string>{"3", "2", "1"}));
    // 1000 x 1 mod 6 = 4 beats 1000 x 2 mod 6 = 2 and 1000 x 3 mod 6 = 0.
    EXPECT_EQ(preview.remainderWinnerIds(), (QList<QString>{"p3"}));
    EXPECT_EQ(preview.stableRemainderOrder(), (QList<QString>{"p3", "p2", "p1"}));
    EXPECT_EQ(preview.shares()[1].enteredPercentage()->toString(), "1/3");
}

TEST(StageAAllocatorTest, DirectFixedAndRetainedSplitsKeepTheEnteredAmounts) {
    const StageAAllocationPreview direct = previewOf(requestFor(
        snapshotOf(StageATargetKind::directProperty, members({"p1"}), QStringLiteral("p1")),
        M::directProperty, -250));
    const base::JsonObject directLine = direct.shares().front().toJson();
    EXPECT_EQ(finalShares(direct), (QList<std::int64_t>{-250}));
    EXPECT_EQ(directLine.value("entered_weight"), base::JsonValue("1"));
    EXPECT_EQ(memberText(directLine, "entered_percentage"),
              R"({"numerator":"1","denominator":"1"})");
    EXPECT_EQ(memberText(directLine, "exact_quota"), R"({"numerator":"250","denominator":"1"})");
    EXPECT_EQ(direct.stableRemainderOrder(), (QList<QString>{"p1"}));

    const StageAAllocationPreview fixedParts =
        previewOf(requestFor(groupSnapshot(), M::fixedAmountSplit, 100, {},
                             {fixed("p3", 60), fixed("p1", 0), fixed("p2", 40)}));
    EXPECT_EQ(finalShares(fixedParts), (QList<std::int64_t>{0, 40, 60}));
    const base::JsonObject fixedLine = fixedParts.shares().back().toJson();
    EXPECT_TRUE(fixedLine.value("entered_weight").isNull());
    EXPECT_TRUE(fixedLine.value("entered_percentage").isNull());
    EXPECT_EQ(memberText(fixedLine, "entered_fixed_amount"),
              R"({"minor_units":"60","currency_code":"USD"})");
    EXPECT_TRUE(fixedParts.warnings().isEmpty());

    const StageAAllocationPreview shared =
        previewOf(requestFor(groupSnapshot(), M::sharedGroup, 1234));
    EXPECT_TRUE(shared.shares().isEmpty());
    const base::JsonObject json = shared.toJson();
    EXPECT_EQ(memberText(json, "reconciliation"),
              R"({"original_minor_units":"1234","allocated_minor_units":"0",)"
              R"("retained_minor_units":"1234","original_counted_once":true,"exact":true})");
    EXPECT_EQ(memberText(json, "retention_trace"),
              R"({"original_expense_id":"exp-1","target_kind":"property_group","target_id":"g1",)"
              R"("reason_code":"stage_a.trace.retained_group_shared"})");
    EXPECT_FALSE(json.contains("private_excluded_amount"));
}

TEST(StageAAllocatorTest, FingerprintsCoverTheRequestAndEveryOtherMember) {
    const StageAResult<StageAAllocationRequest> request =
        requestFor(groupSnapshot(), M::equalSplit, 100);
    const StageAAllocationPreview preview = previewOf(request);
    const QString inputDigest = base::Sha256::hexDigest(request->toCanonicalJson());
    EXPECT_EQ(preview.inputFingerprint(), inputDigest);
    EXPECT_EQ(preview.previewId(), "stage-a-preview:" + inputDigest.left(32));
    EXPECT_EQ(preview.shares()[2].allocationLineId(),
              "stage-a-line:" + inputDigest.left(32) + ":2");

    const base::JsonObject unsignedJson = preview.toJson(false);
    EXPECT_FALSE(unsignedJson.contains("fingerprint"));
    EXPECT_EQ(preview.fingerprint(),
              base::Sha256::hexDigest(base::writeCompactJson(base::JsonValue(unsignedJson))));
    EXPECT_EQ(preview.toJson().keys(),
              (QList<QString>{"schema_version", "preview_id", "input_fingerprint", "fingerprint",
                              "request", "requested_scope", "resolved_scope", "requested_period",
                              "resolved_period", "applicable_basis", "shares", "retained_amount",
                              "stable_remainder_order", "remainder_winner_ids", "warnings",
                              "retention_trace", "calculation_version", "apportionment_version",
                              "reconciliation"}));
    EXPECT_EQ(
        preview.shares().front().toJson().keys(),
        (QList<QString>{"allocation_line_id", "property_id", "position", "final_share",
                        "entered_weight", "entered_percentage", "entered_fixed_amount",
                        "exact_quota", "floor_magnitude_minor_units",
                        "fractional_remainder_numerator", "received_remainder_unit", "trace"}));
    EXPECT_EQ(preview.toCanonicalJson(), previewOf(request).toCanonicalJson());

    const StageAAllocationPreview otherAmount =
        previewOf(requestFor(groupSnapshot(), M::equalSplit, 101));
    EXPECT_NE(otherAmount.previewId(), preview.previewId());
}

TEST(StageAAllocatorTest, PreviewsAreByteIdenticalWhateverTheListingInputOrder) {
    QList<StageATargetProperty> properties;
    QList<StageAPercentageInput> percentages;
    const long denominators[] = {2, 4, 8, 16, 16};
    for (int i = 0; i < 5; ++i) {
        const QString id = QStringLiteral("listing-%1").arg(i);
        properties.append(StageATargetProperty(id, 10 - i));
        percentages.append(
            StageAPercentageInput(id, ExactRatio::create(1, denominators[i]).value()));
    }
    const auto canonicalFor = [](const QList<StageATargetProperty>& members,
                                 const QList<StageAPercentageInput>& ratios) {
        const StageATargetSnapshot snapshot =
            snapshotOf(StageATargetKind::selectedProperties, members);
        return previewOf(requestFor(snapshot, M::percentageSplit, 99999, ratios)).toCanonicalJson();
    };
    const QByteArray reference = canonicalFor(properties, percentages);
    std::reverse(properties.begin(), properties.end());
    std::rotate(percentages.begin(), percentages.begin() + 2, percentages.end());
    EXPECT_EQ(canonicalFor(properties, percentages), reference);
    std::swap(properties[0], properties[3]);
    std::reverse(percentages.begin(), percentages.end());
    EXPECT_EQ(canonicalFor(properties, percentages), reference);
}

TEST(StageAAllocatorTest, BuildingAreaSplitKeepsThePrivateAreaApart) {
    // Listed in the snapshot p2 first: lines follow the snapshot, the engine's
    // targets follow the sorted listing ids.
    const StageATargetSnapshot snapshot = snapshotOf(
        StageATargetKind::propertyGroup,
        {StageATargetProperty("p2", 0), StageATargetProperty("p1", 1)}, QStringLiteral("g1"));
    const StageAAllocationPreview preview =
        previewOf(buildingRequest(1001, fixtures::buildingInput(), snapshot));
    EXPECT_EQ(finalShares(preview), (QList<std::int64_t>{501, 400}));
    EXPECT_EQ(preview.privateExcludedAmount(), money(100));
    EXPECT_EQ(preview.shares()[0].allocationLineId().right(2), ":0");
    EXPECT_EQ(preview.shares()[0].enteredPercentage()->toString(), "1/2");
    EXPECT_EQ(preview.shares()[1].enteredPercentage()->toString(), "2/5");
    EXPECT_EQ(preview.shares()[0].trace().reasonCode(), "stage_a.trace.building_area_applied");
    // 1001 x 50 m2 leaves the largest remainder over the 100 m2 covered.
    EXPECT_EQ(preview.remainderWinnerIds(), (QList<QString>{"property:p2"}));
    EXPECT_EQ(preview.stableRemainderOrder(),
              (QList<QString>{"property:p2", "property:p1", "building-private-unallocated"}));
    const base::JsonObject json = preview.toJson();
    EXPECT_EQ(memberText(json, "private_excluded_amount"),
              R"({"minor_units":"100","currency_code":"USD"})");
    EXPECT_EQ(memberText(json, "reconciliation"),
              R"({"original_minor_units":"1001","allocated_minor_units":"901",)"
              R"("retained_minor_units":"0","private_excluded_minor_units":"100",)"
              R"("original_counted_once":true,"exact":true})");
    EXPECT_TRUE(json.value("retention_trace").isNull());
}

TEST(StageAAllocatorTest, StoredTextsAreTheDocumentsCompactTextForEveryMethod) {
    const struct {
        const char* name;
        StageAResult<StageAAllocationRequest> request;
    } cases[] = {
        {"equal split of a credit", requestFor(groupSnapshot(), M::equalSplit, -100)},
        {"percentage split",
         requestFor(groupSnapshot(), M::percentageSplit, 1000,
                    {percent("p1", 1, 2), percent("p2", 1, 3), percent("p3", 1, 6)})},
        {"fixed amounts", requestFor(groupSnapshot(), M::fixedAmountSplit, 100, {},
                                     {fixed("p3", 60), fixed("p1", 0), fixed("p2", 40)})},
        {"direct property", requestFor(snapshotOf(StageATargetKind::directProperty, members({"p1"}),
                                                  QStringLiteral("p1")),
                                       M::directProperty, 250)},
        {"retained", requestFor(groupSnapshot(), M::sharedGroup, 1234)},
        {"building area", buildingRequest(1001)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.request.has_value());
        EXPECT_EQ(c.request->toCanonicalJson(), fixtures::compact(c.request->toJson()));
        const StageAAllocationPreview preview = previewOf(c.request);
        EXPECT_EQ(preview.toCanonicalJson(), fixtures::compact(preview.toJson()));
        EXPECT_EQ(preview.fingerprint(),
                  base::Sha256::hexDigest(fixtures::compact(preview.toJson(false))));
    }
}
