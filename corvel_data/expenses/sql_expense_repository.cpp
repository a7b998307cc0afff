#include "corvel_data/expenses/sql_expense_repository.h"

#include "corvel_data/expenses/expense_repository_support.h"

#include <QStringList>

#include <vector>

namespace corvel::data {

using domain::DomainId;
using domain::ExpenseRecord;

namespace {

// One placeholder per value; only counts reach the SQL, the values are bound.
template <typename Value, typename Text>
void addExpenseInFilter(QByteArray& sql, QStringList& bound, const char* column,
                        const QSet<Value>& values, Text&& textOf) {
    if (values.isEmpty()) {
        return;
    }
    sql += " AND ";
    sql += column;
    sql += " IN (";
    bool first = true;
    for (const Value& value : values) {
        sql += first ? "?" : ", ?";
        first = false;
        bound.append(textOf(value));
    }
    sql += ')';
}

// `_addDomainIdFilter`.
void addExpenseIdFilter(QByteArray& sql, QStringList& bound, const char* column,
                        const QSet<DomainId>& ids) {
    addExpenseInFilter(sql, bound, column, ids, [](const DomainId& id) { return id.text(); });
}

// `_addNameFilter`.
template <typename E>
void addExpenseNameFilter(QByteArray& sql, QStringList& bound, const char* column,
                          const QSet<E>& values) {
    addExpenseInFilter(sql, bound, column, values, [](E value) { return base::enumText(value); });
}

}  // namespace

SqlExpenseRepository::Result<std::optional<ExpenseRecord>> SqlExpenseRepository::expenseById(
    const DomainId& portfolioId, const DomainId& expenseId) const {
    return expense_support::runRead<std::optional<ExpenseRecord>>(
        [&]() -> expense_support::Step<std::optional<ExpenseRecord>> {
            return expense_support::expense(*connection_, portfolioId, expenseId);
        });
}

SqlExpenseRepository::Result<QList<ExpenseRecord>> SqlExpenseRepository::expenses(
    const domain::ExpenseQuery& query) const {
    return expense_support::runRead<QList<ExpenseRecord>>(
        [&]() -> expense_support::Step<QList<ExpenseRecord>> {
            QByteArray sql = expense_support::expenseSelect() + "WHERE e.portfolio_id = ?";
            QStringList bound{query.portfolioId().text()};
            // Date texts "YYYY-MM-DD" sort as the calendar does.
            sql += " AND e.expense_date >= ?";
            bound.append(query.period().start().text());
            if (query.period().endExclusive()) {
                sql += " AND e.expense_date < ?";
                bound.append(query.period().endExclusive()->text());
            }
            if (!query.includeArchived()) {
                sql += " AND e.archived_at IS NULL";
            }
            addExpenseIdFilter(sql, bound, "e.category_id", query.categoryIds());
            addExpenseNameFilter(sql, bound, "e.target_kind", query.targetKinds());
            addExpenseIdFilter(sql, bound, "e.target_ref_id", query.targetIds());
            addExpenseNameFilter(sql, bound, "e.review_state", query.reviewStates());
            addExpenseNameFilter(sql, bound, "e.source_kind", query.sourceKinds());
            sql += " ORDER BY e.expense_date, e.id";

            // The text varies with the filters: a statement of its own, not one of the cache.
            auto statement = expense_support::need(connection_->prepare(sql));
            for (qsizetype index = 0; index < bound.size(); ++index) {
                statement.bind(static_cast<int>(index + 1), QStringView(bound.at(index)));
            }
            // The records are immutable: gathered in a vector, then handed out as a list.
            std::vector<ExpenseRecord> found;
            expense_support::need(statement.forEach([&found](const sqlite::Statement& row) {
                found.push_back(expense_support::expenseFromRow(row));
            }));
            return QList<ExpenseRecord>(found.begin(), found.end());
        });
}

}  // namespace corvel::data
