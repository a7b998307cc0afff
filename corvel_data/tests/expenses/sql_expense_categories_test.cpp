#include "corvel_data/tests/expenses/expense_repository_fixture.h"

namespace corvel::data::testing {
namespace {

using domain::DomainId;
using domain::ExpenseCategoryRecord;
using domain::ExpenseFailureKind;
using domain::ExpenseTreatmentKind;

class ExpenseCategoriesTest : public ExpenseRepositoryTest {
protected:
    domain::CreateCustomExpenseCategoryCommand createCommand(
        const QString& name, std::int64_t order = 500,
        QList<ExpenseTreatmentKind> treatments = {ExpenseTreatmentKind::unreviewed},
        bool utility = false) {
        return domain::CreateCustomExpenseCategoryCommand{
            .context = context(),
            .displayName = name,
            .displayOrder = order,
            .receiptExpectation = domain::ReceiptExpectation::expected,
            .allowedTreatmentSuggestions = std::move(treatments),
            .isUtilityService = utility,
        };
    }

    ExpenseCategoryRecord custom(const QString& name, std::int64_t order = 500) {
        const auto result = expenses().createCustomCategory(createCommand(name, order));
        if (!result.isSuccess()) {
            throw std::runtime_error("category: " + result.failure().code().toStdString());
        }
        return result.value();
    }

