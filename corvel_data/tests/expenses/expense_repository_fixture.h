#pragma once

#include "corvel_data/expenses/sql_expense_repository.h"
#include "corvel_data/tests/repositories/scope_repository_fixture.h"
#include "corvel_domain/core/domain_id_generator.h"
#include "corvel_domain/expenses/expense_commands.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace corvel::data::testing {

// What a test says about a new expense; everything else takes a plain manual default.
struct ExpenseDraft {
    domain::DomainId categoryId;
    domain::ExpenseTargetSnapshot target;
    std::int64_t amountMinor = 4000;
    QString currencyCode = QStringLiteral("USD");
    domain::ExpenseAllocationState allocationState = domain::ExpenseAllocationState::notRequired;
    std::optional<domain::EffectiveDatePeriod> servicePeriod = std::nullopt;
    QList<domain::DomainId> utilityServiceIds = {};
    std::optional<QString> utilityBillNumber = std::nullopt;
    std::optional<QString> receiptSelectionJson = std::nullopt;
    QString expenseDate = QStringLiteral("2025-04-10");
    std::optional<QString> paidInFullDate = std::nullopt;
    domain::ExpenseSourceKind sourceKind = domain::ExpenseSourceKind::manual;
    std::optional<QString> sourceKey = std::nullopt;
    std::optional<QString> sourceFingerprint = std::nullopt;
    std::optional<QString> vendorLabel = std::nullopt;
    std::optional<QString> notes = std::nullopt;
};

// A fresh workspace opened through the gateway, with its built-in categories, and shortcuts
// for listings in US dollars and for expense commands.
class ExpenseRepositoryTest : public ScopeRepositoryTest {
protected:
    SqlExpenseRepository& expenses() { return gateway->expenses(); }

    domain::ExpenseMutationContext context(const char* at = createdText) {
        return domain::ExpenseMutationContext{portfolio, ids.next(), scopeInstant(at)};
    }

    domain::DomainId builtInCategory(const char* key) {
        const QStringList found =
            query(QStringLiteral("SELECT id FROM expense_categories WHERE built_in_key = '%1'")
                      .arg(QLatin1String(key))
                      .toUtf8());
        if (found.size() != 1) {
            throw std::runtime_error(std::string("no built-in category ") + key);
        }
        return domain::DomainId::parse(found.front()).value();
    }

    domain::DomainId usdListing(const QString& name) {
        const auto created = scopes().createProperty(domain::CreatePropertyCommand{
            .portfolioId = portfolio,
            .displayName = name,
            .currencyCode = QStringLiteral("USD"),
            .timeZoneId = QStringLiteral("America/Chicago"),
            .correlationId = ids.next(),
            .time = scopeInstant(createdText),
        });
        if (!created.isSuccess()) {
            throw std::runtime_error("listing: " + created.failure().code().toStdString());
        }
        return created.value().id;
    }

    domain::CreateExpenseCommand expenseCommand(const ExpenseDraft& draft,
                                                const char* at = createdText) {
        return domain::CreateExpenseCommand{
            .context = context(at),
            .categoryId = draft.categoryId,
            .utilityServiceIds = draft.utilityServiceIds,
            .utilityBillNumber = draft.utilityBillNumber,
            .receiptSelectionJson = draft.receiptSelectionJson,
            .expenseDate = domain::LocalDate::parse(draft.expenseDate).value(),
            .paidInFullDate =
                draft.paidInFullDate
                    ? std::optional(domain::LocalDate::parse(*draft.paidInFullDate).value())
                    : std::nullopt,
            .servicePeriod = draft.servicePeriod,
            .originalAmountMinor = draft.amountMinor,
            .originalCurrencyCode = draft.currencyCode,
            .sourceKind = draft.sourceKind,
            .sourceKey = draft.sourceKey,
            .sourceFingerprint = draft.sourceFingerprint,
            .importLinkKey = std::nullopt,
            .vendorLabel = draft.vendorLabel,
            .notes = draft.notes,
            .receiptExpectation = domain::ReceiptExpectation::optional,
            .reviewState = domain::ExpenseReviewState::pending,
            .treatmentKind = domain::ExpenseTreatmentKind::unreviewed,
            .target = draft.target,
            .allocationState = draft.allocationState,
        };
    }

    domain::ExpenseRecord created(const ExpenseDraft& draft) {
        const auto result = expenses().createExpense(expenseCommand(draft));
        if (!result.isSuccess()) {
            throw std::runtime_error("expense: " + result.failure().code().toStdString());
        }
        return result.value();
    }

    // The row count of every table, in name order: a refused write leaves all of them alone.
    QStringList rowCounts() {
        QStringList counts;
        for (const QString& table :
             query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
            counts.append(
                table + u'=' +
                query(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table).toUtf8()).value(0));
        }
        return counts;
    }

    domain::DomainIdGenerator ids;
};

}  // namespace corvel::data::testing
