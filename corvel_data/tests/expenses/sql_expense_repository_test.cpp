#include "corvel_data/tests/expenses/expense_repository_fixture.h"

namespace corvel::data::testing {
namespace {

using domain::DomainId;
using domain::ExpenseAllocationState;
using domain::ExpenseQuery;
using domain::ExpenseTargetKind;
using domain::ExpenseTargetSnapshot;

domain::EffectiveDatePeriod recordsPeriod(const char* start, const char* end = nullptr) {
    const auto date = [](const char* text) {
        return domain::LocalDate::parse(QString::fromLatin1(text)).value();
    };
    return domain::EffectiveDatePeriod(date(start), end ? std::optional(date(end)) : std::nullopt);
}

class ExpenseRecordsTest : public ExpenseRepositoryTest {
protected:
    QList<DomainId> listed(const ExpenseQuery& query) {
        const auto result = expenses().expenses(query);
        if (!result.isSuccess()) {
            ADD_FAILURE() << result.failure().code().toStdString();
            return {};
        }
        QList<DomainId> found;
        for (const domain::ExpenseRecord& expense : result.value()) {
            found.append(expense.id);
        }
        return found;
    }

    DomainId contact(const char* name) {
        const DomainId id = ids.next();
        ok(
            db().run("INSERT INTO counterparty_directory_entries (id, portfolio_id, display_name, "
                     "normalized_name, kind, applicability_kind, target_ref_id, version, "
                     "provenance, created_at, updated_at, archived_at) VALUES (?, ?, ?, ?, "
                     "'vendor', 'all_properties', NULL, 1, 'user', ?, ?, NULL)",
                     id.text(), portfolio.text(), name, QString::fromLatin1(name).toLower(),
                     createdText, createdText));
        return id;
    }

