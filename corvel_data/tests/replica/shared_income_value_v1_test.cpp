#include "corvel_data/replica/shared_income_value_v1.h"

#include "corvel_data/tests/replica/income_value_fixtures.h"
#include "corvel_data/tests/replica/replica_mutations.h"
#include "corvel_domain/income/income_enums.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using namespace testing;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using Kind = SharedIncomeValueV1::Kind;

struct IncomeKindCase {
    Kind kind;
    CanonicalMap content;
    QString entityKey;
};

QList<IncomeKindCase> everyIncomeKind() {
    using namespace income_ids;
    return {
        {Kind::stay, stayContent(), "stays:" + stay},
        {Kind::incomeTransaction,
         transactionContent({{"service_start_date", "2025-06-01"},
                             {"service_end_date", "2025-06-04"},
                             {"amount_minor", "-125"}}),
         "income_transactions:" + transaction},
        {Kind::stayNightly,
         nightContent(
             {{"amount_minor", CanonicalValue()}, {"provenance_state", "incompleteUnavailable"}}),
         "stay_nightly_values:" + night},
        {Kind::adjustmentNightly,
         adjustmentNightContent({{"provenance_state", "deterministicallyDerived"},
                                 {"calculation_version", "nightly-allocation"},
                                 {"remainder_policy", "largest_remainder"},
                                 {"remainder_rank", "0"}}),
         "income_adjustment_nightly_values:" + adjustmentNight},
        {Kind::stayExtension,
         stayExtensionContent(
             {{"lifecycle_state", "no_show"},
              {"notes", ""},
              {"booking_metadata_json",
               R"({"version":1,"booked_on":"2025-05-01","payout_reference":"R-1"})"}}),
         "stay_record_extensions:" + stay},
        {Kind::incomeExtension,
         incomeExtensionContent({{"financial_treatment_id", "net_rental_payout"},
                                 {"payout_breakdown_json", payoutText()}}),
         "income_record_extensions:" + transaction},
        {Kind::operationReceipt, receiptContent(), "income_operation_receipts:" + receipt},
    };
}

QByteArray incomeBytes(const CanonicalValue& value) {
    return sync::canonicalBytes(value).value();
}

TEST(SharedIncomeValueV1Test, EveryKindGoesToItsChangeAndBackWithTheSameBytes) {
    for (const IncomeKindCase& c : everyIncomeKind()) {
        const QString entity = SharedIncomeValueV1::entityOf(c.kind);
        SCOPED_TRACE(entity.toStdString());
        const auto value = SharedIncomeValueV1::decode(entity, c.content);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->content(), c.content);
        EXPECT_EQ(value->content().members().front().first, QStringLiteral("codec_version"));
        EXPECT_EQ(value->entityKey(), c.entityKey);
        const CanonicalMap change = value->change();
        const auto back = SharedIncomeValueV1::decodeChange(change);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(incomeBytes(back->change()), incomeBytes(change));
        EXPECT_EQ(back->digest(), value->digest());
        // A key sent in another member order names the same row.
        CanonicalMap reordered = change;
        reordered.insert(QStringLiteral("key"), value->key());
        EXPECT_TRUE(SharedIncomeValueV1::decodeChange(reordered).has_value());
    }
}

TEST(SharedIncomeValueV1Test, DigestsTellEditsFromIdentityChanges) {
    const SharedIncomeValueV1 base = incomeValue(Kind::stayExtension, stayExtensionContent());
    const SharedIncomeValueV1 noted =
        incomeValue(Kind::stayExtension, stayExtensionContent({{"notes", "Late arrival"}}));
    EXPECT_EQ(noted.identityDigest(), base.identityDigest());
    EXPECT_NE(noted.digest(), base.digest());
    const SharedIncomeValueV1 moved =
        incomeValue(Kind::incomeTransaction, transactionContent({{"currency_code", "EUR"}}));
    EXPECT_NE(moved.identityDigest(),
              incomeValue(Kind::incomeTransaction, transactionContent()).identityDigest());
    EXPECT_EQ(base.identityFields(),
              (QStringList{QStringLiteral("stay_id"), QStringLiteral("portfolio_id")}));
    EXPECT_EQ(domain::stayLifecycleKindFromStoredName(u"no_show"),
              domain::StayLifecycleKind::noShow);
    EXPECT_FALSE(domain::stayLifecycleKindFromStoredName(u"noShow").has_value());
}

