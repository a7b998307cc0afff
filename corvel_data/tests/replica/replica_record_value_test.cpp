#include "corvel_data/replica/replica_record_value.h"

#include "corvel_data/replica/replica_fields.h"
#include "corvel_data/tests/replica/replica_mutations.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace corvel::data {
namespace {

using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::SyncFailure;

const char* const contractRecordId = "01890a5d-ac96-774b-9cce-b302099a8101";
const char* const contractOtherId = "01890a5d-ac96-774b-9cce-b302099a8102";

const ReplicaRecordFamily contractNotes{
    .unit = QStringLiteral("record"),
    .keyPurpose = QStringLiteral("note_key"),
    .valuePurpose = QStringLiteral("note_value"),
    .valueField = QStringLiteral("value"),
    .identityPurpose = QStringLiteral("note_identity"),
    .invalidValue = QStringLiteral("invalid_note_value"),
    .invalidChange = QStringLiteral("invalid_note_change"),
};

// A small family of one entity, "notes", decoded the way every family decodes its rows.
std::expected<ReplicaRecordValue, SyncFailure> contractDecodeNote(const QString& entity,
                                                                  const CanonicalMap& map) {
    const auto refused = std::unexpected(SyncFailure{contractNotes.invalidValue});
    if (entity != u"notes" || !valueKeys(map, u"id amount_minor created_at body")) {
        return refused;
    }
    const auto id = replicaId(map.value(QStringLiteral("id")));
    if (!id || !replicaInteger(map.value(QStringLiteral("amount_minor"))) ||
        !data::scopeInstant(map.value(QStringLiteral("created_at"))) ||
        !replicaText(map.value(QStringLiteral("body")), 0, 4)) {
        return refused;
    }
    return ReplicaRecordValue(entity, CanonicalMap{{"id", id->text()}}, map,
                              {QStringLiteral("id"), QStringLiteral("created_at")});
}

CanonicalMap contractNoteContent(const char* amount = "-5", const char* body = "ab") {
    return CanonicalMap{{"codec_version", "1"},
                        {"id", contractRecordId},
                        {"amount_minor", amount},
                        {"created_at", "2024-01-02T03:04:05.000Z"},
                        {"body", body}};
}

ReplicaRecordValue contractNote(const char* amount = "-5", const char* body = "ab") {
    return contractDecodeNote(QStringLiteral("notes"), contractNoteContent(amount, body)).value();
}

TEST(ReplicaRecordValueTest, ChangeKeysAndDigestsFollowTheRow) {
    const ReplicaRecordValue value = contractNote();
    const CanonicalMap change = value.change(contractNotes.unit);
    EXPECT_EQ(change, (CanonicalMap{{"entity", "notes"},
                                    {"key", CanonicalMap{{"id", contractRecordId}}},
                                    {"unit", "record"},
                                    {"action", "set"},
                                    {"value", contractNoteContent()},
                                    {"blobs", CanonicalList{}}}));
    EXPECT_EQ(value.entityKey(), QStringLiteral("notes:") + QLatin1String(contractRecordId));
    EXPECT_EQ(value.digest(contractNotes),
              sync::contentDigest(u"note_value", CanonicalMap{{"entity", "notes"},
                                                              {"value", contractNoteContent()}})
                  .value());

    // Another non-identity field: another state of the same row.
    const ReplicaRecordValue edited = contractNote("7");
    EXPECT_NE(edited.digest(contractNotes), value.digest(contractNotes));
    EXPECT_EQ(edited.identityDigest(contractNotes), value.identityDigest(contractNotes));

    // A missing identity field counts as null.
    CanonicalMap withoutCreated = contractNoteContent();
    withoutCreated.remove(QStringLiteral("created_at"));
    CanonicalMap withNull = contractNoteContent();
    withNull.insert(QStringLiteral("created_at"), CanonicalValue());
    const QStringList identity{QStringLiteral("id"), QStringLiteral("created_at")};
    EXPECT_EQ(ReplicaRecordValue(QStringLiteral("notes"), value.key(), withoutCreated, identity)
                  .identityDigest(contractNotes),
              ReplicaRecordValue(QStringLiteral("notes"), value.key(), withNull, identity)
                  .identityDigest(contractNotes));
}

TEST(ReplicaRecordValueTest, DecodeChangeTakesOnlyASetOfTheFamilysUnitForTheSameKey) {
    const CanonicalMap good = contractNote().change(contractNotes.unit);
    auto with = [&good](const char* field, CanonicalValue value) {
        CanonicalMap changed = good;
        changed.insert(QString::fromLatin1(field), std::move(value));
        return changed;
    };
    CanonicalMap extraCodec = contractNoteContent();
    extraCodec.insert(QStringLiteral("codec_version"), "2");
    CanonicalMap extraField = contractNoteContent();
    extraField.insert(QStringLiteral("more"), "x");
    struct Case {
        const char* name;
        CanonicalValue change;
        bool decodes;
    };
    const Case cases[] = {
        {"as written", good, true},
        {"key fields in another order", with("key", CanonicalMap{{"id", contractRecordId}}), true},
        {"delete", with("action", "delete"), false},
        {"restore", with("action", "restore"), false},
        {"other unit", with("unit", "configuration"), false},
        {"blobs", with("blobs", CanonicalList{QString(64, u'a')}), false},
        {"key of another row", with("key", CanonicalMap{{"id", contractOtherId}}), false},
        {"extra key field", with("key", CanonicalMap{{"id", contractRecordId}, {"x", "y"}}), false},
        {"codec version 2", with("value", extraCodec), false},
        {"extra value field", with("value", extraField), false},
        {"entity with a trailing space", with("entity", "notes "), false},
        {"entity upper-case", with("entity", "Notes"), false},
        {"value not a map", with("value", "x"), false},
        {"not a map", CanonicalValue("change"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded =
            decodeReplicaChange<ReplicaRecordValue>(c.change, contractNotes, contractDecodeNote);
        ASSERT_EQ(decoded.has_value(), c.decodes);
        if (decoded) {
            EXPECT_EQ(decoded->content(), contractNoteContent());
        } else {
            EXPECT_EQ(decoded.error().code, contractNotes.invalidChange);
        }
    }
    EXPECT_EQ(contractDecodeNote(QStringLiteral("notes"), extraCodec).error().code,
              contractNotes.invalidValue);
}

TEST(ReplicaRecordValueTest, MutatedChangesDecodeOrFailWithTheFamilyCode) {
    const CanonicalValue good = contractNote().change(contractNotes.unit);
    testing::ReplicaMutator mutator({"notes", contractRecordId, "-5"});
    for (int round = 0; round < 2000; ++round) {
        const auto decoded = decodeReplicaChange<ReplicaRecordValue>(
            mutator.mutate(good), contractNotes, contractDecodeNote);
        if (!decoded) {
            EXPECT_EQ(decoded.error().code, contractNotes.invalidChange);
        }
    }
}

TEST(ReplicaRecordValueTest, FieldReadersTakeOnlyTheWrittenForms) {
    using Reader = std::function<bool(const CanonicalValue&)>;
    const Reader integer = [](const CanonicalValue& v) { return replicaInteger(v).has_value(); };
    const Reader id = [](const CanonicalValue& v) { return replicaId(v).has_value(); };
    const Reader optionalId = [](const CanonicalValue& v) {
        return replicaOptionalId(v).has_value();
    };
    const Reader date = [](const CanonicalValue& v) { return replicaDate(v).has_value(); };
    const Reader currency = [](const CanonicalValue& v) { return replicaCurrency(v).has_value(); };
    const Reader digest = [](const CanonicalValue& v) { return replicaFingerprint(v).has_value(); };
    // Code points are counted: U+1F600 is two UTF-16 units but one point.
    const Reader text = [](const CanonicalValue& v) { return replicaText(v, 1, 2).has_value(); };
    const Reader word = [](const CanonicalValue& v) {
        return replicaWord(v, {QStringLiteral("manual"), QStringLiteral("import")}).has_value();
    };
    const Reader json = [](const CanonicalValue& v) { return replicaJsonText(v).has_value(); };
    const Reader money = [](const CanonicalValue& v) { return replicaMoney(v).has_value(); };
    const Reader ratio = [](const CanonicalValue& v) { return replicaRatio(v).has_value(); };
    const QString deep = QString(40, u'[') + QStringLiteral("{}") + QString(40, u']');
    struct Case {
        const char* name;
        const Reader& reader;
        CanonicalValue value;
        bool accepted;
    };
    const Case cases[] = {
        {"integer", integer, "-5", true},
        {"integer zero", integer, "0", true},
        {"integer max", integer, "9223372036854775807", true},
        {"integer leading zero", integer, "05", false},
        {"integer plus", integer, "+5", false},
        {"integer minus zero", integer, "-0", false},
        {"integer point", integer, "5.0", false},
        {"integer beyond", integer, "9223372036854775808", false},
        {"integer number", integer, CanonicalValue(std::int64_t{5}), false},
        {"id", id, contractRecordId, true},
        {"id upper-case", id, "01890A5D-AC96-774B-9CCE-B302099A8101", false},
        {"optional id null", optionalId, CanonicalValue(), true},
        {"optional id text", optionalId, contractRecordId, true},
        {"optional id empty", optionalId, "", false},
        {"date", date, "2024-02-29", true},
        {"date unreal", date, "2023-02-29", false},
        {"currency", currency, "EUR", true},
        {"currency lower", currency, "eur", false},
        {"currency long", currency, "EURO", false},
        {"digest", digest, QString(64, u'f'), true},
        {"digest upper", digest, QString(64, u'F'), false},
        {"text one point", text, QStringLiteral("\U0001F600"), true},
        {"text two points", text, QStringLiteral("\U0001F600\U0001F600"), true},
        {"text three points", text, QStringLiteral("abc"), false},
        {"text empty", text, "", false},
        {"word", word, "import", true},
        {"word unknown", word, "Import", false},
        {"json object", json, R"({"b": 1, "a": [true]})", true},
        {"json list", json, "[1]", false},
        {"json broken", json, "{", false},
        {"json duplicate key", json, R"({"a":1,"a":2})", false},
        {"json too deep", json, QStringLiteral("{\"a\":") + deep + u'}', false},
        {"money", money, CanonicalMap{{"minor_units", "-12"}, {"currency_code", "USD"}}, true},
        {"money extra key", money,
         CanonicalMap{{"minor_units", "1"}, {"currency_code", "USD"}, {"x", "y"}}, false},
        {"money bad amount", money, CanonicalMap{{"minor_units", "01"}, {"currency_code", "USD"}},
         false},
        {"ratio big", ratio,
         CanonicalMap{{"numerator", "-123456789012345678901234567890"}, {"denominator", "7"}},
         true},
        {"ratio zero denominator", ratio, CanonicalMap{{"numerator", "1"}, {"denominator", "0"}},
         false},
        {"ratio negative denominator", ratio,
         CanonicalMap{{"numerator", "1"}, {"denominator", "-3"}}, false},
        {"ratio leading zero", ratio, CanonicalMap{{"numerator", "01"}, {"denominator", "3"}},
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.reader(c.value), c.accepted) << c.name;
    }
    EXPECT_EQ(replicaId(CanonicalValue("x")).error().code,
              QStringLiteral("Invalid canonical UUIDv7 domain ID."));
    EXPECT_EQ(replicaDate(CanonicalValue("2023-02-29")).error().code,
              QStringLiteral("Invalid local calendar date."));
    EXPECT_EQ(replicaJsonText(CanonicalValue(R"({"b": 1})")).value().text,
              QStringLiteral(R"({"b": 1})"));
}

}  // namespace
}  // namespace corvel::data