    QStringList listed(bool includeArchived) {
        const auto result = expenses().categories(portfolio, includeArchived);
        EXPECT_TRUE(result.isSuccess());
        QStringList names;
        if (result.isSuccess()) {
            for (const ExpenseCategoryRecord& category : result.value()) {
                names << category.displayName;
            }
        }
        return names;
    }
};

TEST_F(ExpenseCategoriesTest, CreatedCategoryIsStoredTrimmedWithItsEvent) {
    const auto result = expenses().createCustomCategory(
        createCommand(QStringLiteral("  Pool care \t"), 0,
                      {ExpenseTreatmentKind::operating, ExpenseTreatmentKind::capitalReview,
                       ExpenseTreatmentKind::unreviewed},
                      true));
    ASSERT_TRUE(result.isSuccess()) << result.failure().code().toStdString();
    const ExpenseCategoryRecord& category = result.value();
    EXPECT_EQ(category.displayName, QStringLiteral("Pool care"));
    EXPECT_EQ(category.origin, domain::ExpenseCategoryOrigin::custom);
    EXPECT_EQ(category.builtInKey, std::nullopt);
    EXPECT_TRUE(category.isUtilityService);
    EXPECT_EQ(category.displayOrder, 0);
    EXPECT_EQ(category.createdAt, scopeInstant(createdText));
    // The kinds are stored by name in code-unit order.
    EXPECT_EQ(category.allowedTreatmentSuggestions,
              (QList<ExpenseTreatmentKind>{ExpenseTreatmentKind::capitalReview,
                                           ExpenseTreatmentKind::operating,
                                           ExpenseTreatmentKind::unreviewed}));
    EXPECT_EQ(query(QStringLiteral("SELECT origin, built_in_key, display_name, "
                                   "allowed_treatments_json, created_at, updated_at, "
                                   "is_utility_service FROM expense_categories WHERE id = '%1'")
                        .arg(category.id.text())
                        .toUtf8()),
              QStringList{"custom|NULL|Pool care|[\"capitalReview\",\"operating\",\"unreviewed\"]|"
                          "2025-04-01T09:00:00.000Z|2025-04-01T09:00:00.000Z|1"});
    EXPECT_EQ(
        query(QStringLiteral("SELECT entity_type, metadata_json FROM audit_events WHERE "
                             "action_kind = 'expenseCategoryCreated' AND entity_id = '%1'")
                  .arg(category.id.text())
                  .toUtf8()),
        QStringList{"expense_category|{\"operation\":\"category_create\",\"record_count\":\"1\"}"});
}

TEST_F(ExpenseCategoriesTest, CreateChecksNameOrderAndTreatmentsBeforeWriting) {
    using Kinds = QList<ExpenseTreatmentKind>;
    const Kinds six{
        ExpenseTreatmentKind::unreviewed,         ExpenseTreatmentKind::operating,
        ExpenseTreatmentKind::financingPrincipal, ExpenseTreatmentKind::financingInterest,
        ExpenseTreatmentKind::capitalReview,      ExpenseTreatmentKind::personalSharedUseReview};
    struct Case {
        const char* name;
        QString displayName;
        std::int64_t order;
        Kinds treatments;
        bool accepted;
    };
    const Case cases[] = {
        {"Name120", u' ' + QString(120, u'n') + u' ', 1, {ExpenseTreatmentKind::unreviewed}, true},
        {"Name121", QString(121, u'n'), 2, {ExpenseTreatmentKind::unreviewed}, false},
        {"SpacesOnly", QStringLiteral("   "), 3, {ExpenseTreatmentKind::unreviewed}, false},
        {"OrderMillion", QStringLiteral("Top"), 1000000, {ExpenseTreatmentKind::unreviewed}, true},
        {"OrderAboveMillion",
         QStringLiteral("Over"),
         1000001,
         {ExpenseTreatmentKind::unreviewed},
         false},
        {"OrderNegative", QStringLiteral("Under"), -1, {ExpenseTreatmentKind::unreviewed}, false},
        {"NoTreatments", QStringLiteral("None"), 4, {}, false},
        {"RepeatedTreatment",
         QStringLiteral("Twice"),
         5,
         {ExpenseTreatmentKind::operating, ExpenseTreatmentKind::operating},
         false},
        {"SixTreatments", QStringLiteral("All"), 6, six, true},
        {"SevenTreatments", QStringLiteral("Seven"), 7,
         six + Kinds{ExpenseTreatmentKind::operating}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = rowCounts();
        const auto result =
            expenses().createCustomCategory(createCommand(c.displayName, c.order, c.treatments));
        EXPECT_EQ(result.isSuccess(), c.accepted);
        if (!c.accepted && !result.isSuccess()) {
            EXPECT_EQ(result.failure().kind(), ExpenseFailureKind::invalidInput);
            EXPECT_EQ(result.failure().code(), QStringLiteral("expense_category_invalid"));
            EXPECT_EQ(rowCounts(), before);
        }
    }

    domain::DomainIdGenerator others;
    const auto elsewhere =
        expenses().createCustomCategory(domain::CreateCustomExpenseCategoryCommand{
            .context = domain::ExpenseMutationContext{others.next(), others.next(),
                                                      scopeInstant(createdText)},
            .displayName = QStringLiteral("Nowhere"),
            .displayOrder = 1,
            .receiptExpectation = domain::ReceiptExpectation::optional,
            .allowedTreatmentSuggestions = {ExpenseTreatmentKind::unreviewed},
            .isUtilityService = false,
        });
    ASSERT_FALSE(elsewhere.isSuccess());
    EXPECT_EQ(elsewhere.failure().kind(), ExpenseFailureKind::notFound);
    EXPECT_EQ(elsewhere.failure().code(), QStringLiteral("expense_portfolio_not_found"));
}

TEST_F(ExpenseCategoriesTest, RenameAndReorderChangeOnlyTheirFieldAndTheUpdateInstant) {
    const ExpenseCategoryRecord category = custom(QStringLiteral("Pool"));
    const auto renamed = expenses().renameCategory(domain::RenameExpenseCategoryCommand{
        context("2025-04-03T10:00:00.000Z"), category.id, QStringLiteral(" Pool care ")});
    ASSERT_TRUE(renamed.isSuccess()) << renamed.failure().code().toStdString();
    EXPECT_EQ(renamed.value().displayName, QStringLiteral("Pool care"));
    EXPECT_EQ(renamed.value().createdAt, category.createdAt);
    EXPECT_EQ(renamed.value().updatedAt, scopeInstant("2025-04-03T10:00:00.000Z"));
    EXPECT_EQ(renamed.value().displayOrder, 500);

    const auto moved = expenses().reorderCategory(domain::ReorderExpenseCategoryCommand{
        context("2025-04-04T10:00:00.000Z"), category.id, 1000000});
    ASSERT_TRUE(moved.isSuccess()) << moved.failure().code().toStdString();
    EXPECT_EQ(moved.value().displayOrder, 1000000);
    EXPECT_EQ(moved.value().displayName, QStringLiteral("Pool care"));
    EXPECT_EQ(
        query(QStringLiteral("SELECT action_kind, metadata_json FROM audit_events WHERE "
                             "entity_id = '%1' ORDER BY occurred_at")
                  .arg(category.id.text())
                  .toUtf8()),
        (QStringList{
            "expenseCategoryCreated|{\"operation\":\"category_create\",\"record_count\":\"1\"}",
            "expenseCategoryRenamed|{\"operation\":\"category_rename\",\"record_count\":\"1\"}",
            "expenseCategoryReordered|{\"operation\":\"category_reorder\",\"record_count\":"
            "\"1\"}"}));

    // A built-in category moves like a custom one.
    const auto builtIn = expenses().reorderCategory(
        domain::ReorderExpenseCategoryCommand{context(), builtInCategory("cleaning"), 0});
    ASSERT_TRUE(builtIn.isSuccess()) << builtIn.failure().code().toStdString();
    EXPECT_EQ(builtIn.value().displayOrder, 0);
}

TEST_F(ExpenseCategoriesTest, RefusedRenamesAndMovesWriteNothing) {
    const ExpenseCategoryRecord archived = custom(QStringLiteral("Old"));
    archive("expense_categories", archived.id);
    const DomainId unknown = ids.next();
    struct Case {
        const char* name;
        std::function<domain::ExpenseResult<ExpenseCategoryRecord>()> run;
        ExpenseFailureKind kind;
        const char* code;
    };
    const Case cases[] = {
        {"RenameArchived",
         [&] {
             return expenses().renameCategory({context(), archived.id, QStringLiteral("New")});
         },
         ExpenseFailureKind::archived, "expense_category_archived"},
        {"MoveArchived",
         [&] {
             return expenses().reorderCategory({context(), archived.id, 3});
         },
         ExpenseFailureKind::archived, "expense_category_archived"},
        {"RenameUnknown",
         [&] {
             return expenses().renameCategory({context(), unknown, QStringLiteral("New")});
         },
         ExpenseFailureKind::notFound, "expense_category_not_found"},
        {"RenameToSpaces",
         [&] {
             return expenses().renameCategory({context(), archived.id, QStringLiteral("  ")});
         },
         ExpenseFailureKind::invalidInput, "expense_category_name_invalid"},
        {"MoveBelowZero",
         [&] {
             return expenses().reorderCategory({context(), archived.id, -1});
         },
         ExpenseFailureKind::invalidInput, "expense_category_order_invalid"},
    };
    const QString before = dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = c.run();
        ASSERT_FALSE(result.isSuccess());
        EXPECT_EQ(result.failure().kind(), c.kind);
        EXPECT_EQ(result.failure().code(), QString::fromLatin1(c.code));
        EXPECT_FALSE(result.failure().retryable());
    }
    EXPECT_EQ(dump(), before);
}

TEST_F(ExpenseCategoriesTest, ListingOrdersByPlaceThenIdAndHidesArchivedUnlessAsked) {
    const QStringList seeded = listed(false);
    ok(db().exec("UPDATE expense_categories SET archived_at = '2025-04-02T00:00:00.000Z'"));
    custom(QStringLiteral("Second"), 7);
    custom(QStringLiteral("First"), 7);
    const ExpenseCategoryRecord gone = custom(QStringLiteral("Gone"), 1);
    archive("expense_categories", gone.id);

    // Equal places come out by id, which is creation order.
    EXPECT_EQ(listed(false), (QStringList{"Second", "First"}));
    const QStringList every = listed(true);
    EXPECT_EQ(every.size(), seeded.size() + 3);
    EXPECT_TRUE(every.contains(QStringLiteral("Gone")));
    EXPECT_LT(every.indexOf(QStringLiteral("Gone")), every.indexOf(QStringLiteral("Second")));
}

}  // namespace
}  // namespace corvel::data::testing
