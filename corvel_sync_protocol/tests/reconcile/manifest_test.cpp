#include "corvel_sync_protocol/reconcile/manifest.h"

#include "corvel_sync_protocol/tests/wire/message_samples.h"

#include <gtest/gtest.h>

namespace corvel::sync {
namespace {

using namespace testing;

Manifest manifestOf(const CanonicalList& entries,
                    const CanonicalList& boundary = points({{kOriginA, 4}}),
                    const QString& membership = kMembership) {
    auto manifest = Manifest::create(kEnvironment, "production", membership, boundary, entries);
    if (!manifest) {
        ADD_FAILURE() << manifest.error().code.toStdString();
        std::abort();
    }
    return *manifest;
}

TEST(ManifestTest, EmptyManifestRootListsThePrefixDigestForEveryClass) {
    const QString prefixOnly = base::Sha256::hexDigest("brimwell-sync/1/manifest_class\n");
    EXPECT_EQ(manifestClassDigest({}).value(), prefixOnly);

    const Manifest empty = manifestOf({});
    CanonicalMap classes;
    for (const QString& contentClass : manifestContentClasses()) {
        classes.insert(contentClass, prefixOnly);
    }
    const CanonicalMap root{{"environment", kEnvironment}, {"channel", "production"},
                            {"membership", kMembership},   {"boundary", points({{kOriginA, 4}})},
                            {"classes", classes},          {"content_contract", "1"}};
    EXPECT_EQ(empty.root().value(), contentDigest(u"manifest_root", root).value());
}

TEST(ManifestTest, ClassDigestStreamsEntriesInKeyOrder) {
    const CanonicalMap first = entry("tombstones", '1');
    const CanonicalMap second = entry("tombstones", '2');
    QByteArray bytes = "brimwell-sync/1/manifest_class\n";
    bytes += canonicalBytes(first).value() + '\n' + canonicalBytes(second).value() + '\n';
    EXPECT_EQ(manifestClassDigest({first, second}).value(), base::Sha256::hexDigest(bytes));

    EXPECT_EQ(codeOf(manifestClassDigest({second, first})), "invalid_manifest_class_order");
    EXPECT_EQ(codeOf(manifestClassDigest({first, first})), "invalid_manifest_class_order");
    EXPECT_EQ(codeOf(manifestClassDigest({entry("blobs", '1'), entry("tombstones", '2')})),
              "invalid_manifest_class_order");
    EXPECT_EQ(codeOf(manifestClassDigest({entry("archive", '1')})), "invalid_enum");
}

TEST(ManifestTest, RootIgnoresEntryOrder) {
    const CanonicalList entries{entry("current_records", '1'), entry("current_records", '2', '6'),
                                entry("blobs", '1'), entry("operation_history", '3')};
    CanonicalList reversed = entries;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(manifestOf(entries).root().value(), manifestOf(reversed).root().value());
    EXPECT_NE(manifestOf(entries).root().value(),
              manifestOf(entries, points({{kOriginA, 5}})).root().value());
    EXPECT_EQ(entryKey(entry("blobs", '1')), QStringLiteral("blobs:") + hex('1'));
}

TEST(ManifestTest, ConstructionRefusals) {
    EXPECT_EQ(codeOf(Manifest::create(
                  kEnvironment, "production", kMembership, CanonicalList{},
                  {entry("current_records", '1'), entry("current_records", '1', '7')})),
              "duplicate_manifest_entry");
    EXPECT_TRUE(Manifest::create(kEnvironment, "production", kMembership, CanonicalList{},
                                 {entry("current_records", '1'), entry("tombstones", '1')}));
    EXPECT_EQ(codeOf(Manifest::create("E", "production", kMembership, CanonicalList{}, {})),
              "invalid_digest");
    EXPECT_EQ(codeOf(Manifest::create(kEnvironment, "beta", kMembership, CanonicalList{}, {})),
              "invalid_enum");
    EXPECT_EQ(codeOf(Manifest::create(kEnvironment, "production", kMembership,
                                      points({{kOriginB, 1}, {kOriginA, 1}}), {})),
              "unsorted_or_duplicate");
    EXPECT_EQ(codeOf(Manifest::create(kEnvironment, "production", kMembership, CanonicalList{},
                                      {CanonicalValue("entry")})),
              "expected_object");
    CanonicalMap badHash = entry("blobs", '1');
    badHash.insert("hash", "x");
    EXPECT_EQ(codeOf(Manifest::create(kEnvironment, "production", kMembership, CanonicalList{},
                                      {badHash})),
              "invalid_digest");
}

TEST(ManifestTest, ComparisonReportsEachKindOfDifference) {
    const Manifest first = manifestOf(
        {entry("current_records", '1'), entry("current_records", '2'), entry("blobs", '3')});
    const Manifest second =
        manifestOf({entry("current_records", '1'), entry("current_records", '2', '9'),
                    entry("tombstones", '4')});
    const auto difference = compareManifests(first, second);
    ASSERT_TRUE(difference);
    EXPECT_EQ(difference->onlyInFirst, QStringList{QStringLiteral("blobs:") + hex('3')});
    EXPECT_EQ(difference->onlyInSecond, QStringList{QStringLiteral("tombstones:") + hex('4')});
    EXPECT_EQ(difference->differing, QStringList{QStringLiteral("current_records:") + hex('2')});
    EXPECT_FALSE(difference->agrees());
    EXPECT_TRUE(compareManifests(first, first)->agrees());

    EXPECT_EQ(codeOf(compareManifests(first, manifestOf({}, points({{kOriginA, 5}})))),
              "incomparable_manifest_boundary");
    EXPECT_EQ(codeOf(compareManifests(first, manifestOf({}, points({{kOriginA, 4}}), hex('2')))),
              "incomparable_manifest_boundary");
}

}  // namespace
}  // namespace corvel::sync
