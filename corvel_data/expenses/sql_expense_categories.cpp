// The category operations: listing, creating custom categories, renaming and moving.

#include "corvel_base/json/json.h"
#include "corvel_data/expenses/expense_repository_support.h"
#include "corvel_data/expenses/sql_expense_repository.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace corvel::data {

using domain::DomainId;
using domain::ExpenseCategoryRecord;
using domain::ExpenseFailureKind;

namespace {

constexpr qsizetype categoriesMaxName = 120;
constexpr std::int64_t categoriesMaxOrder = 1000000;
constexpr qsizetype categoriesMaxTreatments = 6;

// `_validName`: 1 to 120 code units once trimmed.
bool categoriesValidName(const QString& name) {
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && trimmed.size() <= categoriesMaxName;
}

bool categoriesValidOrder(std::int64_t order) {
    return order >= 0 && order <= categoriesMaxOrder;
}

// One to six kinds, none twice.
bool categoriesValidTreatments(const QList<domain::ExpenseTreatmentKind>& kinds) {
    return !kinds.isEmpty() && kinds.size() <= categoriesMaxTreatments &&
           QSet<domain::ExpenseTreatmentKind>(kinds.begin(), kinds.end()).size() == kinds.size();
}

// `_treatmentsJson`: the distinct names in code-unit order, as a compact JSON array.
QString categoriesTreatmentsJson(const QList<domain::ExpenseTreatmentKind>& kinds) {
    QStringList names;
    for (const domain::ExpenseTreatmentKind kind : kinds) {
        names.append(base::enumText(kind));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    base::JsonArray array;
    for (const QString& name : names) {
        array.append(base::JsonValue(name));
    }
    return QString::fromUtf8(base::writeCompactJson(base::JsonValue(std::move(array))));
}

// `_updateCategory`: one change of a live category with its event, then the category as stored.
template <typename... Args>
expense_support::Step<ExpenseCategoryRecord> categoriesUpdate(
    sqlite::Connection& connection, domain::DomainIdGenerator& ids,
    const domain::ExpenseMutationContext& context, const DomainId& categoryId,
    const expense_support::AuditEntry& event, const char* sql, const Args&... values) {
    const auto stored = expense_support::category(connection, context.portfolioId, categoryId);
    if (!stored) {
        return expense_support::reject(ExpenseFailureKind::notFound, "expense_category_not_found");
    }
    if (stored->archivedAt) {
        return expense_support::reject(ExpenseFailureKind::archived, "expense_category_archived");
    }
    expense_support::need(
        connection.run(sql, values..., context.portfolioId.text(), categoryId.text()));
    if (connection.changes() != 1) {
        expense_support::raiseCorrupt("expense_category_update_cardinality");
    }
    expense_support::appendAudit(connection, ids, context, categoryId, event);
    auto updated = expense_support::category(connection, context.portfolioId, categoryId);
    if (!updated) {
        expense_support::raiseCorrupt("expense_category_id_cardinality");
    }
    return std::move(*updated);
}

}  // namespace

SqlExpenseRepository::Result<QList<ExpenseCategoryRecord>> SqlExpenseRepository::categories(
    const DomainId& portfolioId, bool includeArchived) const {
    return expense_support::runRead<QList<ExpenseCategoryRecord>>(
        [&]() -> expense_support::Step<QList<ExpenseCategoryRecord>> {
            static const QByteArray live =
                expense_support::categorySelect() +
                "WHERE portfolio_id = ? AND archived_at IS NULL ORDER BY display_order, id";
            static const QByteArray every = expense_support::categorySelect() +
                                            "WHERE portfolio_id = ? ORDER BY display_order, id";
            auto statement = expense_support::need(
                connection_->query(includeArchived ? every : live, portfolioId.text()));
            // The records are immutable: gathered in a vector, then handed out as a list.
            std::vector<ExpenseCategoryRecord> found;
            expense_support::need(statement.forEach([&found](const sqlite::Statement& row) {
                found.push_back(expense_support::categoryFromRow(row));
            }));
            return QList<ExpenseCategoryRecord>(found.begin(), found.end());
        });
}

SqlExpenseRepository::Result<ExpenseCategoryRecord> SqlExpenseRepository::createCustomCategory(
    const domain::CreateCustomExpenseCategoryCommand& command) {
    if (!categoriesValidName(command.displayName) || !categoriesValidOrder(command.displayOrder) ||
        !categoriesValidTreatments(command.allowedTreatmentSuggestions)) {
        return domain::ExpenseRejected<ExpenseCategoryRecord>(expense_support::rejected(
            ExpenseFailureKind::invalidInput, "expense_category_invalid"));
    }
    const domain::ExpenseMutationContext& context = command.context;
    return expense_support::runWrite<ExpenseCategoryRecord>(
        *connection_, [&]() -> expense_support::Step<ExpenseCategoryRecord> {
            if (!expense_support::activePortfolio(*connection_, context.portfolioId)) {
                return expense_support::reject(ExpenseFailureKind::notFound,
                                               "expense_portfolio_not_found");
            }
            const DomainId id = idGenerator_->next();
            const QString stamp = expense_support::stampOf(context.occurredAt);
            expense_support::need(connection_->run(
                "INSERT INTO expense_categories (id, portfolio_id, origin, built_in_key, "
                "display_name, display_order, receipt_expectation, allowed_treatments_json, "
                "created_at, updated_at, archived_at, is_utility_service) VALUES (?, ?, 'custom', "
                "NULL, ?, ?, ?, ?, ?, ?, NULL, ?)",
                id.text(), context.portfolioId.text(), command.displayName.trimmed(),
                command.displayOrder, base::enumText(command.receiptExpectation),
                categoriesTreatmentsJson(command.allowedTreatmentSuggestions), stamp, stamp,
                command.isUtilityService));
            expense_support::appendAudit(
                *connection_, *idGenerator_, context, id,
                expense_support::AuditEntry{domain::AuditActionKind::expenseCategoryCreated,
                                            "expense_category", "category_create"});
            auto created = expense_support::category(*connection_, context.portfolioId, id);
            if (!created) {
                expense_support::raiseCorrupt("expense_category_id_cardinality");
            }
            return std::move(*created);
        });
}

SqlExpenseRepository::Result<ExpenseCategoryRecord> SqlExpenseRepository::renameCategory(
    const domain::RenameExpenseCategoryCommand& command) {
    if (!categoriesValidName(command.displayName)) {
        return domain::ExpenseRejected<ExpenseCategoryRecord>(expense_support::rejected(
            ExpenseFailureKind::invalidInput, "expense_category_name_invalid"));
    }
    return expense_support::runWrite<ExpenseCategoryRecord>(
        *connection_, [&]() -> expense_support::Step<ExpenseCategoryRecord> {
            return categoriesUpdate(
                *connection_, *idGenerator_, command.context, command.categoryId,
                expense_support::AuditEntry{domain::AuditActionKind::expenseCategoryRenamed,
                                            "expense_category", "category_rename"},
                "UPDATE expense_categories SET display_name = ?, updated_at = ? WHERE "
                "portfolio_id = ? AND id = ? AND archived_at IS NULL",
                command.displayName.trimmed(),
                expense_support::stampOf(command.context.occurredAt));
        });
}

SqlExpenseRepository::Result<ExpenseCategoryRecord> SqlExpenseRepository::reorderCategory(
    const domain::ReorderExpenseCategoryCommand& command) {
    if (!categoriesValidOrder(command.displayOrder)) {
        return domain::ExpenseRejected<ExpenseCategoryRecord>(expense_support::rejected(
            ExpenseFailureKind::invalidInput, "expense_category_order_invalid"));
    }
    return expense_support::runWrite<ExpenseCategoryRecord>(
        *connection_, [&]() -> expense_support::Step<ExpenseCategoryRecord> {
            return categoriesUpdate(
                *connection_, *idGenerator_, command.context, command.categoryId,
                expense_support::AuditEntry{domain::AuditActionKind::expenseCategoryReordered,
                                            "expense_category", "category_reorder"},
                "UPDATE expense_categories SET display_order = ?, updated_at = ? WHERE "
                "portfolio_id = ? AND id = ? AND archived_at IS NULL",
                command.displayOrder, expense_support::stampOf(command.context.occurredAt));
        });
}

}  // namespace corvel::data
