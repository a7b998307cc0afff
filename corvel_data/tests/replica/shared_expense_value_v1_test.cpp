#include "corvel_data/replica/shared_expense_value_v1.h"

#include "corvel_data/tests/replica/replica_mutations.h"
#include "corvel_domain/expenses/expense_receipt_selection.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace corvel::data {
namespace {

using domain::DomainId;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;

const char* const valueExpenseId = "01890a5d-ac96-774b-9cce-b302099a8400";
const char* const valuePortfolioId = "01890a5d-ac96-774b-9cce-b302099a8401";
const char* const valueCategoryId = "01890a5d-ac96-774b-9cce-b302099a8402";
const char* const valueListingA = "01890a5d-ac96-774b-9cce-b302099a8403";
const char* const valueListingB = "01890a5d-ac96-774b-9cce-b302099a8404";

QString valueServiceId(int number) {
    return QStringLiteral("01890a5d-ac96-774b-9cce-%1").arg(number, 12, 10, QLatin1Char('0'));
}

CanonicalMap expenseValueContent() {
    return CanonicalMap{
        {"codec_version", "1"},
        {"id", valueExpenseId},
        {"portfolio_id", valuePortfolioId},
        {"category_id", valueCategoryId},
        {"expense_date", "2025-04-10"},
        {"service_start_date", CanonicalValue()},
        {"service_end_date", CanonicalValue()},
        {"original_amount_minor", "4000"},
        {"original_currency_code", "USD"},
        {"source_kind", "manual"},
        {"source_key", CanonicalValue()},
        {"source_fingerprint", CanonicalValue()},
        {"import_link_key", CanonicalValue()},
        {"vendor_label", "Hardware store"},
        {"notes", CanonicalValue()},
        {"receipt_expectation", "optional"},
        {"review_state", "pending"},
        {"treatment_kind", "unreviewed"},
        {"target_kind", "property"},
        {"target_ref_id", valueListingA},
        {"target_snapshot_json", CanonicalValue()},
        {"allocation_state", "notRequired"},
        {"authority_revision", "1"},
        {"created_at", "2025-04-10T09:00:00.000Z"},
        {"updated_at", "2025-04-10T09:00:00.000Z"},
        {"archived_at", CanonicalValue()},
        {"paid_in_full_date", CanonicalValue()},
        {"utility_service_ids_json", "[]"},
        {"utility_bill_number", CanonicalValue()},
        {"receipt_selection_json", CanonicalValue()},
    };
}

CanonicalMap expenseValueLinkContent() {
    return CanonicalMap{{"codec_version", "1"},
                        {"id", "01890a5d-ac96-774b-9cce-b302099a8410"},
                        {"portfolio_id", valuePortfolioId},
                        {"expense_id", valueExpenseId},
                        {"stay_id", "01890a5d-ac96-774b-9cce-b302099a8411"},
                        {"state", "linked"},
                        {"link_version", "1"},
                        {"source_stay_authority_revision", "1"},
                        {"correlation_id", "01890a5d-ac96-774b-9cce-b302099a8412"},
                        {"occurred_at", "2025-04-10T09:00:00.000Z"}};
}

struct ExpenseValueField {
    const char* name;
    CanonicalValue value;
};

CanonicalMap expenseValueWithFields(CanonicalMap map,
                                    std::initializer_list<ExpenseValueField> fields) {
    for (const ExpenseValueField& field : fields) {
        map.insert(QString::fromLatin1(field.name), field.value);
    }
    return map;
}

CanonicalMap expenseValueWith(std::initializer_list<ExpenseValueField> fields) {
    return expenseValueWithFields(expenseValueContent(), fields);
}

CanonicalMap expenseValueChange(const char* entity, const CanonicalMap& value) {
    return CanonicalMap{
        {"entity", entity}, {"key", CanonicalMap{{"id", value.value(QStringLiteral("id"))}}},
        {"unit", "record"}, {"action", "set"},
        {"value", value},   {"blobs", CanonicalList{}}};
}

QString expenseValueIdList(int count, int first = 500) {
    QStringList ids;
    for (int index = 0; index < count; ++index) {
        ids << u'"' + valueServiceId(first + index) + u'"';
    }
    return u'[' + ids.join(u',') + u']';
}

// A receipt with one selected line and a split into two expenses: version 3, or 4 when the
// original receipt applied a tax rate.
QString expenseValueSplitReceipt(bool originalRate) {
    const auto line =
        domain::ExpenseReceiptLine::create(QStringLiteral("Soap"), 3000, 0, true, true).value();
    const auto split =
        domain::ExpenseReceiptSplitLink::create(
            DomainId::parse(valueServiceId(900)).value(), 0, 2, 9000, QString(64, u'a'),
            originalRate ? domain::ReceiptTaxMode::rate : domain::ReceiptTaxMode::explicitTax,
            std::nullopt, originalRate ? std::optional<std::int64_t>(72500) : std::nullopt, 1000)
            .value();
    return domain::ExpenseReceiptSelection::create({line}, domain::ReceiptTaxMode::explicitTax,
                                                   std::nullopt, 1000, std::nullopt, split)
        .value()
        .encode();
}

// The receipt text with a member of its top level (or of its split) replaced.
QString expenseValueReceiptWith(const QString& text, const char* member, base::JsonValue value,
                                bool inSplit = false) {
    base::JsonObject object = *base::readJson(text.toUtf8())->toObject();
    if (inSplit) {
        base::JsonObject split = *object.find(QStringLiteral("split"))->toObject();
        split.insert(QString::fromLatin1(member), std::move(value));
        object.insert(QStringLiteral("split"), split);
    } else {
        object.insert(QString::fromLatin1(member), std::move(value));
    }
    return QString::fromUtf8(base::writeCompactJson(object));
}

TEST(SharedExpenseValueV1Test, AcceptsTheEdgesOfEachField) {
    const std::vector<std::pair<const char*, CanonicalMap>> accepted{
        {"plain", expenseValueContent()},
        {"amount one", expenseValueWith({{"original_amount_minor", "1"}})},
        {"vendor of 160 units", expenseValueWith({{"vendor_label", QString(160, u'v')}})},
        {"vendor with a leading space", expenseValueWith({{"vendor_label", " Hardware"}})},
        {"service period", expenseValueWith({{"service_start_date", "2025-04-01"},
                                             {"service_end_date", "2025-05-01"}})},
        {"32 utility services",
         expenseValueWith({{"utility_service_ids_json", expenseValueIdList(32)}})},
        {"import with only a fingerprint",
         expenseValueWith({{"source_kind", "import"}, {"source_fingerprint", QString(64, u'f')}})},
        {"selected listings",
         expenseValueWith({{"target_kind", "selectedProperties"},
                           {"target_ref_id", CanonicalValue()},
                           {"target_snapshot_json",
                            QStringLiteral("[\"%1\", \"%2\"]").arg(valueListingB, valueListingA)},
                           {"allocation_state", "required"}})},
        {"group",
         expenseValueWith({{"target_kind", "propertyGroup"}, {"allocation_state", "committed"}})},
        {"portfolio", expenseValueWith({{"target_kind", "portfolio"},
                                        {"target_ref_id", CanonicalValue()},
                                        {"allocation_state", "retainedShared"}})},
        {"version 3 receipt with split",
         expenseValueWith({{"receipt_selection_json", expenseValueSplitReceipt(false)}})},
        {"version 4 receipt with original rate",
         expenseValueWith({{"receipt_selection_json", expenseValueSplitReceipt(true)}})},
    };
    for (const auto& [label, map] : accepted) {
        const auto decoded = SharedExpenseValueV1::decode(QStringLiteral("expenses"), map);
        ASSERT_TRUE(decoded.has_value()) << label;
        EXPECT_EQ(sync::canonicalBytes(decoded->content()).value(),
                  sync::canonicalBytes(map).value())
            << label;
    }
    const auto kept = SharedExpenseValueV1::decode(
        QStringLiteral("expenses"), expenseValueWith({{"vendor_label", " Hardware"}}));
    EXPECT_EQ(kept->expense()->record().vendorLabel, QStringLiteral(" Hardware"));
    // The selection keeps its text; the target holds the listings sorted.
    for (const auto& [label, map] : accepted) {
        if (qstrcmp(label, "selected listings") == 0) {
            const auto selected = SharedExpenseValueV1::decode(QStringLiteral("expenses"), map);
            EXPECT_EQ(selected->expense()->record().target.ids().front().text(),
                      QLatin1String(valueListingA));
            EXPECT_TRUE(selected->expense()->targetSnapshotJson()->startsWith(
                QStringLiteral("[\"") + QLatin1String(valueListingB)));
        }
    }
}

TEST(SharedExpenseValueV1Test, RefusesEachBrokenRuleWithTheOperationsCode) {
    CanonicalMap withoutArchived = expenseValueContent();
    withoutArchived.remove(QStringLiteral("archived_at"));
    const QString v3 = expenseValueSplitReceipt(false);
    const std::vector<std::pair<const char*, CanonicalMap>> refused{
        {"archived_at missing", withoutArchived},
        {"extra key", expenseValueWith({{"extra", CanonicalValue()}})},
        {"codec_version 2", expenseValueWith({{"codec_version", "2"}})},
        {"amount zero", expenseValueWith({{"original_amount_minor", "0"}})},
        {"amount negative", expenseValueWith({{"original_amount_minor", "-5"}})},
        {"amount 007", expenseValueWith({{"original_amount_minor", "007"}})},
        {"amount +5", expenseValueWith({{"original_amount_minor", "+5"}})},
        {"amount -0", expenseValueWith({{"original_amount_minor", "-0"}})},
        {"amount 2^63", expenseValueWith({{"original_amount_minor", "9223372036854775808"}})},
        {"amount as number",
         expenseValueWith({{"original_amount_minor", CanonicalValue(std::int64_t{5})}})},
        {"vendor of 161 units", expenseValueWith({{"vendor_label", QString(161, u'v')}})},
        {"vendor of blanks", expenseValueWith({{"vendor_label", "   "}})},
        {"start without end", expenseValueWith({{"service_start_date", "2025-04-01"}})},
        {"start equal to end", expenseValueWith({{"service_start_date", "2025-04-01"},
                                                 {"service_end_date", "2025-04-01"}})},
        {"no calendar date", expenseValueWith({{"expense_date", "2025-02-30"}})},
        {"instant without milliseconds",
         expenseValueWith({{"created_at", "2025-04-10T09:00:00Z"}})},
        {"instant with offset",
         expenseValueWith({{"updated_at", "2025-04-10T09:00:00.000+00:00"}})},
        {"lower-case currency", expenseValueWith({{"original_currency_code", "usd"}})},
        {"unknown enumeration name", expenseValueWith({{"review_state", "Pending"}})},
        {"property target needing allocation",
         expenseValueWith({{"allocation_state", "required"}})},
        {"portfolio target not needing allocation",
         expenseValueWith({{"target_kind", "portfolio"}, {"target_ref_id", CanonicalValue()}})},
        {"property target with a snapshot", expenseValueWith({{"target_snapshot_json", "[]"}})},
        {"empty selection", expenseValueWith({{"target_kind", "selectedProperties"},
                                              {"target_ref_id", CanonicalValue()},
                                              {"target_snapshot_json", "[]"},
                                              {"allocation_state", "required"}})},
        {"33 utility services",
         expenseValueWith({{"utility_service_ids_json", expenseValueIdList(33)}})},
        {"a utility service twice",
         expenseValueWith({{"utility_service_ids_json",
                            QStringLiteral("[\"%1\",\"%1\"]").arg(valueServiceId(500))}})},
        {"utility services null",
         expenseValueWith({{"utility_service_ids_json", CanonicalValue()}})},
        {"utility services nested deep",
         expenseValueWith(
             {{"utility_service_ids_json", QString(10000, u'[') + QString(10000, u']')}})},
        {"import without source", expenseValueWith({{"source_kind", "import"}})},
        {"upper-case fingerprint", expenseValueWith({{"source_fingerprint", QString(64, u'F')}})},
        {"version 2 receipt with a split",
         expenseValueWith({{"receipt_selection_json", expenseValueReceiptWith(v3, "version", 2)}})},
        {"version 3 split with an original rate",
         expenseValueWith(
             {{"receipt_selection_json",
               expenseValueReceiptWith(v3, "originalTaxRatePpm", base::JsonValue(), true)}})},
        {"receipt line no object",
         expenseValueWith(
             {{"receipt_selection_json",
               expenseValueReceiptWith(v3, "lines", base::JsonArray{base::JsonValue(1)})}})},
        {"receipt not adding up",
         expenseValueWith({{"receipt_selection_json", v3}, {"original_amount_minor", "3999"}})},
    };
    for (const auto& [label, map] : refused) {
        const auto decoded = SharedExpenseValueV1::decode(QStringLiteral("expenses"), map);
        ASSERT_FALSE(decoded.has_value()) << label;
        EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_expense_value")) << label;
        const auto changed =
            SharedExpenseValueV1::decodeChange(expenseValueChange("expenses", map));
        ASSERT_FALSE(changed.has_value()) << label;
        EXPECT_EQ(changed.error().code, QStringLiteral("invalid_expense_change")) << label;
    }
    // The per-entity decoder names the broken key set and the line that is no object.
    EXPECT_EQ(SharedExpenseV1::decode(withoutArchived).error().code,
              QStringLiteral("unknown_or_missing_field"));
    const auto lineNoObject = std::find_if(refused.cbegin(), refused.cend(), [](const auto& item) {
        return qstrcmp(item.first, "receipt line no object") == 0;
    });
    ASSERT_NE(lineNoObject, refused.cend());
    EXPECT_EQ(SharedExpenseV1::decode(lineNoObject->second).error().code,
              QStringLiteral("expected_object"));
}

TEST(SharedExpenseValueV1Test, ChangesGoBackAndForthAndRefuseAnotherForm) {
    const CanonicalMap expense = expenseValueChange("expenses", expenseValueContent());
    const CanonicalMap link = expenseValueChange("expense_stay_links", expenseValueLinkContent());
    for (const CanonicalMap& change : {expense, link}) {
        const auto decoded = SharedExpenseValueV1::decodeChange(change);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(sync::canonicalBytes(decoded->change()).value(),
                  sync::canonicalBytes(change).value());
    }
    EXPECT_EQ(SharedExpenseValueV1::decodeChange(link)->entityKey(),
              QStringLiteral("expense_stay_links:01890a5d-ac96-774b-9cce-b302099a8410"));

    const std::vector<std::pair<const char*, CanonicalMap>> refused{
        {"key with another member",
         expenseValueWithFields(expense,
                                {{"key", CanonicalMap{{"id", valueExpenseId}, {"rev", "1"}}}})},
        {"key of another row",
         expenseValueWithFields(expense, {{"key", CanonicalMap{{"id", valueListingA}}}})},
        {"configuration unit", expenseValueWithFields(expense, {{"unit", "configuration"}})},
        {"blobs", expenseValueWithFields(expense, {{"blobs", CanonicalList{QString(64, u'a')}}})},
        {"delete",
         expenseValueWithFields(expense, {{"action", "delete"}, {"value", CanonicalValue()}})},
        {"other entity", expenseValueWithFields(expense, {{"entity", "expense_categories"}})},
        {"link version zero",
         expenseValueChange("expense_stay_links", expenseValueWithFields(expenseValueLinkContent(),
                                                                         {{"link_version", "0"}}))},
        {"link state unknown",
         expenseValueChange("expense_stay_links", expenseValueWithFields(expenseValueLinkContent(),
                                                                         {{"state", "removed"}}))},
    };
    for (const auto& [label, change] : refused) {
        const auto decoded = SharedExpenseValueV1::decodeChange(change);
        ASSERT_FALSE(decoded.has_value()) << label;
        EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_expense_change")) << label;
    }

    testing::ReplicaMutator mutator({"expenses", "expense_stay_links", "notRequired", "4000"});
    for (int round = 0; round < 400; ++round) {
        const auto decoded =
            SharedExpenseValueV1::decodeChange(mutator.mutate(round % 2 == 0 ? expense : link));
        if (!decoded) {
            EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_expense_change"));
        }
    }
}

TEST(SharedExpenseValueV1Test, AuthorityFingerprintFollowsOnlyAmountCurrencyAndTarget) {
    const auto fingerprint = [](const CanonicalMap& map) {
        return SharedExpenseV1::decode(map).value().authorityFingerprint();
    };
    const QString base = fingerprint(expenseValueContent());
    EXPECT_EQ(base.size(), 64);
    for (const CanonicalMap& same :
         {expenseValueWith({{"category_id", valueListingB}}),
          expenseValueWith({{"notes", "Paid cash"}}),
          expenseValueWith({{"vendor_label", CanonicalValue()}}),
          expenseValueWith({{"review_state", "confirmed"}}),
          expenseValueWith(
              {{"expense_date", "2025-04-11"}, {"updated_at", "2025-04-11T00:00:00.000Z"}})}) {
        EXPECT_EQ(fingerprint(same), base);
    }
    for (const CanonicalMap& other :
         {expenseValueWith({{"original_amount_minor", "4001"}}),
          expenseValueWith({{"original_currency_code", "EUR"}}),
          expenseValueWith({{"target_ref_id", valueListingB}}),
          expenseValueWith({{"target_kind", "propertyGroup"}, {"allocation_state", "required"}})}) {
        EXPECT_NE(fingerprint(other), base);
    }
    // The snapshot text travels byte for byte: the same listings spaced otherwise differ.
    const auto selection = [](const QString& text) {
        return expenseValueWith({{"target_kind", "selectedProperties"},
                                 {"target_ref_id", CanonicalValue()},
                                 {"target_snapshot_json", text},
                                 {"allocation_state", "required"}});
    };
    const auto tight = SharedExpenseValueV1::decode(
        QStringLiteral("expenses"),
        selection(QStringLiteral("[\"%1\",\"%2\"]").arg(valueListingA, valueListingB)));
    const auto spaced = SharedExpenseValueV1::decode(
        QStringLiteral("expenses"),
        selection(QStringLiteral("[\"%1\", \"%2\"]").arg(valueListingA, valueListingB)));
    EXPECT_EQ(tight->expense()->record().target, spaced->expense()->record().target);
    EXPECT_NE(tight->digest(), spaced->digest());
    EXPECT_NE(tight->expense()->authorityFingerprint(), spaced->expense()->authorityFingerprint());
}

}  // namespace
}  // namespace corvel::data
