#include "corvel_data/replica/shared_income_family_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/replica/income_family_fixture.h"

#include <gtest/gtest.h>

#include <QSet>

namespace corvel::data {
namespace {

using namespace testing;
using sync::CanonicalMap;
using sync::CanonicalValue;
using Kind = SharedIncomeValueV1::Kind;

TEST_F(IncomeFamilyTest, CaptureReadsEveryKindOfThePortfolioInEntityKeyOrder) {
    EXPECT_TRUE(captured().values().isEmpty());
    seedEveryKind();
    const SharedIncomeFamilyV1 family = captured();
    QSet<Kind> kinds;
    QString previous;
    for (const SharedIncomeValueV1& value : family.values()) {
        kinds.insert(value.kind());
        EXPECT_LT(previous, value.entityKey());
        previous = value.entityKey();
        const CanonicalMap change = value.change();
        const auto back = SharedIncomeValueV1::decodeChange(change);
        ASSERT_TRUE(back.has_value()) << value.entityKey().toStdString();
        EXPECT_EQ(sync::canonicalBytes(back->change()).value(),
                  sync::canonicalBytes(change).value());
    }
    EXPECT_EQ(kinds.size(), 7);
    // 1 stay, 3 lines (accommodation, payout, refund), 3 + 3 nights, 4 extensions, 1 receipt.
    EXPECT_EQ(family.values().size(), 15);

    SyncTransaction transaction(gateway->database());
    const auto inside = SharedIncomeFamilyV1::capture(transaction, portfolio);
    ASSERT_TRUE(inside.has_value());
    ASSERT_EQ(inside->values().size(), family.values().size());
    for (qsizetype index = 0; index < family.values().size(); ++index) {
        EXPECT_EQ(inside->values().at(index).digest(), family.values().at(index).digest());
    }
}

TEST(SharedIncomeFamilyV1Test, ValidationNamesTheFirstBrokenRule) {
    using namespace income_ids;
    const QString otherStay = QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8410");
    const QString otherLine = QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8411");
    const QString otherNight = QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8412");
    const QString otherPortfolio = QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8413");
    const QString request = QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8414");
    auto with = [](IncomeContents contents, IncomeContents more) { return contents << more; };
    // The consistent family with the content of one kind's n-th value replaced.
    auto replaced = [](Kind kind, CanonicalMap content, int nth = 0) {
        IncomeContents contents = consistentIncome();
        for (auto& [k, c] : contents) {
            if (k == kind && nth-- == 0) {
                c = content;
                break;
            }
        }
        return contents;
    };
    const CanonicalMap secondStay = stayContent({{"id", otherStay},
                                                 {"source_kind", "import"},
                                                 {"source_key", "row-1"},
                                                 {"nightly_breakdown_state", "incomplete"},
                                                 {"active_nightly_version", CanonicalValue()}});
    const CanonicalMap importStay =
        stayContent({{"source_kind", "import"}, {"source_key", "row-1"}});
    struct Case {
        const char* name;
        IncomeContents contents;
        const char* code;  // empty when the family is accepted
    };
    const Case cases[] = {
        {"consistent", consistentIncome(), ""},
        {"empty", {}, ""},
        {"the same stay twice", with(consistentIncome(), {{Kind::stay, stayContent()}}),
         "duplicate_income_identity"},
        {"a stay of another portfolio",
         replaced(Kind::stay, stayContent({{"portfolio_id", otherPortfolio}})),
         "income_portfolio_mismatch"},
        {"an extension without its line",
         with(consistentIncome(),
              {{Kind::incomeExtension,
                incomeExtensionContent({{"income_transaction_id", otherLine}})}}),
         "income_parent_missing"},
        {"two import stays of one key",
         with(replaced(Kind::stay, importStay), {{Kind::stay, secondStay}}),
         "income_source_collision"},
        {"an import stay and line of one key",
         with(replaced(Kind::stay, importStay),
              {{Kind::incomeTransaction, transactionContent({{"id", otherLine},
                                                             {"stay_id", CanonicalValue()},
                                                             {"source_kind", "import"},
                                                             {"source_key", "row-1"}})}}),
         ""},
        {"a manual and an import stay of one key",
         with(consistentIncome(),
              {{Kind::stay, stayContent({{"id", otherStay},
                                         {"source_key", "row-1"},
                                         {"nightly_breakdown_state", "incomplete"},
                                         {"active_nightly_version", CanonicalValue()}})}}),
         ""},
        {"an old version's night outside the stay",
         with(consistentIncome(),
              {{Kind::stayNightly, nightContent({{"id", otherNight},
                                                 {"local_date", "2025-07-01"},
                                                 {"provenance_version", "v0"}})}}),
         ""},
        {"an active night on the check-out date",
         replaced(Kind::stayNightly, nightContent({{"local_date", "2025-06-04"}})),
         "income_active_nightly_mismatch"},
        {"an active night in another currency",
         replaced(Kind::stayNightly, nightContent({{"currency_code", "EUR"}})),
         "income_active_nightly_mismatch"},
        {"two nights of one date and version",
         with(consistentIncome(), {{Kind::stayNightly, nightContent({{"id", otherNight}})}}),
         "income_nightly_collision"},
        {"a night without its stay",
         with(consistentIncome(),
              {{Kind::stayNightly, nightContent({{"id", otherNight}, {"stay_id", otherStay}})}}),
         "income_parent_missing"},
        {"a refund of itself",
         replaced(Kind::incomeExtension,
                  incomeExtensionContent({{"income_transaction_id", adjustment},
                                          {"entry_kind", "refund"},
                                          {"adjusts_transaction_id", adjustment}}),
                  1),
         "income_original_mismatch"},
        {"a refund of a refund",
         replaced(Kind::incomeExtension,
                  incomeExtensionContent(
                      {{"entry_kind", "adjustment"}, {"adjusts_transaction_id", adjustment}})),
         "income_original_mismatch"},
        {"a duplicate tied to a stay",
         with(consistentIncome(),
              {{Kind::incomeTransaction, transactionContent({{"id", otherLine}})},
               {Kind::incomeExtension,
                incomeExtensionContent({{"income_transaction_id", otherLine},
                                        {"duplicated_from_transaction_id", transaction}})}}),
         "income_duplicate_mismatch"},
        {"a payout on another treatment",
         replaced(Kind::incomeExtension,
                  incomeExtensionContent(
                      {{"payout_breakdown_json", payoutText(netPayoutEstimate(), 30000)}})),
         "income_payout_mismatch"},
        {"a payout of another amount",
         replaced(Kind::incomeExtension,
                  incomeExtensionContent({{"financial_treatment_id", "net_rental_payout"},
                                          {"payout_breakdown_json", payoutText()}})),
         "income_payout_mismatch"},
        {"a payout that agrees",
         replaced(Kind::incomeExtension,
                  incomeExtensionContent(
                      {{"financial_treatment_id", "net_rental_payout"},
                       {"payout_breakdown_json", payoutText(netPayoutEstimate(), 30000)}})),
         ""},
        {"two stay extensions of one request",
         with(replaced(Kind::stayExtension, stayExtensionContent({{"request_id", request}})),
              {{Kind::stay, secondStay},
               {Kind::stayExtension,
                stayExtensionContent({{"stay_id", otherStay}, {"request_id", request}})}}),
         "income_request_collision"},
        {"a line on a stay of another currency",
         with(consistentIncome(),
              {{Kind::incomeTransaction,
                transactionContent({{"id", otherLine}, {"currency_code", "EUR"}})}}),
         "income_stay_mismatch"},
        // The adjustment night sorts before the stays, so its code wins over the stay's.
        {"an adjustment night of a standard line and a broken stay",
         replaced(Kind::adjustmentNightly,
                  adjustmentNightContent({{"adjustment_transaction_id", transaction}})),
         "income_adjustment_mismatch"},
        {"an adjustment night in another listing",
         replaced(Kind::adjustmentNightly, adjustmentNightContent({{"property_id", otherStay}})),
         "income_adjustment_mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto family = incomeFamily(c.contents);
        if (QLatin1String(c.code).isEmpty()) {
            ASSERT_TRUE(family.has_value()) << family.error().code.toStdString();
            EXPECT_EQ(family->values().size(), c.contents.size());
        } else {
            ASSERT_FALSE(family.has_value());
            EXPECT_EQ(family.error().code, QString::fromLatin1(c.code));
        }
    }
    IncomeContents brokenTwice =
        replaced(Kind::adjustmentNightly,
                 adjustmentNightContent({{"adjustment_transaction_id", transaction}}));
    brokenTwice << std::pair{Kind::stay, stayContent()};
    EXPECT_EQ(incomeFamily(brokenTwice).error().code, QStringLiteral("income_adjustment_mismatch"));
}

}  // namespace
}  // namespace corvel::data

namespace corvel::data {
namespace {

using namespace testing;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using Kind = SharedIncomeValueV1::Kind;

QStringList incomeChangeKeys(const CanonicalList& changes) {
    QStringList keys;
    for (const CanonicalValue& change : changes) {
        const CanonicalMap* map = change.toObject();
        const CanonicalValue entity = map->value(QStringLiteral("entity"));
        const CanonicalValue key = map->value(QStringLiteral("key"));
        keys << *entity.toString() + u':' + *key.toObject()->members().front().second.toString();
    }
    return keys;
}

TEST_F(IncomeFamilyTest, ChangesSinceAnEmptyFamilyListEveryValueInEntityKeyOrder) {
    seedEveryKind();
    const SharedIncomeFamilyV1 family = captured();
    EXPECT_TRUE(family.changesSince(family).value().isEmpty());
    const auto empty = SharedIncomeFamilyV1::create(portfolio, {}).value();
    const CanonicalList changes = family.changesSince(empty).value();
    ASSERT_EQ(changes.size(), family.values().size());
    for (qsizetype index = 0; index < changes.size(); ++index) {
        EXPECT_EQ(sync::canonicalBytes(changes.at(index)).value(),
                  sync::canonicalBytes(family.values().at(index).change()).value());
    }
    const QStringList keys = incomeChangeKeys(changes);
    EXPECT_TRUE(keys.front().startsWith(u"income_adjustment_nightly_values:"));
    EXPECT_TRUE(keys.back().startsWith(u"stays:"));
    EXPECT_TRUE(keys.at(keys.size() - 2).startsWith(u"stay_record_extensions:"));
    EXPECT_EQ(empty.changesSince(family).error().code,
              QStringLiteral("income_removal_requires_tombstone"));
}

TEST(SharedIncomeFamilyV1ChangesTest, HistoryOnlyGrows) {
    using namespace income_ids;
    // A stay with its night and extension and a line without a stay.
    const IncomeContents base{
        {Kind::stay, stayContent()},
        {Kind::stayNightly, nightContent()},
        {Kind::stayExtension, stayExtensionContent()},
        {Kind::incomeTransaction, transactionContent({{"stay_id", CanonicalValue()}})},
        {Kind::incomeExtension, incomeExtensionContent()},
    };
    auto edited = [&base](Kind kind, CanonicalMap content) {
        IncomeContents contents = base;
        for (auto& [k, c] : contents) {
            if (k == kind) {
                c = content;
            }
        }
        return contents;
    };
    const SharedIncomeFamilyV1 earlier = incomeFamily(base).value();
    struct Case {
        const char* name;
        std::expected<SharedIncomeFamilyV1, sync::SyncFailure> later;
        QStringList keys;
        const char* code;
    };
    IncomeContents nightless = base;
    nightless.removeAt(1);
    const Case cases[] = {
        {"unchanged", incomeFamily(base), {}, ""},
        {"notes of the stay extension",
         incomeFamily(edited(Kind::stayExtension, stayExtensionContent({{"notes", "Quiet"}}))),
         {"stay_record_extensions:" + stay},
         ""},
        {"amount of the line",
         incomeFamily(
             edited(Kind::incomeTransaction,
                    transactionContent({{"stay_id", CanonicalValue()}, {"amount_minor", "100"}}))),
         {"income_transactions:" + transaction},
         ""},
        {"a new receipt",
         incomeFamily(base + IncomeContents{{Kind::operationReceipt, receiptContent()}}),
         {"income_operation_receipts:" + receipt},
         ""},
        {"currency of the line",
         incomeFamily(
             edited(Kind::incomeTransaction,
                    transactionContent({{"stay_id", CanonicalValue()}, {"currency_code", "EUR"}}))),
         {},
         "income_history_requires_rebase"},
        {"created instant of the stay",
         incomeFamily(
             edited(Kind::stay, stayContent({{"created_at", "2025-06-05T10:00:00.001Z"}}))),
         {},
         "income_history_requires_rebase"},
        {"a night dropped", incomeFamily(nightless), {}, "income_removal_requires_tombstone"},
        {"another portfolio",
         incomeFamily({}, QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8413")),
         {},
         "income_portfolio_mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.later.has_value());
        const auto changes = c.later->changesSince(earlier);
        if (QLatin1String(c.code).isEmpty()) {
            ASSERT_TRUE(changes.has_value()) << changes.error().code.toStdString();
            EXPECT_EQ(incomeChangeKeys(*changes), c.keys);
        } else {
            ASSERT_FALSE(changes.has_value());
            EXPECT_EQ(changes.error().code, QString::fromLatin1(c.code));
        }
    }
}

}  // namespace
}  // namespace corvel::data
