#include "corvel_data/replica/shared_expenses_v1.h"

#include "corvel_sync_protocol/canonical/content_digest.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvel::data {
namespace {

using domain::DomainId;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;

const char* const familyPortfolio = "01890a5d-ac96-774b-9cce-b302099a8600";

QString expensesFamilyId(int number) {
    return QStringLiteral("01890a5d-ac96-774b-9cce-%1").arg(number, 12, 10, QLatin1Char('0'));
}

CanonicalMap expensesFamilyExpense(
    int number, std::initializer_list<std::pair<const char*, CanonicalValue>> fields = {}) {
    CanonicalMap map{
        {"codec_version", "1"},
        {"id", expensesFamilyId(number)},
        {"portfolio_id", familyPortfolio},
        {"category_id", expensesFamilyId(90)},
        {"expense_date", "2025-04-10"},
        {"service_start_date", CanonicalValue()},
        {"service_end_date", CanonicalValue()},
        {"original_amount_minor", "4000"},
        {"original_currency_code", "USD"},
        {"source_kind", "manual"},
        {"source_key", CanonicalValue()},
        {"source_fingerprint", CanonicalValue()},
        {"import_link_key", CanonicalValue()},
        {"vendor_label", CanonicalValue()},
        {"notes", CanonicalValue()},
        {"receipt_expectation", "optional"},
        {"review_state", "pending"},
        {"treatment_kind", "unreviewed"},
        {"target_kind", "property"},
        {"target_ref_id", expensesFamilyId(91)},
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
    for (const auto& [name, value] : fields) {
        map.insert(QString::fromLatin1(name), value);
    }
    return map;
}

CanonicalMap expensesFamilyLink(int number, int expense, const char* version, const char* state) {
    return CanonicalMap{{"codec_version", "1"},
                        {"id", expensesFamilyId(number)},
                        {"portfolio_id", familyPortfolio},
                        {"expense_id", expensesFamilyId(expense)},
                        {"stay_id", expensesFamilyId(92)},
                        {"state", state},
                        {"link_version", version},
                        {"source_stay_authority_revision", "1"},
                        {"correlation_id", expensesFamilyId(number + 50)},
                        {"occurred_at", "2025-04-10T09:00:00.000Z"}};
}

SharedExpenseValueV1 expensesFamilyExpenseValue(const CanonicalMap& map) {
    return SharedExpenseValueV1::decode(QStringLiteral("expenses"), map).value();
}

SharedExpenseValueV1 expensesFamilyLinkValue(const CanonicalMap& map) {
    return SharedExpenseValueV1::decode(QStringLiteral("expense_stay_links"), map).value();
}

std::expected<SharedExpensesV1, sync::SyncFailure> expensesFamily(
    QList<SharedExpenseValueV1> values, const char* portfolio = familyPortfolio) {
    return SharedExpensesV1::create(DomainId::parse(QString::fromLatin1(portfolio)).value(),
                                    std::move(values));
}

TEST(SharedExpensesV1Test, SortsByEntityKeyAndChecksTheLinkHistories) {
    const auto built =
        expensesFamily({expensesFamilyExpenseValue(expensesFamilyExpense(2)),
                        expensesFamilyLinkValue(expensesFamilyLink(20, 2, "2", "unlinked")),
                        expensesFamilyExpenseValue(expensesFamilyExpense(1)),
                        expensesFamilyLinkValue(expensesFamilyLink(21, 2, "1", "linked"))});
    ASSERT_TRUE(built.has_value());
    QStringList keys;
    CanonicalList changes;
    for (const SharedExpenseValueV1& value : built->values()) {
        keys << value.entityKey();
        changes.append(value.change());
    }
    EXPECT_EQ(keys, (QStringList{QStringLiteral("expense_stay_links:") + expensesFamilyId(20),
                                 QStringLiteral("expense_stay_links:") + expensesFamilyId(21),
                                 QStringLiteral("expenses:") + expensesFamilyId(1),
                                 QStringLiteral("expenses:") + expensesFamilyId(2)}));
    EXPECT_EQ(built->digest(), sync::contentDigest(u"expense_family", changes).value());
    EXPECT_EQ(expensesFamily({})->digest(),
              sync::contentDigest(u"expense_family", CanonicalList{}).value());

    const std::vector<std::pair<const char*, QList<SharedExpenseValueV1>>> refused{
        {"invalid_expense_identity",
         {expensesFamilyExpenseValue(
             expensesFamilyExpense(1, {{"portfolio_id", expensesFamilyId(99)}}))}},
        {"invalid_expense_identity",
         {expensesFamilyExpenseValue(expensesFamilyExpense(1)),
          expensesFamilyExpenseValue(expensesFamilyExpense(1, {{"notes", "x"}}))}},
        {"expense_link_parent_missing",
         {expensesFamilyLinkValue(expensesFamilyLink(20, 3, "1", "linked"))}},
        {"expense_link_history_incomplete",
         {expensesFamilyExpenseValue(expensesFamilyExpense(2)),
          expensesFamilyLinkValue(expensesFamilyLink(20, 2, "2", "linked"))}},
        {"expense_link_history_incomplete",
         {expensesFamilyExpenseValue(expensesFamilyExpense(2)),
          expensesFamilyLinkValue(expensesFamilyLink(20, 2, "1", "linked")),
          expensesFamilyLinkValue(expensesFamilyLink(21, 2, "1", "unlinked"))}},
        {"expense_link_initial_state",
         {expensesFamilyExpenseValue(expensesFamilyExpense(2)),
          expensesFamilyLinkValue(expensesFamilyLink(20, 2, "1", "unlinked"))}},
    };
    for (const auto& [code, values] : refused) {
        const auto result = expensesFamily(values);
        ASSERT_FALSE(result.has_value()) << code;
        EXPECT_EQ(result.error().code, QLatin1String(code));
    }
}

TEST(SharedExpensesV1Test, ChangesSinceOnlyMovesForward) {
    const SharedExpenseValueV1 link =
        expensesFamilyLinkValue(expensesFamilyLink(20, 1, "1", "linked"));
    const SharedExpensesV1 base =
        expensesFamily({expensesFamilyExpenseValue(expensesFamilyExpense(1)), link}).value();
    EXPECT_TRUE(base.changesSince(base).value().isEmpty());

    const SharedExpensesV1 noted =
        expensesFamily({expensesFamilyExpenseValue(expensesFamilyExpense(1, {{"notes", "Paid"}})),
                        link, expensesFamilyExpenseValue(expensesFamilyExpense(2))})
            .value();
    const CanonicalList changes = noted.changesSince(base).value();
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.at(0), CanonicalValue(noted.values().at(1).change()));

    const CanonicalMap archived =
        expensesFamilyExpense(1, {{"archived_at", "2025-04-11T00:00:00.000Z"}});
    const std::vector<std::tuple<const char*, SharedExpensesV1, SharedExpensesV1>> refused{
        {"expense_history_omitted",
         expensesFamily({expensesFamilyExpenseValue(expensesFamilyExpense(1))}).value(), base},
        {"expense_link_history_changed",
         expensesFamily({expensesFamilyExpenseValue(expensesFamilyExpense(1)),
                         expensesFamilyLinkValue(expensesFamilyLink(20, 1, "1", "linked"))})
             .value(),
         expensesFamily(
             {expensesFamilyExpenseValue(expensesFamilyExpense(1)), expensesFamilyLinkValue([] {
                  CanonicalMap moved = expensesFamilyLink(20, 1, "1", "linked");
                  moved.insert(QStringLiteral("occurred_at"), "2025-04-12T00:00:00.000Z");
                  return moved;
              }())})
             .value()},
        {"expense_provenance_changed",
         expensesFamily({expensesFamilyExpenseValue(expensesFamilyExpense(
                            1, {{"source_kind", "document"}, {"source_key", "scan-1"}}))})
             .value(),
         expensesFamily({expensesFamilyExpenseValue(expensesFamilyExpense(1))}).value()},
        {"expense_requires_rebase",
         expensesFamily({expensesFamilyExpenseValue(expensesFamilyExpense(1))}).value(),
         expensesFamily(
             {expensesFamilyExpenseValue(expensesFamilyExpense(1, {{"authority_revision", "2"}}))})
             .value()},
        {"expense_requires_rebase",
         expensesFamily({expensesFamilyExpenseValue(expensesFamilyExpense(1))}).value(),
         expensesFamily({expensesFamilyExpenseValue(archived)}).value()},
        {"wrong_expense_portfolio",
         expensesFamily({}, "01890a5d-ac96-774b-9cce-b302099a8601").value(),
         expensesFamily({}).value()},
    };
    for (const auto& [code, next, previous] : refused) {
        const auto result = next.changesSince(previous);
        ASSERT_FALSE(result.has_value()) << code;
        EXPECT_EQ(result.error().code, QLatin1String(code));
    }
    // Reconstruction may bring an archived expense back.
    EXPECT_EQ(
        expensesFamily({expensesFamilyExpenseValue(expensesFamilyExpense(1))})
            .value()
            .changesSince(expensesFamily({expensesFamilyExpenseValue(archived)}).value(), true)
            .value()
            .size(),
        1);
}

}  // namespace
}  // namespace corvel::data
