#include "corvel_data/replica/shared_import_value_v1.h"

#include "corvel_data/tests/replica/import_value_fixtures.h"
#include "corvel_data/tests/replica/replica_mutations.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using namespace testing;
using sync::CanonicalMap;
using sync::CanonicalValue;

struct ImportValueCase {
    const char* name;
    ImportKind kind;
    CanonicalMap content;
    bool accepted;
};

CanonicalMap importValueWithout(CanonicalMap map, const char* key) {
    map.remove(QString::fromLatin1(key));
    return map;
}

TEST(SharedImportValueV1Test, FieldRulesAcceptExactlyTheWrittenForms) {
    const QString instant = import_ids::at;
    const CanonicalValue none;
    const QList<ImportValueCase> cases{
        {"batch", ImportKind::batch, batchContent(), true},
        {"mapping", ImportKind::mapping, mappingContent(), true},
        {"row", ImportKind::row, rowContent(), true},
        {"link", ImportKind::link, linkContent(), true},
        {"extra key", ImportKind::batch, batchContent({{"safe_failure_code", none}}), false},
        {"missing key", ImportKind::row, importValueWithout(rowContent(), "currency_code"), false},
        {"codec 2", ImportKind::link, linkContent({{"codec_version", "2"}}), false},
        {"profile of 80", ImportKind::batch,
         batchContent({{"source_profile_id", QString(80, u'p')}}), true},
        {"profile of 81", ImportKind::batch,
         batchContent({{"source_profile_id", QString(81, u'p')}}), false},
        {"profile of spaces", ImportKind::batch, batchContent({{"source_profile_id", "   "}}),
         false},
        {"spaced profile", ImportKind::batch, batchContent({{"source_profile_id", " p "}}), true},
        {"amount -12", ImportKind::row, rowContent({{"gross_amount_minor", "-12"}}), true},
        {"amount 0", ImportKind::row, rowContent({{"platform_fee_minor", "0"}}), true},
        {"amount -0", ImportKind::row, rowContent({{"gross_amount_minor", "-0"}}), false},
        {"amount 007", ImportKind::row, rowContent({{"gross_amount_minor", "007"}}), false},
        {"amount +5", ImportKind::row, rowContent({{"gross_amount_minor", "+5"}}), false},
        {"amount beyond 64 bits", ImportKind::row,
         rowContent({{"gross_amount_minor", "9223372036854775808"}}), false},
        {"amount as number", ImportKind::row,
         rowContent({{"gross_amount_minor", CanonicalValue(std::int64_t{5})}}), false},
        {"row index 0", ImportKind::row, rowContent({{"row_index", "0"}}), true},
        {"row index -1", ImportKind::row, rowContent({{"row_index", "-1"}}), false},
        {"version 0", ImportKind::mapping, mappingContent({{"version", "0"}}), false},
        {"confirmed as text", ImportKind::mapping, mappingContent({{"user_confirmed", "true"}}),
         false},
        {"instant without milliseconds", ImportKind::batch,
         batchContent({{"created_at", "2025-06-01T10:00:00Z"}}), false},
        {"instant with offset", ImportKind::batch,
         batchContent({{"created_at", "2025-06-01T10:00:00.000+00:00"}}), false},
        {"instant with microseconds", ImportKind::batch,
         batchContent({{"created_at", "2025-06-01T10:00:00.123456Z"}}), true},
        {"unsupported profile", ImportKind::batch,
         batchContent({{"preview_status", "unsupportedProfile"}}), false},
        {"committed without instant", ImportKind::batch, batchContent({{"committed_at", none}}),
         false},
        {"pending with instant", ImportKind::batch, batchContent({{"commit_status", "pending"}}),
         false},
        {"rolled back without instant", ImportKind::batch,
         batchContent({{"rollback_status", "rolledBack"}}), false},
        {"confirmed without listing", ImportKind::mapping, mappingContent({{"property_id", none}}),
         false},
        {"confirmed, not by the user", ImportKind::mapping,
         mappingContent({{"user_confirmed", false}}), false},
        {"ambiguous with listing", ImportKind::mapping,
         mappingContent({{"state", "ambiguous"}, {"user_confirmed", false}}), false},
        {"ambiguous", ImportKind::mapping,
         mappingContent({{"state", "ambiguous"}, {"user_confirmed", false}, {"property_id", none}}),
         true},
        {"archived without instant", ImportKind::mapping, mappingContent({{"status", "archived"}}),
         false},
        {"mapping without listing", ImportKind::row, rowContent({{"property_id", none}}), false},
        {"bad date", ImportKind::row, rowContent({{"local_start_date", "2025-02-30"}}), false},
        {"lower-case currency", ImportKind::row, rowContent({{"currency_code", "usd"}}), false},
        {"upper-case hash", ImportKind::row, rowContent({{"row_fingerprint", QString(64, u'A')}}),
         false},
        {"unknown status", ImportKind::row, rowContent({{"status", "done"}}), false},
        {"expense token", ImportKind::link,
         linkContent({{"record_kind", "expense"}, {"authority_token_at_commit", "3:" + instant}}),
         true},
        {"expense token revision 0", ImportKind::link,
         linkContent({{"record_kind", "expense"}, {"authority_token_at_commit", "0:" + instant}}),
         false},
        {"expense token revision 03", ImportKind::link,
         linkContent({{"record_kind", "expense"}, {"authority_token_at_commit", "03:" + instant}}),
         false},
        {"expense token starting with the colon", ImportKind::link,
         linkContent({{"record_kind", "expense"}, {"authority_token_at_commit", ":" + instant}}),
         false},
        {"expense token without revision", ImportKind::link,
         linkContent({{"record_kind", "expense"}}), false},
        {"stay token with revision", ImportKind::link,
         linkContent({{"authority_token_at_commit", "3:" + instant}}), false},
        {"income token", ImportKind::link, linkContent({{"record_kind", "income"}}), true},
    };
    for (const ImportValueCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto decoded = SharedImportValueV1::decodeKind(testCase.kind, testCase.content);
        EXPECT_EQ(decoded.has_value(), testCase.accepted);
        const auto byEntity = SharedImportValueV1::decode(
            SharedImportValueV1::entityOf(testCase.kind), testCase.content);
        EXPECT_EQ(byEntity.has_value(), testCase.accepted);
        if (!testCase.accepted) {
            EXPECT_EQ(byEntity.error().code, u"invalid_import_record");
            continue;
        }
        // The content is kept as given: nothing trimmed, reordered in value, or defaulted.
        EXPECT_EQ(sync::canonicalBytes(decoded->content()).value(),
                  sync::canonicalBytes(testCase.content).value());
        const auto back = SharedImportValueV1::decodeChange(decoded->change());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->digest(), decoded->digest());
    }
}

