#include "corvel_data/tests/expenses/expense_repository_fixture.h"
#include "corvel_domain/management_scope/membership_command.h"

namespace corvel::data::testing {
namespace {

using domain::DomainId;
using domain::ExpenseFailureKind;
using domain::ExpenseStayLinkRecord;
using domain::ExpenseStayLinkState;
using domain::ExpenseTargetSnapshot;

// Two listings with a stay each and an expense on the first listing.
class ExpenseStayLinksTest : public ExpenseRepositoryTest {
protected:
    void SetUp() override {
        ExpenseRepositoryTest::SetUp();
        harbor = usdListing(QStringLiteral("Harbor"));
        dune = usdListing(QStringLiteral("Dune"));
        harborStay = stay(harbor);
        duneStay = stay(dune);
        expense = created(ExpenseDraft{.categoryId = builtInCategory("cleaning"),
                                       .target = ExpenseTargetSnapshot::property(harbor)})
                      .id;
    }

    DomainId stay(const DomainId& listing) {
        const DomainId id = ids.next();
        ok(db().run(
            "INSERT INTO stays (id, portfolio_id, property_id, check_in_date, "
            "check_out_date, accommodation_amount_minor, currency_code, source_kind, "
            "review_state, nightly_breakdown_state, created_at, updated_at) VALUES (?, ?, "
            "?, '2025-04-05', '2025-04-08', 30000, 'USD', 'manual', 'confirmed', "
            "'incomplete', ?4, ?4)",
            id.text(), portfolio.text(), listing.text(), QStringView(u"2025-04-01T09:00:00.000Z")));
        return id;
    }

    domain::ReplaceExpenseStayLinkCommand linkCommand(const DomainId& correlation,
                                                      std::int64_t expected,
                                                      std::optional<DomainId> stayId,
                                                      const DomainId& on) {
        return domain::ReplaceExpenseStayLinkCommand{
            domain::ExpenseMutationContext{portfolio, correlation, scopeInstant(createdText)}, on,
            expected, std::move(stayId)};
    }

    domain::ExpenseResult<ExpenseStayLinkRecord> link(const DomainId& correlation,
                                                      std::int64_t expected,
                                                      std::optional<DomainId> stayId) {
        return expenses().replaceStayLink(linkCommand(correlation, expected, stayId, expense));
    }

    int versionRows() { return query("SELECT count(*) FROM expense_stay_links").value(0).toInt(); }
    int linkEvents() {
        return query(
                   "SELECT count(*) FROM audit_events WHERE action_kind IN "
                   "('expenseStayLinked', 'expenseStayUnlinked')")
            .value(0)
            .toInt();
    }

