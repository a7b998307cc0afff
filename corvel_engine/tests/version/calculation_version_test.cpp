#include "corvel_engine/version/calculation_version.h"
#include "corvel_engine/tests/compact_json.h"
#include "corvel_engine/version/calculation_version_registry.h"
#include "corvel_engine/version/fingerprint_digest.h"
#include "corvel_engine/version/semantic_version.h"

#include <gtest/gtest.h>

#include <QSet>

namespace corvel::engine {
namespace {

using corvel::engine::fixtures::compact;

TEST(SemanticVersionTest, ParsesOnlyThreePlainNumbersWithinInt32) {
    const QString refused[] = {
        "01.0.0",
        "1.0",
        "1.0.0-beta",
        "1.0.0+build",
        "2147483648.0.0",
        "0.99999999999.0",
        "-1.0.0",
        "+1.0.0",
        "1.0.0\n",
        " 1.0.0",
        "",
        "1..0",
        "a.b.c",
        QString::fromUtf8("١.0.0"),
    };
    for (const QString& text : refused) {
        SCOPED_TRACE(text.toStdString());
        const VersionResult<SemanticVersion> parsed = SemanticVersion::parse(text);
        ASSERT_FALSE(parsed.isSuccess());
        EXPECT_EQ(parsed.failure(), VersionFailure(VersionFailureCode::malformedSemanticVersion,
                                                   "semantic_version_parse"));
    }
    const VersionResult<SemanticVersion> largest = SemanticVersion::parse(u"2147483647.0.0");
    ASSERT_TRUE(largest.isSuccess());
    EXPECT_EQ(largest->major(), 2147483647);
    EXPECT_EQ(largest->toString(), QStringLiteral("2147483647.0.0"));
    EXPECT_EQ(SemanticVersion::parse(u"0.0.0")->toString(), QStringLiteral("0.0.0"));
}

TEST(SemanticVersionTest, OrdersNumericallyAndHashesEqualValuesAlike) {
    const SemanticVersion v1_9 = SemanticVersion::parse(u"1.9.0").value();
    const SemanticVersion v1_10 = SemanticVersion::parse(u"1.10.0").value();
    EXPECT_GT(v1_10, v1_9);
    EXPECT_GT(v1_10.compareTo(v1_9), 0);
    EXPECT_LT(v1_9.compareTo(v1_10), 0);
    EXPECT_EQ(v1_9.compareTo(SemanticVersion::parse(u"1.9.0").value()), 0);
    EXPECT_LT(SemanticVersion::parse(u"1.0.9").value(), SemanticVersion::parse(u"1.1.0").value());
    EXPECT_EQ(SemanticVersion::parse(u"2.0.0").value(), SemanticVersion::parse(u"2.0.0").value());
    EXPECT_EQ(qHash(SemanticVersion::parse(u"1.2.3").value(), 7),
              qHash(SemanticVersion::parse(u"1.2.3").value(), 7));
}

TEST(CalculationVersionTest, ParseChecksTheIdBeforeTheTag) {
    struct Case {
        QString id;
        QString tag;
        VersionFailureCode code;
    };
    const Case refused[] = {
        {"Money-types", "money-types-v1", VersionFailureCode::malformedCalculationId},
        {"money--types", "money-types-v1", VersionFailureCode::malformedCalculationId},
        {"-money", "money-v1", VersionFailureCode::malformedCalculationId},
        {"money-", "money-v1", VersionFailureCode::malformedCalculationId},
        {"", "money-v1", VersionFailureCode::malformedCalculationId},
        {"Bad", "bad", VersionFailureCode::malformedCalculationId},
        {"money-types", "money-types", VersionFailureCode::malformedResultTag},
        {"money-types", "money-types-v", VersionFailureCode::malformedResultTag},
        {"money-types", "money-types-v1\n", VersionFailureCode::malformedResultTag},
        {"money-types", "v1", VersionFailureCode::malformedResultTag},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE((c.id + " / " + c.tag).toStdString());
        const VersionResult<CalculationVersion> parsed = CalculationVersion::parse(c.id, c.tag);
        ASSERT_FALSE(parsed.isSuccess());
        EXPECT_EQ(parsed.failure(), VersionFailure(c.code, "calculation_version_parse"));
    }
    const VersionResult<CalculationVersion> minimal = CalculationVersion::parse(u"a", u"a-v0");
    ASSERT_TRUE(minimal.isSuccess());
    EXPECT_EQ(minimal->version().toString(), QStringLiteral("1.0.0"));
}

TEST(CalculationVersionTest, TextsJsonAndEquality) {
    EXPECT_EQ(compact(CalculationVersionRegistry::moneyTypes().toJson()),
              QByteArray(R"({"calculation_id":"money-types","version":"1.0.0",)"
                         R"("result_tag":"money-types-v1"})"));
    EXPECT_EQ(
        CalculationVersionRegistry::lookupById(u"nightly-allocation").value().toString(),
        QStringLiteral("CalculationVersion(calculationId: nightly-allocation, version: 1.0.0)"));

    const CalculationVersion registered =
        CalculationVersionRegistry::lookupById(u"financial-metrics").value();
    const CalculationVersion sameFields =
        CalculationVersion::parse(u"financial-metrics", u"financial-metrics-v1").value();
    const CalculationVersion otherTag =
        CalculationVersion::parse(u"financial-metrics", u"financial-metrics-v2").value();
    EXPECT_EQ(registered, sameFields);
    EXPECT_EQ(qHash(registered, 3), qHash(sameFields, 3));
    EXPECT_NE(registered, otherTag);
}

TEST(CalculationVersionRegistryTest, HoldsTheTwelvePinnedVersionsInOrder) {
    const QList<std::pair<QString, QString>> expected{
        {"money-types", "money-types-v1"},
        {"apportionment", "apportionment-v1"},
        {"period-resolution", "period-v1"},
        {"scope-aggregation", "scope-v1"},
        {"stage-a-allocation", "stage-a-v1"},
        {"unique-rented-nights", "rented-nights-v1"},
        {"stage-b-rental-use", "rental-use-v1"},
        {"financial-metrics", "financial-metrics-v1"},
        {"comparison", "comparison-v1"},
        {"nightly-allocation", "nightly-v1"},
        {"ranking", "ranking-v1"},
        {"rate-analysis", "rate-v1"},
    };
    const QList<CalculationVersion>& all = CalculationVersionRegistry::all();
    ASSERT_EQ(all.size(), expected.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].calculationId(), expected[i].first);
        EXPECT_EQ(all[i].resultTag(), expected[i].second);
        EXPECT_EQ(all[i].version().toString(), QStringLiteral("1.0.0"));
        EXPECT_EQ(CalculationVersionRegistry::lookupById(expected[i].first).value(), all[i]);
    }
    EXPECT_EQ(CalculationVersionRegistry::moneyTypes(), all[0]);
    EXPECT_EQ(CalculationVersionRegistry::apportionment(), all[1]);
    // The same services also build these two directly.
    EXPECT_EQ(CalculationVersion::parse(u"stage-b-rental-use", u"rental-use-v1").value(), all[6]);
    EXPECT_EQ(CalculationVersion::parse(u"unique-rented-nights", u"rented-nights-v1").value(),
              all[5]);
}

