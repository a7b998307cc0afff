#include "corvel_data/portfolio_queries/sql_portfolio_query_repository.h"

#include "corvel_base/crypto/base64url.h"
#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"
#include "corvel_data/portfolio_queries/query_cursor_position.h"
#include "corvel_data/tests/database/sqlite3_shell.h"
#include "corvel_data/tests/expenses/expense_repository_fixture.h"
#include "corvel_data/tests/income/income_repository_fixture.h"
#include "test_support/qt_test_printers.h"

#include <QSet>

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

using domain::BoundedQueryRequest;
using domain::ContributionProjection;
using domain::DomainId;
using domain::EffectiveDatePeriod;
using domain::ManagementScopeDescriptor;
using domain::RepositoryContributionKind;
using domain::RepositoryQueryCursor;
using domain::RepositoryQueryFailureKind;
using domain::RepositorySourceEntityKind;
using domain::SourceRecordProjection;
using domain::SourceRecordQuery;

template <typename Result>
void expectRefused(const Result& result, RepositoryQueryFailureKind kind, const char* code) {
    ASSERT_TRUE(result.isRejected());
    EXPECT_EQ(result.failure().kind(), kind);
    EXPECT_EQ(result.failure().code(), QString::fromLatin1(code));
}

// A fresh workspace with two US dollar listings, income and expenses written through the
// gateway's repositories.
class PortfolioQueryTest : public ExpenseRepositoryTest {
protected:
    void SetUp() override {
        ExpenseRepositoryTest::SetUp();
        loft = usdListing(QStringLiteral("Harbour Loft"));
        cabin = usdListing(QStringLiteral("Lake Cabin"));
    }

    const SqlPortfolioQueryRepository& queries() { return gateway->queries(); }

    DomainId income(const DomainId& property, const char* date, std::int64_t amount = 5000) {
        IncomeDraft line;
        line.belongsToStay = false;
        line.date = incomeDate(date);
        line.amount = amount;
        const auto created = gateway->income().createIncome(domain::CreateIncomeCommand{
            portfolio, property, line.build(), ids.next(), scopeInstant(createdText)});
        if (!created.isSuccess()) {
            throw std::runtime_error("income: " + created.failure().code().toStdString());
        }
        return created.value().id;
    }

    SourceRecordQuery query(ManagementScopeDescriptor scope, const char* end = "2025-07-01",
                            std::optional<RepositoryQueryCursor> cursor = std::nullopt) const {
        return SourceRecordQuery{
            .portfolioId = portfolio,
            .scope = std::move(scope),
            .period = EffectiveDatePeriod(incomeDate("2025-06-01"), incomeDate(end)),
            .page = BoundedQueryRequest(std::move(cursor)),
        };
    }

    // An allocation of the shared expense to the property, committed unless said otherwise.
    void allocate(int n, const DomainId& expense, const DomainId& property, std::int64_t share,
                  int version = 1, bool committed = true) {
        const QString at = QStringLiteral("2025-04-02T00:00:00.000Z");
        ok(db().run(
            "INSERT INTO expense_property_allocations VALUES (?, ?, ?, ?, ?, 1, ?, 'equal', "
            "'eq/1', ?, 'USD', NULL, NULL, 0, 'portfolio', NULL, ?, ?, ?, ?, ?, ?)",
            ids.next().text(), portfolio.text(), expense.text(), property.text(),
            std::int64_t{version},
            committed ? QStringLiteral("committed") : QStringLiteral("draft"), share,
            QString(64, u'f'), QStringLiteral("key-%1").arg(n), at,
            committed ? std::optional(at) : std::nullopt, ids.next().text(), at));
    }

    DomainId loft = scopeId(correlationText);
    DomainId cabin = scopeId(correlationText);
};

