#include "corvel_sync_protocol/canonical/content_digest.h"

#include "corvel_base/crypto/sha256.h"

#include <gtest/gtest.h>

namespace corvel::sync {
namespace {

using base::JsonArray;
using base::JsonObject;
using base::JsonValue;

template <typename T>
QString failure(const ProtocolResult<T>& result) {
    return result ? QStringLiteral("<accepted>") : result.error().code;
}

// {"a":["x","é"],"b":"2"} once made canonical.
const JsonValue kValue =
    JsonObject{{"b", "2"}, {"a", JsonArray{"x", QString::fromUtf16(u"\u00e9")}}};

// Expected digests were computed with sha256sum, e.g.
//   printf 'brimwell-sync/1/operation\n{"a":["x","\xc3\xa9"],"b":"2"}' | sha256sum
TEST(ContentDigest, HashesPrefixPurposeNewlineAndCanonicalBytes) {
    EXPECT_EQ(contentDigest(u"operation", kValue).value(),
              "484246299e1c73b1e5ad9e63f6b171c18333e9e2860edf5fac6478ec643c109e");
    EXPECT_EQ(contentDigest(u"unit_key", kValue).value(),
              "fb42236f3b456d614fc6c0512915f6d149d1d16fa56fb0c9f911cb97d9a198c1");

    auto signing = signingBytes(u"operation", *kValue.toObject());
    ASSERT_TRUE(signing.has_value());
    EXPECT_EQ(*signing,
              QByteArray("brimwell-sync/1/operation\n{\"a\":[\"x\",\"\xc3\xa9\"],\"b\":\"2\"}"));
    EXPECT_EQ(base::Sha256::hexDigest(*signing), contentDigest(u"operation", kValue).value());

    EXPECT_EQ(failure(contentDigest(u"operation", JsonObject{{"n", 1}})), "unsupported_json_value");
    EXPECT_EQ(failure(contentDigest(u"operation", QString(kCanonicalMaxBytes, u'a'))),
              "message_too_large");
}

TEST(ContentDigest, PurposeIsLowerCaseLettersAndUnderscores) {
    EXPECT_TRUE(isHashPurpose(u"unit_key"));
    EXPECT_TRUE(isHashPurpose(QString(48, u'a')));
    const QString refused[] = {"Unit_key", "unit-key", "unit2", "", QString(49, u'a'), "a b"};
    for (const auto& purpose : refused) {
        EXPECT_EQ(failure(contentDigest(purpose, kValue)), "invalid_hash_purpose")
            << purpose.toStdString();
        EXPECT_EQ(failure(signingBytes(purpose, JsonObject{})), "invalid_hash_purpose");
        EXPECT_EQ(failure(recordStreamDigest(purpose, {})), "invalid_hash_purpose");
        EXPECT_EQ(failure(boundedTreeDigest(purpose, kValue)), "invalid_hash_purpose");
    }
    // The purpose is tested before the value.
    EXPECT_EQ(failure(contentDigest(u"Bad", JsonValue(1))), "invalid_hash_purpose");
}

TEST(RecordStreamDigest, FeedsEachRowFollowedByANewline) {
    EXPECT_EQ(recordStreamDigest(u"manifest", {}).value(),
              "9411d1b468de218262111e0af7f7466bec8ae714b641d51749ff1996bd82c4b1");
    const JsonArray rows{JsonObject{{"a", "1"}}, JsonArray{"x", nullptr}};
    EXPECT_EQ(recordStreamDigest(u"manifest", rows).value(),
              "80f68f7fbbfa264ffc5f0bae0bd04330164a575dbd34cfc772617b9054cc57f9");

    auto streamed = RecordStreamDigest::start(u"manifest");
    ASSERT_TRUE(streamed.has_value());
    for (const auto& row : rows) {
        ASSERT_TRUE(streamed->add(row).has_value());
    }
    EXPECT_EQ(streamed->finish().value(), recordStreamDigest(u"manifest", rows).value());

    EXPECT_EQ(failure(recordStreamDigest(u"manifest", {"ok", 7})), "unsupported_json_value");
}

TEST(BoundedTreeDigest, EqualsTheCanonicalBytesUnderItsOwnPrefix) {
    EXPECT_EQ(boundedTreeDigest(u"atomic_mutation", kValue).value(),
              "cb1fcc1759eae7d2c796608353be2dd4cef7aa1499660962ec17e7fd9611f43b");

    QByteArray written;
    ASSERT_TRUE(writeBoundedTree(u"atomic_mutation", kValue, [&](QByteArrayView bytes) {
                    written.append(bytes);
                }).has_value());
    EXPECT_EQ(written,
              "brimwell-sync/1/atomic_mutation/atomic-tree-v1\n" + canonicalBytes(kValue).value());
}

TEST(BoundedTreeDigest, BudgetsTheWholeTreeAndEachLeafApart) {
    // Canonical form over 1 MiB: only a bounded tree can digest it.
    const JsonValue large = JsonObject{{"b", JsonArray{QString(921600, u'y')}},
                                       {"a", JsonArray{QString(921600, u'x')}}};
    EXPECT_EQ(failure(canonicalBytes(large)), "message_too_large");
    EXPECT_EQ(boundedTreeDigest(u"atomic_mutation", large).value(),
              "3bb20314879e70a82529e6164db6054bf8643c6aebe73bebbceaa6ef33cdcc37");

    // 72 leaves of 1,000,000 canonical bytes pass 64 MiB; the text is shared.
    const QString leaf(999998, u'z');
    JsonArray many;
    for (int i = 0; i < 72; ++i) {
        many.append(leaf);
    }
    qint64 handed = 0;
    const auto counting = [&](QByteArrayView bytes) { handed += bytes.size(); };
    EXPECT_EQ(failure(writeBoundedTree(u"internal_semantic_change", many, counting)),
              "aggregate_proof_capacity");
    EXPECT_LE(handed, kBoundedTreeMaxBytes);

    EXPECT_EQ(failure(boundedTreeDigest(u"atomic_mutation",
                                        JsonArray{QString(kCanonicalMaxBytes, u'a')})),
              "message_too_large");
}

TEST(BoundedTreeDigest, HoldsDepthAndKeyRules) {
    JsonValue deep = "leaf";
    for (int i = 0; i < 32; ++i) {
        deep = JsonArray{deep};
    }
    const ByteSink discard = [](QByteArrayView) {};
    EXPECT_TRUE(writeBoundedTree(u"internal_semantic_change", deep, discard).has_value());
    EXPECT_EQ(failure(writeBoundedTree(u"internal_semantic_change", JsonArray{deep}, discard)),
              "too_deep");
    EXPECT_EQ(failure(boundedTreeDigest(u"operation", JsonObject{{"bad key", "x"}})),
              "invalid_key");
    EXPECT_EQ(failure(boundedTreeDigest(u"operation", JsonObject{{"a", JsonArray{1}}})),
              "unsupported_json_value");
}

}  // namespace
}  // namespace corvel::sync