TEST(CalculationVersionRegistryTest, UnknownIdsAreRefusedAndTheirValueIsAProgrammingFault) {
    for (const QString& id : {QString(), QStringLiteral("Rate-analysis"), QStringLiteral("rate-v1"),
                              QStringLiteral("rate-analysis ")}) {
        SCOPED_TRACE(id.toStdString());
        const VersionResult<CalculationVersion> found = CalculationVersionRegistry::lookupById(id);
        ASSERT_FALSE(found.isSuccess());
        EXPECT_EQ(found.failure(), VersionFailure(VersionFailureCode::unknownMandatoryCalculation,
                                                  "calculation_version_lookup_id"));
        try {
            (void)found.value();
            ADD_FAILURE() << "value() of a rejection must raise";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), "pinned_calculation_version_missing");
        }
    }
}

TEST(VersionFailureTest, JsonAndTextCarryTheCodeText) {
    const VersionFailure failure(VersionFailureCode::malformedResultTag,
                                 "calculation_version_parse");
    EXPECT_EQ(
        compact(failure.toJson()),
        QByteArray(R"({"code":"malformed_result_tag","operation":"calculation_version_parse"})"));
    EXPECT_EQ(failure.toString(),
              QStringLiteral("VersionFailure(code: malformed_result_tag, operation: "
                             "calculation_version_parse)"));
}

TEST(FingerprintDigestTest, IsLowerHexSha256OfTheUtf8TextInTheGivenKeyOrder) {
    EXPECT_EQ(fingerprintDigest(u"abc"),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // "é" is hashed as its two UTF-8 bytes.
    EXPECT_EQ(fingerprintDigest(QString::fromUtf8("é")),
              QStringLiteral("4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c"));
    const base::JsonObject ordered{{"b", 1}, {"a", "x"}};
    EXPECT_EQ(compactJsonDigest(base::JsonValue(ordered)),
              fingerprintDigest(u"{\"b\":1,\"a\":\"x\"}"));
    EXPECT_NE(compactJsonDigest(base::JsonValue(ordered)),
              fingerprintDigest(u"{\"a\":\"x\",\"b\":1}"));
}

}  // namespace
}  // namespace corvel::engine
