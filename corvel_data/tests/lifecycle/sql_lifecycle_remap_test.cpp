#include "corvel_data/lifecycle/sql_lifecycle_repository.h"

#include "corvel_data/tests/expenses/expense_repository_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

using domain::DomainId;
using domain::ExpenseTargetSnapshot;
using domain::LifecycleEntityKind;
using domain::LifecycleOperationKind;

class LifecycleRemapTest : public ExpenseRepositoryTest {
protected:
    void insertTemplate(const QString& id, const DomainId& category, const DomainId& property,
                        const char* archivedAt) {
        ok(db().run(
            QStringLiteral(
                "INSERT INTO recurring_expense_templates VALUES (?, ?, ?, 1, ?, 'monthly', 1, "
                "'sched/1', 'America/Chicago', '2024-01-01', NULL, '2024-02-01', 'fixed', 5000, "
                "'USD', 'operating', 'expected', 'dueMonth', 'property', ?, '[]', 'notRequired', "
                "NULL, NULL, NULL, 'requireConfirmation', 'Power Co', NULL, "
                "'2025-04-01T09:00:00.000Z', '2025-04-01T09:00:00.000Z', %1)")
                .arg(archivedAt ? QStringLiteral("'%1'").arg(QLatin1String(archivedAt))
                                : QStringLiteral("NULL"))
                .toUtf8(),
            id, portfolio.text(), category.text(), QString(64, QLatin1Char('1')), property.text()));
    }
};

TEST_F(LifecycleRemapTest, ARemapMovesEveryExpenseAndTheActiveTemplatesThenArchivesTheCategory) {
    const QStringList builtIns = query(
        "SELECT id FROM expense_categories WHERE origin = 'builtIn' ORDER BY display_order, id");
    ASSERT_GE(builtIns.size(), 2);
    const DomainId from = DomainId::parse(builtIns[0]).value();
    const DomainId into = DomainId::parse(builtIns[1]).value();
    const DomainId lake = usdListing("Lake House");

    const auto kept =
        created({.categoryId = from, .target = ExpenseTargetSnapshot::property(lake)});
    const auto old = created({.categoryId = from, .target = ExpenseTargetSnapshot::property(lake)});
    ASSERT_TRUE(expenses().archiveExpense({context(), old.id}).isSuccess());
    const QString active = QStringLiteral("0190f0e2-7b3a-7c4d-8e5f-00000000000a");
    const QString archived = QStringLiteral("0190f0e2-7b3a-7c4d-8e5f-00000000000b");
    insertTemplate(active, from, lake, nullptr);
    insertTemplate(archived, from, lake, "2025-04-02T00:00:00.000Z");

    auto& lifecycle = gateway->lifecycle();
    const auto preview =
        lifecycle.preview(domain::LifecyclePreviewCommand::create(
                              portfolio, LifecycleEntityKind::expenseCategory, from,
                              LifecycleOperationKind::remap, into, ids.next(), std::nullopt)
                              .value());
    ASSERT_TRUE(preview.isSuccess()) << preview.failure().code().toStdString();
    EXPECT_TRUE(preview.value().fields().blockingCodes.isEmpty());
    const auto committed = lifecycle.commit(
        domain::LifecycleCommitCommand::create(preview.value(), "remap-1", ids.next(),
                                               scopeInstant("2025-06-01T12:00:00.000Z"))
            .value());
    ASSERT_TRUE(committed.isSuccess()) << committed.failure().code().toStdString();

    EXPECT_EQ(query("SELECT DISTINCT category_id FROM expenses"), QStringList{into.text()});
    EXPECT_EQ(
        query("SELECT id || ':' || category_id || ':' || version FROM "
              "recurring_expense_templates ORDER BY id"),
        (QStringList{active + ':' + into.text() + ":2", archived + ':' + from.text() + ":1"}));
    EXPECT_NE(query("SELECT fingerprint FROM recurring_expense_templates WHERE id = '" +
                    active.toUtf8() + "'")
                  .value(0),
              QString(64, QLatin1Char('1')));
    EXPECT_EQ(query("SELECT archived_at FROM expense_categories WHERE id = '" +
                    from.text().toUtf8() + "'"),
              QStringList{"2025-06-01T12:00:00.000Z"});
    // Two expenses, one template, the category.
    EXPECT_EQ(committed.value().mutatedCount(), 4);
    (void)kept;
}

}  // namespace
}  // namespace corvel::data::testing