    // A reference of the expense to the contact, or a manual one without a contact.
    void reference(const DomainId& expense, const std::optional<DomainId>& contactId,
                   const char* at) {
        ok(db().run(
            "INSERT INTO counterparty_references (id, portfolio_id, owner_kind, owner_id, "
            "counterparty_id, counterparty_kind, committed_display_name, original_candidate, "
            "corrected_candidate, decision, match_basis, normalization_version, created_at, "
            "updated_at) VALUES (?, ?, 'expense', ?, ?, 'vendor', 'Typed', NULL, NULL, ?, ?, 1, "
            "?, ?)",
            ids.next().text(), portfolio.text(), expense.text(),
            contactId ? std::optional(contactId->text()) : std::nullopt,
            contactId ? "directory" : "manual", contactId ? "user_selected" : "manual", at, at));
    }
};

TEST_F(ExpenseRecordsTest, ListingFiltersByPeriodArchiveAndTarget) {
    const DomainId lake = usdListing(QStringLiteral("Lake House"));
    const DomainId cabin = usdListing(QStringLiteral("Cabin"));
    const auto building = group(QStringLiteral("Building"));
    const DomainId cleaning = builtInCategory("cleaning");
    const DomainId repairs = builtInCategory("repairs");
    const auto early = created({.categoryId = cleaning,
                                .target = ExpenseTargetSnapshot::property(lake),
                                .expenseDate = QStringLiteral("2025-03-31")});
    const auto onLake = created({.categoryId = repairs,
                                 .target = ExpenseTargetSnapshot::property(lake),
                                 .expenseDate = QStringLiteral("2025-04-10")});
    const auto onGroup = created({.categoryId = cleaning,
                                  .target = ExpenseTargetSnapshot::propertyGroup(building.id),
                                  .allocationState = ExpenseAllocationState::retainedShared,
                                  .expenseDate = QStringLiteral("2025-04-20")});
    const auto onBoth = created({.categoryId = cleaning,
                                 .target = ExpenseTargetSnapshot::selectedProperties({lake, cabin}),
                                 .allocationState = ExpenseAllocationState::required,
                                 .expenseDate = QStringLiteral("2025-05-01")});
    ASSERT_TRUE(expenses()
                    .archiveExpense(domain::ArchiveExpenseCommand{context(), onGroup.id})
                    .isSuccess());

    EXPECT_EQ(listed(ExpenseQuery(portfolio, recordsPeriod("2025-04-01"))),
              (QList<DomainId>{onLake.id, onBoth.id}));
    EXPECT_EQ(
        listed(ExpenseQuery(portfolio, recordsPeriod("2025-04-01"), {}, {}, {}, {}, {}, true)),
        (QList<DomainId>{onLake.id, onGroup.id, onBoth.id}));
    EXPECT_EQ(listed(ExpenseQuery(portfolio, recordsPeriod("2025-03-31", "2025-05-01"))),
              (QList<DomainId>{early.id, onLake.id}));
    EXPECT_EQ(listed(ExpenseQuery(portfolio, recordsPeriod("2025-01-01"), {cleaning})),
              (QList<DomainId>{early.id, onBoth.id}));
    EXPECT_EQ(listed(ExpenseQuery(portfolio, recordsPeriod("2025-01-01"), {},
                                  {ExpenseTargetKind::property}, {lake})),
              (QList<DomainId>{early.id, onLake.id}));
    // Selected listings store no reference id, so an id filter never matches them.
    EXPECT_EQ(listed(ExpenseQuery(portfolio, recordsPeriod("2025-01-01"), {},
                                  {ExpenseTargetKind::selectedProperties}, {lake})),
              QList<DomainId>{});
    EXPECT_EQ(listed(ExpenseQuery(ids.next(), recordsPeriod("2025-01-01"))), QList<DomainId>{});

    const auto missing = expenses().expenseById(portfolio, ids.next());
    ASSERT_TRUE(missing.isSuccess());
    EXPECT_FALSE(missing.value().has_value());
    const auto archived = expenses().expenseById(portfolio, onGroup.id);
    ASSERT_TRUE(archived.isSuccess());
    ASSERT_TRUE(archived.value().has_value());
    EXPECT_TRUE(archived.value()->archivedAt.has_value());
    EXPECT_EQ(archived.value()->target, ExpenseTargetSnapshot::propertyGroup(building.id));
}

TEST_F(ExpenseRecordsTest, ContactNameComesFromTheNewestReferenceByInstant) {
    const DomainId lake = usdListing(QStringLiteral("Lake House"));
    const DomainId cleaning = builtInCategory("cleaning");
    const auto named =
        created({.categoryId = cleaning, .target = ExpenseTargetSnapshot::property(lake)});
    const auto manual =
        created({.categoryId = cleaning, .target = ExpenseTargetSnapshot::property(lake)});
    const auto plain =
        created({.categoryId = cleaning, .target = ExpenseTargetSnapshot::property(lake)});
    // ".123456Z" is the later instant, though it sorts first as text.
    reference(named.id, contact("Old Vendor"), "2025-04-01T09:00:00.123Z");
    reference(named.id, contact("New Vendor"), "2025-04-01T09:00:00.123456Z");
    reference(manual.id, contact("Listed Vendor"), "2025-04-01T09:00:00.000Z");
    reference(manual.id, std::nullopt, "2025-04-01T09:00:01.000Z");

    const auto read = [&](const DomainId& id) {
        return expenses().expenseById(portfolio, id).value().value().currentContactName;
    };
    EXPECT_EQ(read(named.id), QStringLiteral("New Vendor"));
    EXPECT_EQ(read(manual.id), std::nullopt);
    EXPECT_EQ(read(plain.id), std::nullopt);
    const auto all = expenses().expenses(ExpenseQuery(portfolio, recordsPeriod("2025-01-01")));
    ASSERT_TRUE(all.isSuccess());
    ASSERT_EQ(all.value().size(), 3);
    EXPECT_EQ(all.value().front().currentContactName, QStringLiteral("New Vendor"));
}

}  // namespace
}  // namespace corvel::data::testing
