#pragma once

#include "corvel_domain/contracts/persistence/expense_result.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/expenses/expense_category.h"
#include "corvel_domain/expenses/expense_commands.h"
#include "corvel_domain/expenses/expense_query.h"
#include "corvel_domain/expenses/expense_record.h"

#include <QList>

#include <optional>

namespace corvel::domain {
class DomainIdGenerator;
}

namespace corvel::data {
namespace sqlite {
class Connection;
}

// The owner's expense categories, authoritative expenses and the append-only links between an
// expense and a stay, in the workspace database. Holds only the connection and the gateway's id
// generator; every operation reads the database afresh. Never throws: a refusal of its own
// rules is never retryable, a constraint or trigger abort is conflict "expense_conflict", and
// any other error comes back as persistence with the classified code.
//
// Each write is one RepositoryWrite: inside a transaction already open on the connection (the
// gateway's run, a journal commit) it joins it as a savepoint, otherwise it commits on its own.
// Every write commits together with its one audit event (actor "user") or leaves nothing
// behind; every refusal is decided before the first write. Reads open no transaction of their
// own and see the caller's, if any.
class SqlExpenseRepository {
public:
    SqlExpenseRepository(sqlite::Connection& connection, domain::DomainIdGenerator& idGenerator)
        : connection_(&connection), idGenerator_(&idGenerator) {}

    template <typename T>
    using Result = domain::ExpenseResult<T>;

    // Expenses. An archived expense is read too; nullopt when the portfolio has no such id.
    Result<std::optional<domain::ExpenseRecord>> expenseById(
        const domain::DomainId& portfolioId, const domain::DomainId& expenseId) const;
    // Dated in the query's period, narrowed by every non-empty filter, by date then id.
    Result<QList<domain::ExpenseRecord>> expenses(const domain::ExpenseQuery& query) const;
    // A new expense at authority revision 1.
    Result<domain::ExpenseRecord> createExpense(const domain::CreateExpenseCommand& command);
    // Everything but amount, currency, target and allocation state.
    Result<domain::ExpenseRecord> updateExpenseDetails(
        const domain::UpdateExpenseDetailsCommand& command);
    // For good; an archived expense comes back unchanged and nothing is written.
    Result<domain::ExpenseRecord> archiveExpense(const domain::ArchiveExpenseCommand& command);

    // Authority: a token binding the expense, its revision and exactly the proposal, then the
    // replacement under that revision and token, which raises the revision by one.
    Result<domain::ExpenseAuthorityPreview> previewAuthorityChange(
        const domain::PreviewExpenseAuthorityChangeCommand& command) const;
    Result<domain::ExpenseRecord> replaceAuthority(
        const domain::ReplaceExpenseAuthorityCommand& command);

    // Categories, by display order then id.
    Result<QList<domain::ExpenseCategoryRecord>> categories(const domain::DomainId& portfolioId,
                                                            bool includeArchived = false) const;
    Result<domain::ExpenseCategoryRecord> createCustomCategory(
        const domain::CreateCustomExpenseCategoryCommand& command);
    Result<domain::ExpenseCategoryRecord> renameCategory(
        const domain::RenameExpenseCategoryCommand& command);
    Result<domain::ExpenseCategoryRecord> reorderCategory(
        const domain::ReorderExpenseCategoryCommand& command);

    // Stay links: the version that holds now (nullopt when unlinked or never linked), every
    // version oldest first, and a new version under the expected one.
    Result<std::optional<domain::ExpenseStayLinkRecord>> currentStayLink(
        const domain::DomainId& portfolioId, const domain::DomainId& expenseId) const;
    Result<QList<domain::ExpenseStayLinkRecord>> stayLinkHistory(
        const domain::DomainId& portfolioId, const domain::DomainId& expenseId) const;
    Result<domain::ExpenseStayLinkRecord> replaceStayLink(
        const domain::ReplaceExpenseStayLinkCommand& command);

private:
    sqlite::Connection* connection_;
    domain::DomainIdGenerator* idGenerator_;
};

}  // namespace corvel::data
