// Creation, detail update and archive of expenses: the writes that leave the authority alone.

#include "corvel_data/expenses/expense_repository_support.h"
#include "corvel_data/expenses/sql_expense_repository.h"
#include "corvel_domain/core/domain_id_generator.h"
#include "corvel_domain/expenses/expense_receipt_selection.h"

#include <QRegularExpression>
#include <QSet>

namespace corvel::data {

using domain::DomainId;
using domain::ExpenseFailureKind;
using domain::ExpenseRecord;

namespace {

constexpr qsizetype lifecycleMaxSourceKey = 240;
constexpr qsizetype lifecycleMaxLabel = 160;
constexpr qsizetype lifecycleMaxNotes = 2000;
constexpr qsizetype lifecycleMaxReceiptSelection = 100000;
constexpr qsizetype lifecycleMaxUtilityServices = 32;
constexpr char lifecycleBundleKey[] = "utility_bundle";

// `_validSource`: keys trimmed, the fingerprint as given.
bool lifecycleValidSource(domain::ExpenseSourceKind kind, const std::optional<QString>& sourceKey,
                          const std::optional<QString>& fingerprint,
                          const std::optional<QString>& importLinkKey) {
    static const QRegularExpression hex64(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    const auto key = expense_support::trimmed(sourceKey);
    const auto link = expense_support::trimmed(importLinkKey);
    if (kind != domain::ExpenseSourceKind::manual && !key && !fingerprint) {
        return false;
    }
    if ((key && key->size() > lifecycleMaxSourceKey) ||
        (link && link->size() > lifecycleMaxSourceKey)) {
        return false;
    }
    return !fingerprint || hex64.match(*fingerprint).hasMatch();
}

// `_validReceiptSelection`: the selected subtotal plus the selected tax is the amount exactly.
bool lifecycleValidReceiptSelection(const std::optional<QString>& selection,
                                    std::int64_t amountMinor) {
    if (!selection) {
        return true;
    }
    // Bounded before it is decoded.
    if (selection->size() > lifecycleMaxReceiptSelection) {
        return false;
    }
    const auto decoded = domain::ExpenseReceiptSelection::decode(*selection);
    if (!decoded) {
        return false;
    }
    std::int64_t total = 0;
    if (__builtin_add_overflow(decoded->selectedSubtotalMinor(), decoded->selectedTaxMinor(),
                               &total)) {
        return false;
    }
    return total == amountMinor;
}

bool lifecycleValidCreate(const domain::CreateExpenseCommand& command) {
    return lifecycleValidReceiptSelection(command.receiptSelectionJson,
                                          command.originalAmountMinor) &&
           expense_support::validAuthority(command.originalAmountMinor,
                                           command.originalCurrencyCode, command.target,
                                           command.allocationState) &&
           command.allocationState != domain::ExpenseAllocationState::committed &&
           lifecycleValidSource(command.sourceKind, command.sourceKey, command.sourceFingerprint,
                                command.importLinkKey) &&
           expense_support::validNameOrNull(command.utilityBillNumber, lifecycleMaxLabel) &&
           expense_support::validNameOrNull(command.vendorLabel, lifecycleMaxLabel) &&
           expense_support::validNameOrNull(command.notes, lifecycleMaxNotes);
}

bool lifecycleIsUtility(const domain::ExpenseCategoryRecord& category) {
    return category.isUtilityService ||
           (category.builtInKey && domain::isUtilityExpenseCategoryKey(*category.builtInKey));
}

bool lifecycleIsBundle(const domain::ExpenseCategoryRecord& category) {
    return category.builtInKey == QLatin1String(lifecycleBundleKey);
}

// `_validUtilityServices`: a single utility bill lists its own category; a bundle bill two to
// 32 distinct, active single-utility categories.
bool lifecycleValidUtilityServices(sqlite::Connection& connection, const DomainId& portfolioId,
                                   const DomainId& categoryId, const QList<DomainId>& serviceIds) {
    if (serviceIds.isEmpty()) {
        return true;
    }
    if (serviceIds.size() > lifecycleMaxUtilityServices ||
        QSet<DomainId>(serviceIds.begin(), serviceIds.end()).size() != serviceIds.size()) {
        return false;
    }
    const auto own = expense_support::category(connection, portfolioId, categoryId);
    if (!own || !lifecycleIsUtility(*own)) {
        return false;
    }
    if (serviceIds.size() == 1 && serviceIds.front() != categoryId) {
        return false;
    }
    if (serviceIds.size() >= 2 && !lifecycleIsBundle(*own)) {
        return false;
    }
    for (const DomainId& serviceId : serviceIds) {
        const auto service = expense_support::category(connection, portfolioId, serviceId);
        if (!service || service->archivedAt || !lifecycleIsUtility(*service) ||
            lifecycleIsBundle(*service)) {
            return false;
        }
    }
    return true;
}

std::optional<QString> lifecycleDateText(const std::optional<domain::LocalDate>& date) {
    if (!date) {
        return std::nullopt;
    }
    return date->text();
}

// The start and exclusive end texts; an open-ended period writes no end, which the table refuses.
std::pair<std::optional<QString>, std::optional<QString>> lifecyclePeriodTexts(
    const std::optional<domain::EffectiveDatePeriod>& period) {
    if (!period) {
        return {std::nullopt, std::nullopt};
    }
    return {period->start().text(), lifecycleDateText(period->endExclusive())};
}

}  // namespace

SqlExpenseRepository::Result<ExpenseRecord> SqlExpenseRepository::createExpense(
    const domain::CreateExpenseCommand& command) {
    if (!lifecycleValidCreate(command)) {
        return domain::ExpenseRejected<ExpenseRecord>(
            expense_support::rejected(ExpenseFailureKind::invalidInput, "expense_invalid"));
    }
    const domain::ExpenseMutationContext& context = command.context;
    return expense_support::runWrite<
        ExpenseRecord>(*connection_, [&]() -> expense_support::Step<ExpenseRecord> {
        if (!expense_support::activeCategory(*connection_, context.portfolioId,
                                             command.categoryId)) {
            return expense_support::reject(ExpenseFailureKind::notFound,
                                           "expense_category_not_found");
        }
        if (!expense_support::validTarget(*connection_, context.portfolioId, command.target,
                                          command.originalCurrencyCode)) {
            return expense_support::reject(ExpenseFailureKind::invalidInput,
                                           "expense_target_invalid");
        }
        if (!lifecycleValidUtilityServices(*connection_, context.portfolioId, command.categoryId,
                                           command.utilityServiceIds)) {
            return expense_support::reject(ExpenseFailureKind::invalidInput,
                                           "utility_bill_services_invalid");
        }
        const DomainId id = idGenerator_->next();
        const QString stamp = expense_support::stampOf(context.occurredAt);
        const auto [serviceStart, serviceEnd] = lifecyclePeriodTexts(command.servicePeriod);
        expense_support::need(connection_->run(
            "INSERT INTO expenses (id, portfolio_id, category_id, expense_date, "
            "paid_in_full_date, service_start_date, service_end_date, original_amount_minor, "
            "original_currency_code, source_kind, source_key, source_fingerprint, "
            "import_link_key, vendor_label, notes, receipt_expectation, review_state, "
            "treatment_kind, target_kind, target_ref_id, target_snapshot_json, allocation_state, "
            "authority_revision, created_at, updated_at, archived_at, utility_service_ids_json, "
            "utility_bill_number, receipt_selection_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, NULL, ?, ?, ?)",
            id.text(), context.portfolioId.text(), command.categoryId.text(),
            command.expenseDate.text(), lifecycleDateText(command.paidInFullDate), serviceStart,
            serviceEnd, command.originalAmountMinor, command.originalCurrencyCode,
            base::enumText(command.sourceKind), expense_support::trimmed(command.sourceKey),
            command.sourceFingerprint, expense_support::trimmed(command.importLinkKey),
            expense_support::trimmed(command.vendorLabel), expense_support::trimmed(command.notes),
            base::enumText(command.receiptExpectation), base::enumText(command.reviewState),
            base::enumText(command.treatmentKind), base::enumText(command.target.kind()),
            command.target.id() ? std::optional(command.target.id()->text()) : std::nullopt,
            expense_support::targetJson(command.target), base::enumText(command.allocationState),
            stamp, stamp, expense_support::utilityServiceIdsJson(command.utilityServiceIds),
            expense_support::trimmed(command.utilityBillNumber), command.receiptSelectionJson));
        expense_support::appendAudit(
            *connection_, *idGenerator_, context, id,
            expense_support::AuditEntry{domain::AuditActionKind::expenseCreated, "expense",
                                        "expense_create", base::enumText(command.sourceKind),
                                        base::enumText(command.target.kind())});
        return expense_support::expenseReadBack(*connection_, context.portfolioId, id);
    });
}

SqlExpenseRepository::Result<ExpenseRecord> SqlExpenseRepository::updateExpenseDetails(
    const domain::UpdateExpenseDetailsCommand& command) {
    // Whatever the replace flags say: a text out of bounds is never a valid command.
    if (!expense_support::validNameOrNull(command.utilityBillNumber, lifecycleMaxLabel) ||
        !expense_support::validNameOrNull(command.vendorLabel, lifecycleMaxLabel) ||
        !expense_support::validNameOrNull(command.notes, lifecycleMaxNotes)) {
        return domain::ExpenseRejected<ExpenseRecord>(
            expense_support::rejected(ExpenseFailureKind::invalidInput, "expense_details_invalid"));
    }
    const domain::ExpenseMutationContext& context = command.context;
    return expense_support::runWrite<ExpenseRecord>(
        *connection_, [&]() -> expense_support::Step<ExpenseRecord> {
            const auto stored =
                expense_support::expense(*connection_, context.portfolioId, command.expenseId);
            if (!stored) {
                return expense_support::reject(ExpenseFailureKind::notFound, "expense_not_found");
            }
            if (stored->archivedAt) {
                return expense_support::reject(ExpenseFailureKind::archived, "expense_archived");
            }
            if (!expense_support::activeCategory(*connection_, context.portfolioId,
                                                 command.categoryId)) {
                return expense_support::reject(ExpenseFailureKind::notFound,
                                               "expense_category_not_found");
            }
            const QList<DomainId>& serviceIds =
                command.utilityServiceIds ? *command.utilityServiceIds : stored->utilityServiceIds;
            if (!lifecycleValidUtilityServices(*connection_, context.portfolioId,
                                               command.categoryId, serviceIds)) {
                return expense_support::reject(ExpenseFailureKind::invalidInput,
                                               "utility_bill_services_invalid");
            }
            if (command.replaceReceiptSelectionJson &&
                !lifecycleValidReceiptSelection(command.receiptSelectionJson,
                                                stored->originalAmountMinor)) {
                return expense_support::reject(ExpenseFailureKind::invalidInput,
                                               "expense_receipt_selection_invalid");
            }
            const auto [serviceStart, serviceEnd] = lifecyclePeriodTexts(command.servicePeriod);
            expense_support::need(connection_->run(
                "UPDATE expenses SET category_id = ?, expense_date = ?, paid_in_full_date = ?, "
                "service_start_date = ?, service_end_date = ?, vendor_label = ?, notes = ?, "
                "receipt_expectation = ?, review_state = ?, treatment_kind = ?, updated_at = ?, "
                "utility_service_ids_json = ?, utility_bill_number = ?, receipt_selection_json = ? "
                "WHERE portfolio_id = ? AND id = ? AND archived_at IS NULL",
                command.categoryId.text(), command.expenseDate.text(),
                lifecycleDateText(command.replacePaidInFullDate ? command.paidInFullDate
                                                                : stored->paidInFullDate),
                serviceStart, serviceEnd, expense_support::trimmed(command.vendorLabel),
                expense_support::trimmed(command.notes), base::enumText(command.receiptExpectation),
                base::enumText(command.reviewState), base::enumText(command.treatmentKind),
                expense_support::stampOf(context.occurredAt),
                expense_support::utilityServiceIdsJson(serviceIds),
                command.replaceUtilityBillNumber
                    ? expense_support::trimmed(command.utilityBillNumber)
                    : stored->utilityBillNumber,
                command.replaceReceiptSelectionJson ? command.receiptSelectionJson
                                                    : stored->receiptSelectionJson,
                context.portfolioId.text(), command.expenseId.text()));
            if (connection_->changes() != 1) {
                expense_support::raiseCorrupt("expense_update_cardinality");
            }
            expense_support::appendAudit(
                *connection_, *idGenerator_, context, command.expenseId,
                expense_support::AuditEntry{domain::AuditActionKind::expenseUpdated, "expense",
                                            "expense_details_update"});
            return expense_support::expenseReadBack(*connection_, context.portfolioId,
                                                    command.expenseId);
        });
}

SqlExpenseRepository::Result<ExpenseRecord> SqlExpenseRepository::archiveExpense(
    const domain::ArchiveExpenseCommand& command) {
    const domain::ExpenseMutationContext& context = command.context;
    return expense_support::runWrite<
        ExpenseRecord>(*connection_, [&]() -> expense_support::Step<ExpenseRecord> {
        auto stored =
            expense_support::expense(*connection_, context.portfolioId, command.expenseId);
        if (!stored) {
            return expense_support::reject(ExpenseFailureKind::notFound, "expense_not_found");
        }
        // A repeat is answered with the archived expense, not refused.
        if (stored->archivedAt) {
            return std::move(*stored);
        }
        const QString stamp = expense_support::stampOf(context.occurredAt);
        expense_support::need(connection_->run(
            "UPDATE expenses SET archived_at = ?, updated_at = ? WHERE portfolio_id = ? AND id = "
            "? AND archived_at IS NULL",
            stamp, stamp, context.portfolioId.text(), command.expenseId.text()));
        if (connection_->changes() != 1) {
            expense_support::raiseCorrupt("expense_archive_cardinality");
        }
        expense_support::appendAudit(
            *connection_, *idGenerator_, context, command.expenseId,
            expense_support::AuditEntry{domain::AuditActionKind::expenseArchived, "expense",
                                        "expense_archive"});
        return expense_support::expenseReadBack(*connection_, context.portfolioId,
                                                command.expenseId);
    });
}

}  // namespace corvel::data
