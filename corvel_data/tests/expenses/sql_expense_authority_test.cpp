#include "corvel_data/tests/expenses/expense_repository_fixture.h"

#include <QCryptographicHash>

namespace corvel::data::testing {
namespace {

using domain::DomainId;
using domain::ExpenseAllocationState;
using domain::ExpenseFailureKind;
using domain::ExpenseTargetSnapshot;

class ExpenseAuthorityTest : public ExpenseRepositoryTest {
protected:
    domain::ExpenseResult<domain::ExpenseAuthorityPreview> preview(
        const domain::ExpenseRecord& expense, std::int64_t amount,
        const ExpenseTargetSnapshot& target, ExpenseAllocationState state) {
        return expenses().previewAuthorityChange(domain::PreviewExpenseAuthorityChangeCommand{
            portfolio, expense.id, amount, QStringLiteral("USD"), target, state});
    }

    QString token(const domain::ExpenseRecord& expense, std::int64_t amount,
                  const ExpenseTargetSnapshot& target, ExpenseAllocationState state) {
        const auto previewed = preview(expense, amount, target, state);
        if (!previewed.isSuccess()) {
            throw std::runtime_error("preview: " + previewed.failure().code().toStdString());
        }
        return previewed.value().previewToken;
    }

    domain::ExpenseResult<domain::ExpenseRecord> replace(
        const domain::ExpenseRecord& expense, std::int64_t revision, const QString& previewToken,
        std::int64_t amount, const ExpenseTargetSnapshot& target, ExpenseAllocationState state) {
        return expenses().replaceAuthority(domain::ReplaceExpenseAuthorityCommand{
            context("2025-04-05T12:00:00.000Z"), expense.id, revision, previewToken, amount,
            QStringLiteral("USD"), target, state});
    }
};

TEST_F(ExpenseAuthorityTest, PreviewTokenBindsRevisionAndProposalAndGoesStale) {
    const DomainId listing = usdListing(QStringLiteral("Lake House"));
    const auto onListing = ExpenseTargetSnapshot::property(listing);
    const domain::ExpenseRecord expense =
        created({.categoryId = builtInCategory("cleaning"), .target = onListing});
    ASSERT_EQ(expense.originalAmountMinor, 4000);

    // The same text as printf '%s' '<id>|1|5000|USD|property|<P>||notRequired' | sha256sum.
    const QByteArray bound = QStringLiteral("%1|1|5000|USD|property|%2||notRequired")
                                 .arg(expense.id.text(), listing.text())
                                 .toUtf8();
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash(bound, QCryptographicHash::Sha256).toHex());
    const QString for5000 = token(expense, 5000, onListing, ExpenseAllocationState::notRequired);
    EXPECT_EQ(for5000, expected);
    const QString for6000 = token(expense, 6000, onListing, ExpenseAllocationState::notRequired);

    const auto replaced =
        replace(expense, 1, for5000, 5000, onListing, ExpenseAllocationState::notRequired);
    ASSERT_TRUE(replaced.isSuccess()) << replaced.failure().code().toStdString();
    EXPECT_EQ(replaced.value().authorityRevision, 2);
    EXPECT_EQ(replaced.value().originalAmountMinor, 5000);
    EXPECT_EQ(replaced.value().updatedAt, scopeInstant("2025-04-05T12:00:00.000Z"));
    EXPECT_EQ(replaced.value().createdAt, expense.createdAt);
    EXPECT_EQ(query(QStringLiteral("SELECT metadata_json FROM audit_events WHERE action_kind = "
                                   "'expenseAuthorityReplaced' AND entity_id = '%1'")
                        .arg(expense.id.text())
                        .toUtf8()),
              QStringList{QStringLiteral("{\"operation\":\"authority_replace\",\"record_count\":"
                                         "\"1\",\"scope_kind\":\"property\"}")});