    DomainId harbor = ids.next();
    DomainId dune = ids.next();
    DomainId harborStay = ids.next();
    DomainId duneStay = ids.next();
    DomainId expense = ids.next();
};

TEST_F(ExpenseStayLinksTest, FirstLinkIsVersionOneAndARepeatedRequestIsAnsweredNotRewritten) {
    const DomainId request = ids.next();
    const auto first = link(request, 0, harborStay);
    ASSERT_TRUE(first.isSuccess()) << first.failure().code().toStdString();
    EXPECT_EQ(first.value().linkVersion, 1);
    EXPECT_EQ(first.value().state, ExpenseStayLinkState::linked);
    EXPECT_EQ(first.value().stayId, harborStay);
    EXPECT_EQ(first.value().sourceStayAuthorityRevision, 1);
    EXPECT_EQ(first.value().correlationId, request);
    EXPECT_EQ(query(QStringLiteral("SELECT state, link_version, occurred_at FROM "
                                   "expense_stay_links WHERE id = '%1'")
                        .arg(first.value().id.text())
                        .toUtf8()),
              QStringList{"linked|1|2025-04-01T09:00:00.000Z"});
    EXPECT_EQ(query(QStringLiteral("SELECT entity_type, entity_id, correlation_id, metadata_json "
                                   "FROM audit_events WHERE action_kind = 'expenseStayLinked'")
                        .toUtf8()),
              QStringList{QStringLiteral("expense|%1|%2|{\"operation\":\"stay_link\","
                                         "\"record_count\":\"1\",\"source_kind\":\"stay\"}")
                              .arg(expense.text(), request.text())});

    // Unlinking moves on to version 2; the first request repeated still gets version 1.
    const auto unlinked = link(ids.next(), 1, std::nullopt);
    ASSERT_TRUE(unlinked.isSuccess()) << unlinked.failure().code().toStdString();
    EXPECT_EQ(unlinked.value().linkVersion, 2);
    EXPECT_EQ(unlinked.value().stayId, harborStay);
    EXPECT_EQ(unlinked.value().state, ExpenseStayLinkState::unlinked);
    const QString before = dump();
    const auto repeated = link(request, 0, harborStay);
    ASSERT_TRUE(repeated.isSuccess()) << repeated.failure().code().toStdString();
    EXPECT_EQ(repeated.value().id, first.value().id);
    EXPECT_EQ(repeated.value().linkVersion, 1);
    EXPECT_EQ(dump(), before);

    const auto current = expenses().currentStayLink(portfolio, expense);
    ASSERT_TRUE(current.isSuccess());
    EXPECT_EQ(current.value(), std::nullopt);
    const auto history = expenses().stayLinkHistory(portfolio, expense);
    ASSERT_TRUE(history.isSuccess());
    ASSERT_EQ(history.value().size(), 2);
    EXPECT_EQ(history.value()[0].id, first.value().id);
    EXPECT_EQ(history.value()[1].id, unlinked.value().id);
    EXPECT_EQ(history.value()[1].occurredAt, scopeInstant(createdText));
}

TEST_F(ExpenseStayLinksTest, RefusedRequestsWriteNothing) {
    const DomainId request = ids.next();
    ASSERT_TRUE(link(request, 0, harborStay).isSuccess());
    const DomainId archivedStay = stay(harbor);
    archive("stays", archivedStay);
    const DomainId archivedExpense =
        created(ExpenseDraft{.categoryId = builtInCategory("cleaning"),
                             .target = ExpenseTargetSnapshot::property(harbor)})
            .id;
    ok(db().run("UPDATE expenses SET archived_at = '2025-04-02T00:00:00.000Z' WHERE id = ?",
                archivedExpense.text()));

    struct Case {
        const char* name;
        domain::ReplaceExpenseStayLinkCommand command;
        ExpenseFailureKind kind;
        const char* code;
    };
    const Case cases[] = {
        {"SameRequestOtherStay", linkCommand(request, 0, duneStay, expense),
         ExpenseFailureKind::conflict, "expense_stay_link_request_conflict"},
        {"SameRequestUnlinking", linkCommand(request, 0, std::nullopt, expense),
         ExpenseFailureKind::conflict, "expense_stay_link_request_conflict"},
        {"NegativeVersion", linkCommand(ids.next(), -1, harborStay, expense),
         ExpenseFailureKind::invalidInput, "expense_stay_link_version_invalid"},
        {"StaleVersion", linkCommand(ids.next(), 0, harborStay, expense),
         ExpenseFailureKind::conflict, "expense_stay_link_version_conflict"},
        {"UnknownExpense", linkCommand(ids.next(), 0, harborStay, ids.next()),
         ExpenseFailureKind::notFound, "expense_not_found"},
        {"ArchivedExpense", linkCommand(ids.next(), 0, harborStay, archivedExpense),
         ExpenseFailureKind::archived, "expense_archived"},
        {"UnknownStay", linkCommand(ids.next(), 1, ids.next(), expense),
         ExpenseFailureKind::notFound, "expense_stay_not_found"},
        {"ArchivedStay", linkCommand(ids.next(), 1, archivedStay, expense),
         ExpenseFailureKind::archived, "expense_stay_archived"},
        {"StayOfAnotherListing", linkCommand(ids.next(), 1, duneStay, expense),
         ExpenseFailureKind::invalidInput, "expense_stay_property_incompatible"},
    };
    const QString before = dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = expenses().replaceStayLink(c.command);
        ASSERT_FALSE(result.isSuccess());
        EXPECT_EQ(result.failure().kind(), c.kind);
        EXPECT_EQ(result.failure().code(), QString::fromLatin1(c.code));
    }
    EXPECT_EQ(dump(), before);

