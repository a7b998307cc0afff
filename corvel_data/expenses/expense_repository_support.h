#pragma once

// Steps shared by the operations of SqlExpenseRepository (and the checks the recurring expense
// repository shares with it); not for other callers.

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/persistence/persistence_raise.h"
#include "corvel_data/persistence/repository_write.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_domain/audit/audit_kinds.h"
#include "corvel_domain/contracts/persistence/expense_result.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/expenses/expense_category.h"
#include "corvel_domain/expenses/expense_commands.h"
#include "corvel_domain/expenses/expense_record.h"
#include "corvel_domain/expenses/expense_target_snapshot.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <exception>
#include <expected>
#include <optional>
#include <utility>

namespace corvel::domain {
class DomainIdGenerator;
}

namespace corvel::data {
class ExpenseCategoryRow;
}

namespace corvel::data::expense_support {

using domain::ExpenseFailure;
using domain::ExpenseFailureKind;

// What a step gives back: its value, or the repository's own refusal. Database errors are
// thrown (PersistenceException) and mapped once, at the operation's boundary.
template <typename T>
using Step = std::expected<T, ExpenseFailure>;

// A refusal by the repository's own rules; never retryable.
ExpenseFailure rejected(ExpenseFailureKind kind, const char* code);
inline std::unexpected<ExpenseFailure> reject(ExpenseFailureKind kind, const char* code) {
    return std::unexpected(rejected(kind, code));
}

// Whatever an operation raised: every SQLite constraint failure (check, not null, unique,
// foreign key, trigger abort alike; the abort text is not read) is conflict "expense_conflict";
// anything else is persistence with the classified code and retryable flag. Never throws.
ExpenseFailure mapError(std::exception_ptr raised) noexcept;

using persistence_raise::need;
using persistence_raise::raise;
using persistence_raise::raiseCorrupt;
using persistence_raise::raiseInternal;

// A read: the body's value or refusal; anything raised is mapped.
template <typename T, typename Body>
domain::ExpenseResult<T> runRead(Body&& body) noexcept {
    try {
        Step<T> outcome = body();
        if (!outcome) {
            return domain::ExpenseRejected<T>(std::move(outcome.error()));
        }
        return domain::ExpenseSuccess<T>(std::move(*outcome));
    } catch (...) {
        return domain::ExpenseRejected<T>(mapError(std::current_exception()));
    }
}

// A write as one RepositoryWrite: a refusal or anything raised leaves nothing written.
template <typename T, typename Body>
domain::ExpenseResult<T> runWrite(sqlite::Connection& connection, Body&& body) noexcept {
    try {
        RepositoryWrite write = need(RepositoryWrite::begin(connection));
        Step<T> outcome = body();
        if (!outcome) {
            return domain::ExpenseRejected<T>(std::move(outcome.error()));
        }
        need(write.commit());
        return domain::ExpenseSuccess<T>(std::move(*outcome));
    } catch (...) {
        return domain::ExpenseRejected<T>(mapError(std::current_exception()));
    }
}

// The canonical instant text every instant column of a write gets.
QString stampOf(const domain::Instant& instant);
domain::Instant storedInstant(const QString& text);
domain::DomainId storedId(const QString& text);

// Text rules. Lengths count UTF-16 code units.
// None stays none; otherwise trimmed at both ends, and none when that leaves nothing.
std::optional<QString> trimmed(const std::optional<QString>& text);
// True when the trimmed text is none or at most `maximum` long.
bool validNameOrNull(const std::optional<QString>& text, qsizetype maximum);

// Property and group need a reference id and no ids; portfolio neither; selected properties
// ids and no reference id.
bool validTargetShape(const domain::ExpenseTargetSnapshot& target);
// The allocation state fits the target (one property needs none, every other target one), the
// amount is above 0, the currency is three upper-case letters and the target is well shaped.
bool validAuthority(std::int64_t amountMinor, const QString& currencyCode,
                    const domain::ExpenseTargetSnapshot& target,
                    domain::ExpenseAllocationState allocationState);
// Stored target_snapshot_json: the selected property ids as a compact JSON array in the
// snapshot's order; none for the other kinds.
std::optional<QString> targetJson(const domain::ExpenseTargetSnapshot& target);
// Stored utility_service_ids_json: the ids sorted by text, as a compact JSON array.
QString utilityServiceIdsJson(const QList<domain::DomainId>& ids);

// Existence checks, each one count query that must answer exactly 1.
bool activePortfolio(sqlite::Connection& connection, const domain::DomainId& portfolioId);
enum class TargetTable { properties, propertyGroups };
bool activeTarget(sqlite::Connection& connection, TargetTable table,
                  const domain::DomainId& portfolioId, const domain::DomainId& id,
                  const std::optional<QString>& currencyCode);
bool activeCategory(sqlite::Connection& connection, const domain::DomainId& portfolioId,
                    const domain::DomainId& categoryId);
// The target exists and is active; a property (or each selected one) also has the currency.
// The members of a group are not looked at.
bool validTarget(sqlite::Connection& connection, const domain::DomainId& portfolioId,
                 const domain::ExpenseTargetSnapshot& target, const QString& currencyCode);

// "SELECT <the category definition's columns> FROM expense_categories " (append the WHERE).
const QByteArray& categorySelect();
// The current row of a statement of categorySelect, read through the category definition.
domain::ExpenseCategoryRecord categoryFromRow(const sqlite::Statement& row);
domain::ExpenseCategoryRecord categoryFromRow(const ExpenseCategoryRow& row);
// The stored allowed treatments: a non-empty JSON list of treatment names, in stored order.
QList<domain::ExpenseTreatmentKind> treatmentsFromJson(const QString& json);
// The category of the portfolio, archived ones included.
std::optional<domain::ExpenseCategoryRecord> category(sqlite::Connection& connection,
                                                      const domain::DomainId& portfolioId,
                                                      const domain::DomainId& categoryId);

// "SELECT <every column the record needs> FROM expenses e " (append the WHERE), with the name
// of the current contact computed from the expense's newest counterparty reference.
const QByteArray& expenseSelect();
// One row selected with expenseSelect.
domain::ExpenseRecord expenseFromRow(const sqlite::Statement& row);
// The expense of the portfolio, archived ones included.
std::optional<domain::ExpenseRecord> expense(sqlite::Connection& connection,
                                             const domain::DomainId& portfolioId,
                                             const domain::DomainId& expenseId);
// The expense as stored now; one that vanished inside the write is corrupt.
domain::ExpenseRecord expenseReadBack(sqlite::Connection& connection,
                                      const domain::DomainId& portfolioId,
                                      const domain::DomainId& expenseId);

// One audit_events row of actor "user" whose metadata holds, in this order, "operation",
// "record_count" "1", then "source_kind" and "scope_kind" when given.
struct AuditEntry {
    domain::AuditActionKind action;
    const char* entityType;
    const char* operation;
    std::optional<QString> sourceKind = std::nullopt;
    std::optional<QString> scopeKind = std::nullopt;
};
void appendAudit(sqlite::Connection& connection, domain::DomainIdGenerator& ids,
                 const domain::ExpenseMutationContext& context, const domain::DomainId& entityId,
                 const AuditEntry& entry);

}  // namespace corvel::data::expense_support