TEST_F(PortfolioQueryTest, PagesOfTwoHundredFollowTheirCursorInDateThenIdOrder) {
    QList<DomainId> created;
    for (int i = 0; i < 201; ++i) {
        // Ten records share each day, so page boundaries fall inside runs of one date.
        created.append(
            income(i % 2 == 0 ? loft : cabin, QStringLiteral("2025-06-%1")
                                                  .arg(1 + i / 10, 2, 10, QLatin1Char('0'))
                                                  .toLatin1()
                                                  .constData()));
    }
    income(loft, "2025-07-01");  // on the exclusive end: outside the period

    const auto first = queries().sourceRecords(query(ManagementScopeDescriptor::portfolio()));
    ASSERT_TRUE(first.isSuccess()) << first.failure().code().toStdString();
    ASSERT_EQ(first.value().items().size(), 200);
    ASSERT_TRUE(first.value().nextCursor().has_value());
    const auto second = queries().sourceRecords(
        query(ManagementScopeDescriptor::portfolio(), "2025-07-01", first.value().nextCursor()));
    ASSERT_TRUE(second.isSuccess()) << second.failure().code().toStdString();
    ASSERT_EQ(second.value().items().size(), 1);
    EXPECT_FALSE(second.value().nextCursor().has_value());

    QList<SourceRecordProjection> all = first.value().items() + second.value().items();
    QSet<DomainId> seen;
    for (qsizetype i = 0; i < all.size(); ++i) {
        seen.insert(all[i].id);
        EXPECT_EQ(all[i].kind, RepositorySourceEntityKind::income);
        if (i > 0) {
            const auto& before = all[i - 1];
            EXPECT_TRUE(before.recordDate.isAfter(all[i].recordDate) ||
                        (before.recordDate == all[i].recordDate && all[i].id < before.id))
                << i;
        }
    }
    EXPECT_EQ(seen, QSet<DomainId>(created.cbegin(), created.cend()));

    // The contributions answer pages the same way; its cursor belongs to it alone.
    const auto contributions =
        queries().contributions(query(ManagementScopeDescriptor::portfolio()));
    ASSERT_TRUE(contributions.isSuccess());
    ASSERT_EQ(contributions.value().items().size(), 200);
    const auto cursor = contributions.value().nextCursor();
    ASSERT_TRUE(cursor.has_value());
    const auto rest = queries().contributions(
        query(ManagementScopeDescriptor::portfolio(), "2025-07-01", cursor));
    ASSERT_TRUE(rest.isSuccess());
    EXPECT_EQ(rest.value().items().size(), 1);
    EXPECT_FALSE(rest.value().nextCursor().has_value());
    expectRefused(queries().contributions(
                      query(ManagementScopeDescriptor::portfolio(), "2025-06-30", cursor)),
                  RepositoryQueryFailureKind::invalidCursor, "repository_query_cursor_invalid");
    expectRefused(queries().sourceRecords(
                      query(ManagementScopeDescriptor::portfolio(), "2025-07-01", cursor)),
                  RepositoryQueryFailureKind::invalidCursor, "repository_query_cursor_invalid");
    expectRefused(queries().contributions(
                      query(ManagementScopeDescriptor::property(loft), "2025-07-01", cursor)),
                  RepositoryQueryFailureKind::invalidCursor, "repository_query_cursor_invalid");
}

TEST_F(PortfolioQueryTest, SharedExpenseIsOneSourceRecordAndOneContributionPerAllocation) {
    ExpenseDraft draft{.categoryId = builtInCategory("cleaning"),
                       .target = domain::ExpenseTargetSnapshot::portfolio()};
    draft.amountMinor = 9000;
    draft.expenseDate = QStringLiteral("2025-06-10");
    draft.allocationState = domain::ExpenseAllocationState::required;
    const DomainId shared = created(draft).id;
    allocate(1, shared, loft, 6000);
    allocate(2, shared, cabin, 3000);
    allocate(3, shared, loft, 9000, 2, false);  // a draft gives nothing

    const auto records = queries().sourceRecords(query(ManagementScopeDescriptor::portfolio()));
    ASSERT_TRUE(records.isSuccess()) << records.failure().code().toStdString();
    ASSERT_EQ(records.value().items().size(), 1);
    const SourceRecordProjection& record = records.value().items().front();
    EXPECT_EQ(record.kind, RepositorySourceEntityKind::expense);
    EXPECT_EQ(record.id, shared);
    EXPECT_FALSE(record.propertyId.has_value());
    EXPECT_EQ(record.amountMinor, 9000);

    const auto contributions =
        queries().contributions(query(ManagementScopeDescriptor::portfolio()));
    ASSERT_TRUE(contributions.isSuccess()) << contributions.failure().code().toStdString();
    QStringList shares;
    for (const ContributionProjection& c : contributions.value().items()) {
        EXPECT_EQ(c.kind, RepositoryContributionKind::stageAExpenseAllocation);
        EXPECT_EQ(c.sourceRecordId, shared);
        EXPECT_EQ(c.allocationVersion, std::optional(1));
        shares.append((c.propertyId == loft ? QStringLiteral("loft:") : QStringLiteral("cabin:")) +
                      QString::number(c.amountMinor));
    }
    shares.sort();
    EXPECT_EQ(shares, (QStringList{QStringLiteral("cabin:3000"), QStringLiteral("loft:6000")}));

    // Only the cabin's share falls on the cabin; the record is still one.
    const auto cabinOnly =
        queries().sourceRecords(query(ManagementScopeDescriptor::property(cabin)));
    ASSERT_TRUE(cabinOnly.isSuccess());
    EXPECT_EQ(cabinOnly.value().items().size(), 1);
}