TEST(SharedIncomeValueV1Test, DecodeRefusesEveryMalformedField) {
    struct Case {
        const char* name;
        Kind kind;
        CanonicalMap content;
        bool decodes;
    };
    CanonicalMap missing = stayContent();
    missing.remove(QStringLiteral("archived_at"));
    const CanonicalMap extra = stayContent({{"extra", CanonicalValue()}});
    CanonicalMap nullSchedule = netPayoutEstimate();
    nullSchedule.insert(QStringLiteral("fee_schedule"), CanonicalValue());
    CanonicalMap noSchedule = netPayoutEstimate();
    noSchedule.remove(QStringLiteral("fee_schedule"));
    CanonicalMap otherRounding = netPayoutEstimate();
    {
        const CanonicalValue held = otherRounding.value(QStringLiteral("rounding"));
        CanonicalMap rounding = *held.toObject();
        rounding.insert(QStringLiteral("calculation_version"),
                        CanonicalMap{{"calculation_id", "money-types"},
                                     {"version", "1.0.0"},
                                     {"result_tag", "money-types-v2"}});
        otherRounding.insert(QStringLiteral("rounding"), rounding);
    }
    const QString deep = QStringLiteral(R"({"version":1,"check_in":)") + QString(10000, u'[') +
                         QString(10000, u']') + u'}';
    const QString notes2000(2000, u'n');
    auto payout = [](const CanonicalMap& estimate) {
        return incomeExtensionContent({{"financial_treatment_id", "net_rental_payout"},
                                       {"payout_breakdown_json", payoutText(estimate)}});
    };
    auto amount = [](const char* text) {
        return stayContent({{"accommodation_amount_minor", text}});
    };
    const Case cases[] = {
        {"amount 007", Kind::stay, amount("007"), false},
        {"amount -0", Kind::stay, amount("-0"), false},
        {"amount +5", Kind::stay, amount("+5"), false},
        {"amount 2^63", Kind::stay, amount("9223372036854775808"), false},
        {"amount 2^63-1", Kind::stay, amount("9223372036854775807"), true},
        {"amount -5 on a stay", Kind::stay, amount("-5"), false},
        {"amount as a number", Kind::stay,
         stayContent({{"accommodation_amount_minor", std::int64_t{5}}}), false},
        {"instant without milliseconds", Kind::stay,
         stayContent({{"created_at", "2025-06-05T10:00:00Z"}}), false},
        {"instant with +00:00", Kind::stay,
         stayContent({{"created_at", "2025-06-05T10:00:00.000+00:00"}}), false},
        {"missing key", Kind::stay, missing, false},
        {"extra key", Kind::stay, extra, false},
        {"codec_version 2", Kind::stay, stayContent({{"codec_version", "2"}}), false},
        {"check-out on check-in", Kind::stay, stayContent({{"check_out_date", "2025-06-01"}}),
         false},
        {"upper-case id", Kind::stay, stayContent({{"property_id", income_ids::listing.toUpper()}}),
         false},
        {"unreal date", Kind::stay, stayContent({{"check_in_date", "2025-02-30"}}), false},
        {"source key of 240", Kind::stay, stayContent({{"source_key", QString(240, u'k')}}), true},
        {"source key of 241", Kind::stay, stayContent({{"source_key", QString(241, u'k')}}), false},
        {"upper-case fingerprint", Kind::stay,
         stayContent({{"source_fingerprint", QString(64, u'A')}}), false},
        {"negative transaction", Kind::incomeTransaction,
         transactionContent({{"amount_minor", "-5"}}), true},
        {"service start alone", Kind::incomeTransaction,
         transactionContent({{"service_start_date", "2025-06-01"}}), false},
        {"service period backwards", Kind::incomeTransaction,
         transactionContent(
             {{"service_start_date", "2025-06-04"}, {"service_end_date", "2025-06-01"}}),
         false},
        {"component by stored name", Kind::incomeTransaction,
         transactionContent({{"component_kind", "cleaning_fee"}}), false},
        {"unavailable night with an amount", Kind::stayNightly,
         nightContent({{"provenance_state", "incompleteUnavailable"}}), false},
        {"derived night without rank", Kind::stayNightly,
         nightContent({{"provenance_state", "deterministicallyDerived"},
                       {"calculation_version", "c"},
                       {"remainder_policy", "p"}}),
         false},
        {"confirmed night with a calculation", Kind::stayNightly,
         nightContent({{"calculation_version", "c"}}), false},
        {"unavailable adjustment night", Kind::adjustmentNightly,
         adjustmentNightContent(
             {{"provenance_state", "incompleteUnavailable"}, {"amount_minor", CanonicalValue()}}),
         false},
        {"notes of 2000", Kind::stayExtension, stayExtensionContent({{"notes", notes2000}}), true},
        {"notes of 2001", Kind::stayExtension, stayExtensionContent({{"notes", notes2000 + u'n'}}),
         false},
        {"notes of 2000 astral", Kind::stayExtension,
         stayExtensionContent(
             {{"notes", QString(2000, u'x').replace(u'x', QStringLiteral("\U0001F600"))}}),
         true},
        {"empty reference label", Kind::stayExtension,
         stayExtensionContent({{"reference_label", ""}}), false},
        {"empty source label", Kind::stayExtension, stayExtensionContent({{"source_label", ""}}),
         false},
        {"revision 0", Kind::stayExtension, stayExtensionContent({{"authority_revision", "0"}}),
         false},
        {"lifecycle by member name", Kind::stayExtension,
         stayExtensionContent({{"lifecycle_state", "noShow"}}), false},
        {"booking version only", Kind::stayExtension,
         stayExtensionContent({{"booking_metadata_json", R"({"version":1})"}}), true},
        {"booking without version", Kind::stayExtension,
         stayExtensionContent({{"booking_metadata_json", R"({"check_in":"2025-06-01"})"}}), false},
        {"booking with another key", Kind::stayExtension,
         stayExtensionContent({{"booking_metadata_json", R"({"version":1,"guest":"A"})"}}), false},
        {"booking nested 10000 deep", Kind::stayExtension,
         stayExtensionContent({{"booking_metadata_json", deep}}), false},
        {"booking not JSON", Kind::stayExtension,
         stayExtensionContent({{"booking_metadata_json", "{"}}), false},
        {"refund without original", Kind::incomeExtension,
         incomeExtensionContent({{"entry_kind", "refund"}}), false},
        {"standard duplicate", Kind::incomeExtension,
         incomeExtensionContent({{"duplicated_from_transaction_id", income_ids::adjustment}}),
         true},
        {"adjustment duplicate", Kind::incomeExtension,
         incomeExtensionContent({{"entry_kind", "adjustment"},
                                 {"adjusts_transaction_id", income_ids::adjustment},
                                 {"duplicated_from_transaction_id", income_ids::adjustment}}),
         false},
        {"basis alone", Kind::incomeExtension,
         payout(CanonicalMap{{"basis", "estimated_from_net_payout"}}), true},
        {"full estimate", Kind::incomeExtension, payout(netPayoutEstimate()), true},
        {"estimate without schedule", Kind::incomeExtension, payout(noSchedule), true},
        {"estimate with null schedule", Kind::incomeExtension, payout(nullSchedule), false},
        {"estimate of another money-types version", Kind::incomeExtension, payout(otherRounding),
         false},
        {"user-entered fee", Kind::incomeExtension,
         payout(CanonicalMap{{"basis", "user_entered_fee"}}), true},
        {"documented, rate not inferred", Kind::incomeExtension,
         payout(CanonicalMap{{"basis", "documented_csv"}, {"fee_rate_not_inferred", true}}),
         false},  // a documented basis needs an import batch in the breakdown itself
        {"documented, rate inferred", Kind::incomeExtension,
         payout(CanonicalMap{{"basis", "documented_csv"}, {"fee_rate_not_inferred", false}}),
         false},
        {"unknown basis", Kind::incomeExtension, payout(CanonicalMap{{"basis", "guessed"}}), false},
        {"treatment unknown", Kind::incomeExtension,
         incomeExtensionContent({{"financial_treatment_id", "rent"}}), false},
        {"receipt revision 0", Kind::operationReceipt, receiptContent({{"result_revision", "0"}}),
         false},
        {"receipt operation delete", Kind::operationReceipt,
         receiptContent({{"operation_kind", "delete"}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString entity = SharedIncomeValueV1::entityOf(c.kind);
        const auto decoded = SharedIncomeValueV1::decode(entity, c.content);
        ASSERT_EQ(decoded.has_value(), c.decodes);
        if (decoded) {
            EXPECT_EQ(decoded->content(), c.content);
            continue;
        }
        EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_income_value"));
        const CanonicalMap change{
            {"entity", entity},   {"key", CanonicalMap{{"id", income_ids::stay}}},
            {"unit", "record"},   {"action", "set"},
            {"value", c.content}, {"blobs", CanonicalList{}}};
        EXPECT_EQ(SharedIncomeValueV1::decodeChange(change).error().code,
                  QStringLiteral("invalid_income_change"));
    }
}

TEST(SharedIncomeValueV1Test, DecodeChangeTakesOnlyASetOfTheSameRow) {
    const SharedIncomeValueV1 stay = incomeValue(Kind::stay, stayContent());
    auto changed = [&stay](const char* member, CanonicalValue value) {
        CanonicalMap change = stay.change();
        change.insert(QString::fromLatin1(member), std::move(value));
        return change;
    };
    CanonicalMap deleted = changed("action", "delete");
    deleted.insert(QStringLiteral("value"), CanonicalValue());
    const CanonicalValue cases[] = {
        deleted,
        changed("action", "restore"),
        changed("unit", "configuration"),
        changed("blobs", CanonicalList{QString(64, u'c')}),
        changed("key", CanonicalMap{{"id", income_ids::night}}),
        changed("key", CanonicalMap{{"id", income_ids::stay}, {"portfolio_id", "x"}}),
        changed("entity", "stays "),
        changed("entity", "Stays"),
        changed("value", "not a map"),
        CanonicalValue(stay.content()),
    };
    for (const CanonicalValue& change : cases) {
        EXPECT_EQ(SharedIncomeValueV1::decodeChange(change).error().code,
                  QStringLiteral("invalid_income_change"));
    }
}

TEST(SharedIncomeValueV1Test, NativeRowsTurnIntegerColumnsIntoText) {
    using namespace income_ids;
    SqlRow row;
    const CanonicalMap content = nightContent({{"provenance_state", "deterministicallyDerived"},
                                               {"calculation_version", "c"},
                                               {"remainder_policy", "p"},
                                               {"remainder_rank", "2"}});
    for (const auto& [name, value] : content.members()) {
        if (name == u"codec_version") {
            continue;
        }
        row.columns << name;
        if (name == u"amount_minor" || name == u"remainder_rank") {
            row.values << QVariant(value.toString()->toLongLong());
        } else {
            row.values << (value.isNull() ? QVariant() : QVariant(*value.toString()));
        }
    }
    const auto value = decodeIncomeNativeRowV1(QStringLiteral("stay_nightly_values"), row);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->content(), content);

    SqlRow textRank = row;
    textRank.values[row.columns.indexOf(QStringLiteral("local_date"))] = QVariant(qint64{5});
    EXPECT_EQ(decodeIncomeNativeRowV1(QStringLiteral("stay_nightly_values"), textRank).error().code,
              QString());
    SqlRow badDate = row;
    badDate.values[row.columns.indexOf(QStringLiteral("local_date"))] =
        QVariant(QStringLiteral("2025-13-01"));
    EXPECT_EQ(decodeIncomeNativeRowV1(QStringLiteral("stay_nightly_values"), badDate).error().code,
              QStringLiteral("Invalid local calendar date."));
    EXPECT_EQ(decodeIncomeNativeRowV1(QStringLiteral("stays"), row).error().code,
              QStringLiteral("unknown_or_missing_field"));
    EXPECT_EQ(decodeIncomeNativeRowV1(QStringLiteral("expenses"), row).error().code,
              QStringLiteral("unsupported_native_capture_table"));
}

TEST(SharedIncomeValueV1Test, FuzzedChangesNeverCrash) {
    ReplicaMutator mutator({income_ids::stay, "2025-06-01", "USD", "-1", payoutText()});
    for (const IncomeKindCase& c : everyIncomeKind()) {
        const CanonicalMap change = incomeValue(c.kind, c.content).change();
        for (int round = 0; round < 300; ++round) {
            const CanonicalValue mutated = mutator.mutate(change);
            const auto decoded = SharedIncomeValueV1::decodeChange(mutated);
            if (!decoded) {
                EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_income_change"));
            } else {
                EXPECT_TRUE(SharedIncomeValueV1::decodeChange(decoded->change()).has_value());
            }
        }
    }
}

}  // namespace
}  // namespace corvel::data