TEST(SharedImportValueV1Test, ChangeFormAndDigest) {
    const SharedImportValueV1 row = importValue(ImportKind::row, rowContent());
    EXPECT_EQ(row.entityKey(), QStringLiteral("import_rows:") + import_ids::row);
    const CanonicalMap change = row.change();
    EXPECT_EQ(change.value(QStringLiteral("entity")), CanonicalValue("import_rows"));
    EXPECT_EQ(change.value(QStringLiteral("key")),
              CanonicalValue(CanonicalMap{{"id", import_ids::row}}));
    EXPECT_EQ(change.value(QStringLiteral("unit")), CanonicalValue("record"));
    EXPECT_EQ(change.value(QStringLiteral("action")), CanonicalValue("set"));
    EXPECT_EQ(change.value(QStringLiteral("blobs")), CanonicalValue(sync::CanonicalList{}));
    EXPECT_EQ(row.digest(),
              sync::contentDigest(u"import_record", CanonicalMap{{"entity", "import_rows"},
                                                                 {"content", rowContent()}})
                  .value());
    // Mapping flags travel as booleans, counters as text.
    const SharedImportValueV1 mapping = importValue(ImportKind::mapping, mappingContent());
    EXPECT_EQ(mapping.content().value(QStringLiteral("user_confirmed")), CanonicalValue(true));
    EXPECT_EQ(mapping.content().value(QStringLiteral("version")), CanonicalValue("1"));
}

TEST(SharedImportValueV1Test, ChangesNamingAnotherRecordOrShapeAreRefused) {
    const CanonicalMap change = importValue(ImportKind::link, linkContent()).change();
    const auto edited = [&change](const char* key, CanonicalValue value) {
        return importWith(change, {{QString::fromLatin1(key), std::move(value)}});
    };
    const QList<std::pair<const char*, CanonicalMap>> refused{
        {"key with another member",
         edited("key", CanonicalMap{{"id", import_ids::link}, {"batch_id", import_ids::batch}})},
        {"key naming another record", edited("key", CanonicalMap{{"id", import_ids::row}})},
        {"delete", edited("action", "delete")},
        {"configuration unit", edited("unit", "configuration")},
        {"blobs", edited("blobs", sync::CanonicalList{QString(64, u'a')})},
        {"unknown entity", edited("entity", "import_links")},
        {"broken value", edited("value", importValueWithout(linkContent(), "created_at"))},
    };
    for (const auto& [name, sent] : refused) {
        SCOPED_TRACE(name);
        const auto decoded = SharedImportValueV1::decodeChange(sent);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().code, u"invalid_import_change");
    }
    ReplicaMutator mutator({import_ids::link, "import_rows", "stay", "expense"});
    for (int round = 0; round < 300; ++round) {
        const CanonicalValue mutated = mutator.mutate(change);
        const auto decoded = SharedImportValueV1::decodeChange(mutated);
        if (decoded) {
            // Whatever is accepted is exactly what the value writes back.
            EXPECT_EQ(sync::canonicalBytes(decoded->change()).value(),
                      sync::canonicalBytes(mutated).value());
        } else {
            EXPECT_EQ(decoded.error().code, u"invalid_import_change");
        }
    }
}

TEST(SharedImportValueV1Test, NativeRowsConvertTheirIntegerAndFlagColumns) {
    const SqlRow mapping{
        SharedImportValueV1::fieldsOf(ImportKind::mapping),
        {import_ids::mapping, import_ids::portfolio, "airbnb_earnings_us_en", "L-1",
         import_ids::listing, "confirmed", "active", qint64{1}, qint64{1}, "user", import_ids::at,
         import_ids::at, QVariant()},
    };
    const auto decoded =
        decodeImportNativeRowV1(QStringLiteral("import_listing_mappings"), mapping);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().code.toStdString();
    EXPECT_EQ(decoded->digest(), importValue(ImportKind::mapping, mappingContent()).digest());

    SqlRow unconfirmed = mapping;
    unconfirmed.values[7] = qint64{0};
    EXPECT_FALSE(decodeImportNativeRowV1(QStringLiteral("import_listing_mappings"), unconfirmed));

    const auto other = decodeImportNativeRowV1(QStringLiteral("stays"), mapping);
    ASSERT_FALSE(other.has_value());
    EXPECT_EQ(other.error().code, u"unsupported_native_capture_table");
}

}  // namespace
}  // namespace corvel::data
