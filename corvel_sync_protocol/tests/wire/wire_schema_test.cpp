#include "corvel_sync_protocol/wire/wire_schema.h"

#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/tests/wire/message_samples.h"
#include "corvel_sync_protocol/tests/wire/value_edit.h"
#include "corvel_sync_protocol/wire/version_vector.h"

#include <gtest/gtest.h>

namespace corvel::sync {
namespace {

using namespace testing;

struct ScalarCase {
    const char* type;
    CanonicalValue value;
    const char* code;  // "" when the value passes
};

TEST(WireSchemaTest, ScalarTypes) {
    const std::vector<ScalarCase> cases{
        {"text", QString(240, u'x'), ""},
        {"text", QString(241, u'x'), "invalid_text"},
        {"text", "", "invalid_text"},
        {"text", "tab\there", "invalid_text"},
        {"text", "caf\u00e9 \u2028", ""},
        {"host", "192.168.1.20", ""},
        {"host", "1.0.0.0", ""},
        {"host", "223.255.255.255", ""},
        {"host", "0.1.2.3", "invalid_address"},
        {"host", "224.0.0.1", "invalid_address"},
        {"host", "192.168.01.20", "invalid_address"},
        {"host", "192.168.1", "invalid_address"},
        {"host", "192.168.1.2.3", "invalid_address"},
        {"host", "192.168.1.256", "invalid_address"},
        {"host", "desk-1.local", ""},
        {"host", "Desk.local", "invalid_hostname"},
        {"host", "desk..local", "invalid_hostname"},
        {"host", "-desk.local", "invalid_hostname"},
        {"host", "desk.local.", "invalid_hostname"},
        {"host", QString(63, u'a') + ".local", ""},
        {"host", QString(64, u'a') + ".local", "invalid_hostname"},
        {"host", QString(253, u'a'), "invalid_hostname"},
        {"host", QString(254, u'a'), "invalid_endpoint"},
        {"host", "", "invalid_endpoint"},
        {"port", "1024", ""},
        {"port", "65535", ""},
        {"port", "1023", "invalid_port"},
        {"port", "65536", "invalid_port"},
        {"port", "08080", "invalid_unsigned_decimal"},
        {"ttl", "300000", ""},
        {"ttl", "300001", "invalid_ttl"},
        {"ttl", "0", "unsigned_range"},
        {"u64", "18446744073709551615", ""},
        {"u64", "18446744073709551616", "unsigned_range"},
        {"positive", "0", "unsigned_range"},
        {"i64", "-9223372036854775808", ""},
        {"i64", "-0", "invalid_signed_decimal"},
        {"i64", "9223372036854775808", "signed_range"},
        {"hex", hex('a'), ""},
        {"hex", QString(64, u'A'), "invalid_digest"},
        {"nullable_hex", CanonicalValue(), ""},
        {"nullable_hex", "", "invalid_digest"},
        {"key", keyToken('k'), ""},
        {"key", signatureToken(), "invalid_token"},
        {"signature", signatureToken(), ""},
        {"one", "1", ""},
        {"one", "01", "unsupported_contract"},
        {"schema", "61", ""},
        {"wire", "brimwell-sync/1", ""},
        {"true", true, ""},
        {"true", "true", "explicit_confirmation_required"},
        {"bool", false, ""},
        {"bool", CanonicalValue(), "expected_boolean"},
        {"json", CanonicalValue(), ""},
        {"json", std::int64_t{1}, "unsupported_json_value"},
        {"json_object", CanonicalList{}, "expected_object"},
        {"name", "a", ""},
        {"name", QString(80, u'a'), ""},
        {"name", QString(81, u'a'), "invalid_name"},
        {"name", "1st", "invalid_name"},
        {"name", "has-dash", "invalid_name"},
        {"names", CanonicalList{"a", "b"}, ""},
        {"names", CanonicalList{"b", "a"}, "unsorted_or_duplicate"},
        {"names", CanonicalList{"a", "a"}, "unsorted_or_duplicate"},
        {"names", CanonicalList{"A"}, "invalid_name"},
        {"names", "a", "list_limit"},
        {"hashes", CanonicalList{hex('1'), hex('2')}, ""},
        {"hashes", CanonicalList{hex('2'), hex('1')}, "unsorted_or_duplicate"},
        {"sas", "000000", ""},
        {"sas", "00000a", "invalid_verification"},
        {"chunk_size", "262144", ""},
        {"chunk_data", "", "invalid_chunk"},
        {"chunk_data", "aGk", ""},
        {"chunk_data", "aGl", "invalid_chunk"},  // stray low bits
        {"chunk_data", "a", "invalid_chunk"},    // no byte string encodes to one character
        {"channel", "development", ""},
        {"channel", "Production", "invalid_enum"},
        {"action", "restore", ""},
        {"content_class", "operation_history", ""},
        {"evidence_type", "resolution", ""},
        {"error_code", "snapshot_required", ""},
        {"frobnicate", "x", "unknown_type:frobnicate"},
    };
    for (const ScalarCase& test : cases) {
        SCOPED_TRACE(std::string(test.type) + " " +
                     canonicalBytes(test.value).value_or("<not canonical>").left(80).toStdString());
        EXPECT_EQ(codeOf(validateWireType(QString::fromLatin1(test.type), test.value)),
                  QString::fromLatin1(test.code));
    }
}

TEST(WireSchemaTest, ListsHoldAtMost256Elements) {
    CanonicalList ranges;
    for (int i = 0; i < 256; ++i) {
        ranges.append(CanonicalMap{{"offset", QString::number(i)}, {"length", "1"}});
    }
    EXPECT_TRUE(validateWireType(u"ranges", ranges));
    ranges.append(CanonicalMap{{"offset", "256"}, {"length", "1"}});
    EXPECT_EQ(codeOf(validateWireType(u"ranges", ranges)), "list_limit");
    EXPECT_EQ(codeOf(validateWireType(u"ranges", CanonicalMap{})), "list_limit");
}

TEST(WireSchemaTest, VectorsReadAsOriginToSequence) {
    const auto vector = readVector(points({{kOriginA, 4}, {kOriginB, 1}}));
    ASSERT_TRUE(vector);
    EXPECT_EQ(vector->value(kOriginA), 4u);
    EXPECT_EQ(vector->value(kOriginC, 0), 0u);
    EXPECT_EQ(writeVector(*vector), points({{kOriginA, 4}, {kOriginB, 1}}));

    CanonicalList many;
    for (int i = 0; i < 257; ++i) {
        many.append(CanonicalMap{{"origin", QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'))},
                                 {"seq", "1"}});
    }
    EXPECT_EQ(codeOf(readVector(many)), "vector_limit");
    many.removeLast();
    EXPECT_TRUE(readVector(many));
    EXPECT_EQ(codeOf(readVector(points({{kOriginA, 1}, {kOriginA, 2}}))), "unsorted_or_duplicate");
    EXPECT_EQ(codeOf(readVector(CanonicalList{CanonicalMap{{"origin", kOriginA}}})),
              "unknown_or_missing_field");
}

TEST(WireSchemaTest, OperationChainRule) {
    OperationRecipe recipe;
    recipe.changes = {change("properties", "p1")};
    EXPECT_TRUE(validateWireType(u"operation", recipe.body()));

    recipe.prev = hex('1');
    EXPECT_EQ(codeOf(validateWireType(u"operation", recipe.body())), "origin_chain_gap");

    recipe.seq = 5;
    EXPECT_EQ(codeOf(validateWireType(u"operation", recipe.body())), "origin_chain_gap");
    recipe.context = points({{kOriginA, 4}, {kOriginB, 9}});
    EXPECT_TRUE(validateWireType(u"operation", recipe.body()));
    recipe.prev = CanonicalValue();
    EXPECT_EQ(codeOf(validateWireType(u"operation", recipe.body())), "origin_chain_gap");
}

TEST(WireSchemaTest, OperationChangesAreNonEmptySortedAndUnique) {
    OperationRecipe recipe;
    recipe.changes = {change("properties", "p1"), change("properties", "p2")};
    CanonicalMap body = recipe.body();
    EXPECT_TRUE(validateWireType(u"operation", body));

    CanonicalList reversed = *body.find("changes")->toArray();
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(codeOf(validateWireType(u"operation", edited(body, "changes", reversed))),
              "unsorted_or_duplicate");
    const CanonicalList twice{reversed[0], reversed[0]};
    EXPECT_EQ(codeOf(validateWireType(u"operation", edited(body, "changes", twice))),
              "unsorted_or_duplicate");
    EXPECT_EQ(codeOf(validateWireType(u"operation", edited(body, "changes", CanonicalList{}))),
              "empty_operation");
}

TEST(WireSchemaTest, ChangeRules) {
    EXPECT_TRUE(validateWireType(u"change", change("expenses", "e1", "record", "delete")));
    EXPECT_TRUE(validateWireType(u"change", change("expenses", "e1", "record", "restore")));
    EXPECT_EQ(codeOf(validateWireType(u"change", changeWithValue("expenses", "e1", "record",
                                                                 "delete", CanonicalMap{}))),
              "invalid_delete_payload");
    EXPECT_EQ(codeOf(validateWireType(
                  u"change", changeWithValue("expenses", "e1", "record", "set", CanonicalValue()))),
              "invalid_delete_payload");
    EXPECT_EQ(codeOf(validateWireType(u"change",
                                      edited(change("expenses", "e1"), "key", CanonicalMap{}))),
              "empty_entity_key");
    EXPECT_EQ(codeOf(validateWireType(u"change", edited(change("expenses", "e1"), "blobs",
                                                        CanonicalList{hex('2'), hex('1')}))),
              "unsorted_or_duplicate");
}

CanonicalMap mutationBatch(const char* index, const char* count, const char* start) {
    return CanonicalMap{{"digest", hex('d')},
                        {"index", index},
                        {"count", count},
                        {"start", start},
                        {"edit_clock", clock(1000)}};
}

TEST(WireSchemaTest, MutationBatchRule) {
    OperationRecipe recipe;
    recipe.changes = {change("properties", "p1")};
    recipe.seq = 1033;
    recipe.prev = hex('1');
    recipe.context = points({{kOriginA, 1032}});
    recipe.mutationBatch = mutationBatch("1024", "1024", "10");
    EXPECT_TRUE(validateWireType(u"operation", recipe.body()));

    const std::vector<std::pair<CanonicalMap, const char*>> cases{
        {mutationBatch("1", "1", "1033"), "invalid_mutation_batch"},      // count 1
        {mutationBatch("1024", "1025", "10"), "invalid_mutation_batch"},  // count above 1024
        {mutationBatch("3", "2", "1031"), "invalid_mutation_batch"},      // index above count
        {mutationBatch("1023", "1024", "10"), "invalid_mutation_batch"},  // seq off by one
        {mutationBatch("2", "2", "18446744073709551615"), "invalid_mutation_batch"},
        {mutationBatch("0", "2", "1032"), "unsigned_range"},
    };
    for (const auto& [batch, code] : cases) {
        recipe.mutationBatch = batch;
        EXPECT_EQ(codeOf(validateWireType(u"operation", recipe.body())), QString::fromLatin1(code));
    }
    recipe.mutationBatch = mutationBatch("1024", "1024", "10");
    recipe.initialBatch = CanonicalMap{{"digest", hex('d')}, {"index", "1033"}, {"count", "2000"}};
    EXPECT_EQ(codeOf(validateWireType(u"operation", recipe.body())), "invalid_mutation_batch");
}

TEST(WireSchemaTest, InitialBatchRule) {
    OperationRecipe recipe;
    recipe.seq = 2;
    recipe.prev = hex('1');
    recipe.context = points({{kOriginA, 1}});
    recipe.changes = {change("properties", "p1")};
    recipe.initialBatch = CanonicalMap{{"digest", hex('d')}, {"index", "2"}, {"count", "3"}};
    EXPECT_TRUE(validateWireType(u"operation", recipe.body()));

    auto refused = [&](OperationRecipe broken) {
        return codeOf(validateWireType(u"operation", broken.body()));
    };
    OperationRecipe withGeneration = recipe;
    withGeneration.generation = hex('2');
    EXPECT_EQ(refused(withGeneration), "invalid_initial_batch");
    OperationRecipe otherOrigin = recipe;
    otherOrigin.context = points({{kOriginA, 1}, {kOriginB, 1}});
    EXPECT_EQ(refused(otherOrigin), "invalid_initial_batch");
    OperationRecipe restoring = recipe;
    restoring.changes.append(change("properties", "p2", "record", "restore"));
    EXPECT_EQ(refused(restoring), "invalid_initial_batch");
    OperationRecipe beyondCount = recipe;
    beyondCount.initialBatch = CanonicalMap{{"digest", hex('d')}, {"index", "2"}, {"count", "1"}};
    EXPECT_EQ(refused(beyondCount), "invalid_initial_batch");
    OperationRecipe tooLarge = recipe;
    tooLarge.initialBatch = CanonicalMap{{"digest", hex('d')}, {"index", "2"}, {"count", "4097"}};
    EXPECT_EQ(refused(tooLarge), "invalid_initial_batch");
    OperationRecipe zeroIndex = recipe;
    zeroIndex.initialBatch = CanonicalMap{{"digest", hex('d')}, {"index", "0"}, {"count", "3"}};
    EXPECT_EQ(refused(zeroIndex), "unsigned_range");
}

TEST(WireSchemaTest, InitialSnapshotAllowsOnlyPairedAttachmentRemovals) {
    OperationRecipe recipe;
    recipe.initialBatch = CanonicalMap{{"digest", hex('d')}, {"index", "1"}, {"count", "1"}};
    const CanonicalMap removal = change("attachment_metadata", "a1", "removal");
    const CanonicalMap deleted = change("attachment_metadata", "a1", "record", "delete");
    recipe.changes = {removal, deleted};
    EXPECT_TRUE(validateWireType(u"operation", recipe.body()));

    recipe.changes = {deleted};
    EXPECT_EQ(codeOf(validateWireType(u"operation", recipe.body())), "invalid_initial_batch");
    recipe.changes = {change("attachment_metadata", "a2", "removal"), deleted};
    EXPECT_EQ(codeOf(validateWireType(u"operation", recipe.body())), "invalid_initial_batch");
    recipe.changes = {changeWithValue("attachment_metadata", "a1", "removal", "set", "gone"),
                    deleted};
    EXPECT_EQ(codeOf(validateWireType(u"operation", recipe.body())), "invalid_initial_batch");
    recipe.changes = {change("expenses", "a1", "removal"),
                    change("expenses", "a1", "record", "delete")};
    EXPECT_EQ(codeOf(validateWireType(u"operation", recipe.body())), "invalid_initial_batch");
}

TEST(WireSchemaTest, MembershipRules) {
    const CanonicalMap record = membershipRecord();
    EXPECT_TRUE(validateWireType(u"membership", record));

    CanonicalList many;
    for (int i = 0; i < 33; ++i) {
        many.append(member(static_cast<char>('A' + i),
                           QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0')), "replica"));
    }
    std::sort(many.begin(), many.end(), [](const auto& a, const auto& b) {
        return *a.toObject()->find("device")->toString() <
               *b.toObject()->find("device")->toString();
    });
    EXPECT_EQ(codeOf(validateWireType(u"membership", edited(record, "members", many))),
              "membership_limit");

    const CanonicalMap second = member('p', kOriginB, "owner");
    CanonicalList twoOwners{record.find("members")->toArray()->at(0), second};
    std::sort(twoOwners.begin(), twoOwners.end(), [](const auto& a, const auto& b) {
        return *a.toObject()->find("device")->toString() <
               *b.toObject()->find("device")->toString();
    });
    EXPECT_EQ(codeOf(validateWireType(u"membership", edited(record, "members", twoOwners))),
              "invalid_owner");
    std::reverse(twoOwners.begin(), twoOwners.end());
    EXPECT_EQ(codeOf(validateWireType(u"membership", edited(record, "members", twoOwners))),
              "unsorted_or_duplicate");

    CanonicalList sameOrigin{record.find("members")->toArray()->at(0),
                             member('p', kOriginA, "replica")};
    std::sort(sameOrigin.begin(), sameOrigin.end(), [](const auto& a, const auto& b) {
        return *a.toObject()->find("device")->toString() <
               *b.toObject()->find("device")->toString();
    });
    EXPECT_EQ(codeOf(validateWireType(u"membership", edited(record, "members", sameOrigin))),
              "duplicate_origin");

    EXPECT_EQ(codeOf(validateWireType(u"membership", edited(record, "epoch", "2"))),
              "membership_chain_gap");
    EXPECT_EQ(codeOf(validateWireType(u"membership", edited(record, "previous", hex('1')))),
              "membership_chain_gap");
    EXPECT_EQ(codeOf(validateWireType(u"membership",
                                      edited(record, "gc_floor", points({{kOriginA, 2}})))),
              "missing_gc_coverage");
    EXPECT_EQ(codeOf(validateWireType(u"membership", edited(record, "members", CanonicalList{}))),
              "membership_limit");
}

TEST(WireSchemaTest, MemberAndInvitationKeysNameTheirDevice) {
    EXPECT_EQ(codeOf(validateWireType(
                  u"member", edited(member('o', kOriginA, "owner"), "device", deviceOf('x')))),
              "identity_key_mismatch");
    EXPECT_EQ(codeOf(validateWireType(u"member", member('o', kOriginA, "owner", "active", "5"))),
              "active_member_cutoff");
    EXPECT_TRUE(validateWireType(u"member", member('o', kOriginA, "replica", "revoked", "5")));

    const CanonicalMap endpoint{{"host", "192.168.1.20"}, {"port", "42817"}};
    CanonicalMap invitation{
        {"wire", "brimwell-sync/1"},
        {"channel", "production"},
        {"invitation_id", hex('8')},
        {"desktop", deviceOf('k')},
        {"public_key", keyToken('k')},
        {"tls_pin", hex('3')},
        {"endpoints", CanonicalList{endpoint}},
        {"secret", keyToken('s')},
        {"expires_ms", "1700000300000"},
        {"lifetime_ms", "300000"},
    };
    EXPECT_TRUE(validateWireType(u"invitation", invitation));
    EXPECT_TRUE(validateWireType(u"invitation", edited(invitation, "session_port", "42817")));
    EXPECT_EQ(codeOf(validateWireType(u"invitation", edited(invitation, "session_port", "80"))),
              "invalid_port");
    EXPECT_EQ(
        codeOf(validateWireType(u"invitation", edited(invitation, "endpoints", CanonicalList{}))),
        "endpoint_limit");
    CanonicalList nine;
    for (int i = 0; i < 9; ++i) {
        nine.append(endpoint);
    }
    EXPECT_EQ(codeOf(validateWireType(u"invitation", edited(invitation, "endpoints", nine))),
              "endpoint_limit");
    EXPECT_EQ(codeOf(validateWireType(u"invitation", edited(invitation, "desktop", deviceOf('j')))),
              "identity_key_mismatch");
}

TEST(WireSchemaTest, FieldsAreCheckedInTheirListedOrder) {
    // Both "snapshot" and "page" are wrong: the first listed field decides.
    const CanonicalMap page{
        {"snapshot", "x"}, {"page", "-1"}, {"items", CanonicalList{}}, {"last", true}};
    EXPECT_EQ(codeOf(validateWireType(u"replica_page", page)), "invalid_digest");
    // Required fields come before the optional generation.
    EXPECT_EQ(codeOf(validateWireType(u"replica_ok",
                                      CanonicalMap{{"snapshot", "x"}, {"generation", "y"}})),
              "invalid_digest");
    EXPECT_EQ(codeOf(validateWireType(u"replica_ok", "x")), "expected_object");
}

}  // namespace
}  // namespace corvel::sync