TEST_F(PortfolioQueryTest, RefusesABadPeriodAnEmptyScopeAndForeignCursors) {
    SourceRecordQuery open = query(ManagementScopeDescriptor::portfolio());
    open.period = EffectiveDatePeriod(incomeDate("2025-06-01"), std::nullopt);
    // The period is judged before the cursor.
    open.page = BoundedQueryRequest(RepositoryQueryCursor(QStringLiteral("???")));
    expectRefused(queries().sourceRecords(open), RepositoryQueryFailureKind::invalidInput,
                  "repository_query_period_invalid");

    const auto emptyGroup = group(QStringLiteral("No members"));
    expectRefused(
        queries().contributions(query(ManagementScopeDescriptor::propertyGroup(emptyGroup.id))),
        RepositoryQueryFailureKind::invalidInput, "repository_query_scope_empty");
    archive("properties", cabin);
    expectRefused(queries().contributions(query(ManagementScopeDescriptor::property(cabin))),
                  RepositoryQueryFailureKind::invalidInput, "repository_query_scope_empty");
    SourceRecordQuery withArchived = query(ManagementScopeDescriptor::property(cabin));
    withArchived.includeArchived = true;
    EXPECT_TRUE(queries().contributions(withArchived).isSuccess());
    withArchived.includeArchivedProperties = false;
    expectRefused(queries().contributions(withArchived), RepositoryQueryFailureKind::invalidInput,
                  "repository_query_scope_empty");

    const auto page = [&](const QString& token) {
        return queries().auditHistory(portfolio, BoundedQueryRequest(RepositoryQueryCursor(token)));
    };
    const QString fingerprint =
        base::Sha256::hexDigest((QStringLiteral("v1|audit_history|") + portfolio.text()).toUtf8());
    const auto tokenOf = [](const char* json) {
        return QString::fromLatin1(base::encodeBase64Url(QByteArray(json)));
    };
    // A position of this portfolio's audit history, with and without its padding.
    QString good;
    for (int day = 10; day < 30 && (good.isEmpty() || good.size() % 4 == 0); ++day) {
        good = QueryCursorPosition{QStringLiteral("2025-06-%1T00:00:00.000Z").arg(day),
                                   ids.next().text()}
                   .encode(fingerprint)
                   .text();
    }
    ASSERT_NE(good.size() % 4, 0);
    EXPECT_TRUE(page(good).isSuccess());
    EXPECT_TRUE(page(good + QString((4 - good.size() % 4) % 4, u'=')).isSuccess());
    const QByteArray id = ids.next().text().toLatin1();
    for (const QString& bad : {QStringLiteral("not*base64"), tokenOf("[]"),
                               tokenOf(QByteArray("{\"v\":2,\"q\":\"" + fingerprint.toLatin1() +
                                                  "\",\"s\":\"x\",\"i\":\"" + id + "\"}")
                                           .constData()),
                               tokenOf(QByteArray("{\"v\":1,\"q\":\"" + fingerprint.toLatin1() +
                                                  "\",\"s\":1,\"i\":\"" + id + "\"}")
                                           .constData()),
                               tokenOf(QByteArray("{\"v\":1,\"q\":\"" + fingerprint.toLatin1() +
                                                  "\",\"s\":\"x\",\"i\":\"not-an-id\"}")
                                           .constData())}) {
        expectRefused(page(bad), RepositoryQueryFailureKind::invalidCursor,
                      "repository_query_cursor_invalid");
    }
}

TEST_F(PortfolioQueryTest, AuditEventBreakingItsPolicyIsLeftOutAndPagingGoesOn) {
    // 201 events newer than the workspace's own, written by hand with the sqlite3 command line;
    // the 200th newest, the last row of the first page, has the metadata "[]".
    QStringList inserts;
    QList<DomainId> entities;
    for (int i = 0; i < 201; ++i) {
        entities.append(ids.next());
        const bool broken = i == 1;
        inserts.append(
            QStringLiteral("INSERT INTO audit_events VALUES ('%1', '%2', "
                           "'2099-01-01T00:00:00.%3Z', 'user', 'settingsUpdated', "
                           "'portfolio', '%4', '%4', '%5');")
                .arg(ids.next().text(), portfolio.text())
                .arg(i, 3, 10, QLatin1Char('0'))
                .arg(entities.back().text(),
                     broken ? QStringLiteral("[]") : QStringLiteral("{\"operation\":\"save\"}")));
    }
    const ShellOutcome shell = runSqliteShell(file, inserts.join(u'\n'));
    ASSERT_EQ(shell.exitCode, 0) << shell.errorText.toStdString();

    const auto first = queries().auditHistory(portfolio, BoundedQueryRequest());
    ASSERT_TRUE(first.isSuccess()) << first.failure().code().toStdString();
    EXPECT_EQ(first.value().items().size(), 199);
    EXPECT_EQ(first.value().omittedCount(), 1);
    QSet<DomainId> returned;
    for (const auto& item : first.value().items()) {
        returned.insert(item.entityId());
        EXPECT_EQ(item.correlationId(), item.entityId());
    }
    EXPECT_FALSE(returned.contains(entities[1]));
    EXPECT_TRUE(returned.contains(entities[2]));
    EXPECT_TRUE(returned.contains(entities[200]));
    ASSERT_TRUE(first.value().nextCursor().has_value());

    const auto second =
        queries().auditHistory(portfolio, BoundedQueryRequest(first.value().nextCursor()));
    ASSERT_TRUE(second.isSuccess()) << second.failure().code().toStdString();
    ASSERT_FALSE(second.value().items().isEmpty());
    EXPECT_EQ(second.value().items().front().entityId(), entities[0]);
    EXPECT_EQ(second.value().omittedCount(), 0);
    EXPECT_FALSE(second.value().nextCursor().has_value());
}

}  // namespace
}  // namespace corvel::data::testing