    // Linking the stay already linked answers with the current version.
    const auto again = link(ids.next(), 1, harborStay);
    ASSERT_TRUE(again.isSuccess()) << again.failure().code().toStdString();
    EXPECT_EQ(again.value().linkVersion, 1);
    EXPECT_EQ(versionRows(), 1);
    EXPECT_EQ(linkEvents(), 1);

    ASSERT_TRUE(link(ids.next(), 1, std::nullopt).isSuccess());
    const auto unlinkTwice = link(ids.next(), 2, std::nullopt);
    ASSERT_FALSE(unlinkTwice.isSuccess());
    EXPECT_EQ(unlinkTwice.failure().code(), QStringLiteral("expense_stay_link_not_found"));
    EXPECT_EQ(versionRows(), 2);
}

// The membership began at a millisecond text and the request is a microsecond later: as texts
// the start sorts after the request, as instants it is before it.
TEST_F(ExpenseStayLinksTest, GroupExpenseTakesAStayOfAListingThatHadJoinedAtTheRequest) {
    const DomainId coast = group(QStringLiteral("Coast")).id;
    const auto joined = scopes().addMembership(domain::MembershipCommand(
        portfolio, coast, harbor, ids.next(), scopeInstant("2025-04-01T09:00:00.123Z")));
    ASSERT_TRUE(joined.isSuccess()) << joined.failure().code().toStdString();
    ASSERT_EQ(query("SELECT effective_from FROM property_group_memberships"),
              QStringList{"2025-04-01T09:00:00.123Z"});
    const DomainId groupExpense =
        created(ExpenseDraft{.categoryId = builtInCategory("cleaning"),
                             .target = ExpenseTargetSnapshot::propertyGroup(coast),
                             .allocationState = domain::ExpenseAllocationState::required})
            .id;

    const auto at = [&](const char* instant, const DomainId& stayId) {
        return expenses().replaceStayLink(domain::ReplaceExpenseStayLinkCommand{
            domain::ExpenseMutationContext{portfolio, ids.next(), scopeInstant(instant)},
            groupExpense, 0, stayId});
    };
    const auto early = at("2025-04-01T09:00:00.122999Z", harborStay);
    ASSERT_FALSE(early.isSuccess());
    EXPECT_EQ(early.failure().code(), QStringLiteral("expense_stay_property_incompatible"));
    const auto outside = at("2025-04-01T09:00:00.123456Z", duneStay);
    ASSERT_FALSE(outside.isSuccess());
    EXPECT_EQ(outside.failure().code(), QStringLiteral("expense_stay_property_incompatible"));

    const auto linked = at("2025-04-01T09:00:00.123456Z", harborStay);
    ASSERT_TRUE(linked.isSuccess()) << linked.failure().code().toStdString();
    EXPECT_EQ(linked.value().linkVersion, 1);
    EXPECT_EQ(query(QStringLiteral("SELECT occurred_at FROM expense_stay_links WHERE id = '%1'")
                        .arg(linked.value().id.text())
                        .toUtf8()),
              QStringList{"2025-04-01T09:00:00.123456Z"});
}

TEST_F(ExpenseStayLinksTest, PortfolioAndSelectionTargetsTakeStaysOfTheirListings) {
    const DomainId wide =
        created(ExpenseDraft{.categoryId = builtInCategory("cleaning"),
                             .target = ExpenseTargetSnapshot::portfolio(),
                             .allocationState = domain::ExpenseAllocationState::required})
            .id;
    const DomainId selection =
        created(ExpenseDraft{.categoryId = builtInCategory("cleaning"),
                             .target = ExpenseTargetSnapshot::selectedProperties({harbor}),
                             .allocationState = domain::ExpenseAllocationState::required})
            .id;
    EXPECT_TRUE(expenses().replaceStayLink(linkCommand(ids.next(), 0, duneStay, wide)).isSuccess());
    EXPECT_TRUE(
        expenses().replaceStayLink(linkCommand(ids.next(), 0, harborStay, selection)).isSuccess());
    const auto outside =
        expenses().replaceStayLink(linkCommand(ids.next(), 1, duneStay, selection));
    ASSERT_FALSE(outside.isSuccess());
    EXPECT_EQ(outside.failure().code(), QStringLiteral("expense_stay_property_incompatible"));
}

}  // namespace
}  // namespace corvel::data::testing