    const QString before = dump();
    const auto stale =
        replace(expense, 2, for6000, 6000, onListing, ExpenseAllocationState::notRequired);
    ASSERT_TRUE(stale.isRejected());
    EXPECT_EQ(stale.failure(), domain::ExpenseFailure(ExpenseFailureKind::conflict,
                                                      "expense_authority_preview_stale", false));
    const auto oldRevision =
        replace(expense, 1, for6000, 6000, onListing, ExpenseAllocationState::notRequired);
    ASSERT_TRUE(oldRevision.isRejected());
    EXPECT_EQ(oldRevision.failure().code(), QStringLiteral("expense_authority_revision_conflict"));
    EXPECT_EQ(dump(), before);
}

TEST_F(ExpenseAuthorityTest, RefusedProposalsChangeNothing) {
    const DomainId first = usdListing(QStringLiteral("Lake House"));
    const DomainId second = usdListing(QStringLiteral("Cabin"));
    const auto building = group(QStringLiteral("Building"));
    const auto onGroup = ExpenseTargetSnapshot::propertyGroup(building.id);
    const domain::ExpenseRecord expense =
        created({.categoryId = builtInCategory("cleaning"),
                 .target = onGroup,
                 .allocationState = ExpenseAllocationState::retainedShared});

    struct Case {
        const char* name;
        std::int64_t amount;
        ExpenseTargetSnapshot target;
        ExpenseAllocationState state;
        ExpenseFailureKind kind;
        const char* code;
    };
    const Case previews[] = {
        {"only the allocation state moves", 4000, onGroup, ExpenseAllocationState::required,
         ExpenseFailureKind::invalidInput, "expense_authority_noop"},
        {"zero amount", 0, onGroup, ExpenseAllocationState::required,
         ExpenseFailureKind::invalidInput, "expense_authority_invalid"},
        {"one listing with an allocation", 4000, ExpenseTargetSnapshot::property(first),
         ExpenseAllocationState::required, ExpenseFailureKind::invalidInput,
         "expense_authority_invalid"},
        {"unknown group", 4000, ExpenseTargetSnapshot::propertyGroup(ids.next()),
         ExpenseAllocationState::required, ExpenseFailureKind::invalidInput,
         "expense_authority_invalid"},
    };
    for (const Case& test : previews) {
        SCOPED_TRACE(test.name);
        const auto result = preview(expense, test.amount, test.target, test.state);
        ASSERT_TRUE(result.isRejected());
        EXPECT_EQ(result.failure(), domain::ExpenseFailure(test.kind, test.code, false));
    }

    // A token fits only the exact proposal it was taken for, allocation state included.
    const auto both = ExpenseTargetSnapshot::selectedProperties({first, second});
    const QString forRequired = token(expense, 4000, both, ExpenseAllocationState::required);
    const QString before = dump();
    const auto otherState =
        replace(expense, 1, forRequired, 4000, both, ExpenseAllocationState::retainedShared);
    ASSERT_TRUE(otherState.isRejected());
    EXPECT_EQ(otherState.failure().code(), QStringLiteral("expense_authority_preview_stale"));
    EXPECT_EQ(dump(), before);

    // The same listings in another order are the same target.
    const auto moved =
        replace(expense, 1, forRequired, 4000, both, ExpenseAllocationState::required);
    ASSERT_TRUE(moved.isSuccess()) << moved.failure().code().toStdString();
    EXPECT_EQ(moved.value().target, both);
    const auto reordered =
        preview(moved.value(), 4000, ExpenseTargetSnapshot::selectedProperties({second, first}),
                ExpenseAllocationState::required);
    ASSERT_TRUE(reordered.isRejected());
    EXPECT_EQ(reordered.failure().code(), QStringLiteral("expense_authority_noop"));

    // An archived expense is refused before its proposal is looked at.
    ASSERT_TRUE(expenses()
                    .archiveExpense(domain::ArchiveExpenseCommand{context(), expense.id})
                    .isSuccess());
    const auto archived = preview(expense, 0, onGroup, ExpenseAllocationState::required);
    ASSERT_TRUE(archived.isRejected());
    EXPECT_EQ(archived.failure(),
              domain::ExpenseFailure(ExpenseFailureKind::archived, "expense_archived", false));
}

TEST_F(ExpenseAuthorityTest, CommittedAllocationIsReplacedOnlyByARequiredOne) {
    const auto building = group(QStringLiteral("Building"));
    const auto onGroup = ExpenseTargetSnapshot::propertyGroup(building.id);
    const DomainId id = ids.next();
    ok(
        db().run("INSERT INTO expenses (id, portfolio_id, category_id, expense_date, "
                 "original_amount_minor, original_currency_code, source_kind, receipt_expectation, "
                 "review_state, treatment_kind, target_kind, target_ref_id, allocation_state, "
                 "authority_revision, created_at, updated_at) VALUES (?, ?, ?, '2025-04-10', 4000, "
                 "'USD', 'manual', 'optional', 'pending', 'unreviewed', 'propertyGroup', ?, "
                 "'committed', 1, ?, ?)",
                 id.text(), portfolio.text(), builtInCategory("cleaning").text(),
                 building.id.text(), createdText, createdText));
    const domain::ExpenseRecord expense = expenses().expenseById(portfolio, id).value().value();
    ASSERT_EQ(expense.allocationState, ExpenseAllocationState::committed);

    const QString keepShared =
        token(expense, 5000, onGroup, ExpenseAllocationState::retainedShared);
    const QString before = dump();
    const auto refused =
        replace(expense, 1, keepShared, 5000, onGroup, ExpenseAllocationState::retainedShared);
    ASSERT_TRUE(refused.isRejected());
    EXPECT_EQ(refused.failure(),
              domain::ExpenseFailure(ExpenseFailureKind::allocationReplacementRequired,
                                     "expense_allocation_replacement_required", false));
    EXPECT_EQ(dump(), before);

    const QString required = token(expense, 5000, onGroup, ExpenseAllocationState::required);
    const auto replaced =
        replace(expense, 1, required, 5000, onGroup, ExpenseAllocationState::required);
    ASSERT_TRUE(replaced.isSuccess()) << replaced.failure().code().toStdString();
    EXPECT_EQ(replaced.value().authorityRevision, 2);
    EXPECT_EQ(replaced.value().allocationState, ExpenseAllocationState::required);
}

}  // namespace
}  // namespace corvel::data::testing
