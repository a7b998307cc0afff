#include "corvel_data/replica/shared_expenses_v1.h"

#include "corvel_data/replica/replica_record_value.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <QHash>

#include <algorithm>

namespace corvel::data {

namespace {

using sync::CanonicalList;
using sync::CanonicalMap;
using sync::SyncFailure;

std::unexpected<SyncFailure> expensesFailure(const char* code) {
    return std::unexpected(SyncFailure{QString::fromLatin1(code)});
}

}  // namespace

SharedExpensesV1::SharedExpensesV1(domain::DomainId portfolioId, QList<SharedExpenseValueV1> values)
    : portfolioId_(std::move(portfolioId)), values_(std::move(values)) {}

std::expected<SharedExpensesV1, SyncFailure> SharedExpensesV1::create(
    domain::DomainId portfolioId, QList<SharedExpenseValueV1> values) {
    QList<std::pair<QString, qsizetype>> order;
    order.reserve(values.size());
    for (qsizetype index = 0; index < values.size(); ++index) {
        order.append({values.at(index).entityKey(), index});
    }
    std::sort(order.begin(), order.end());
    QList<SharedExpenseValueV1> sorted;
    sorted.reserve(values.size());
    for (qsizetype index = 0; index < order.size(); ++index) {
        const SharedExpenseValueV1& value = values.at(order.at(index).second);
        if (value.portfolioId() != portfolioId ||
            (index > 0 && order.at(index - 1).first == order.at(index).first)) {
            return expensesFailure("invalid_expense_identity");
        }
        sorted.append(value);
    }

    QHash<QString, qsizetype> expenses;
    for (qsizetype index = 0; index < sorted.size(); ++index) {
        if (sorted.at(index).expense() != nullptr) {
            expenses.insert(sorted.at(index).id().text(), index);
        }
    }
    // Link versions grouped by expense, in order of first appearance.
    QList<QString> groupOrder;
    QHash<QString, QList<const domain::ExpenseStayLinkRecord*>> groups;
    for (const SharedExpenseValueV1& value : sorted) {
        const SharedExpenseStayLinkV1* link = value.link();
        if (link == nullptr) {
            continue;
        }
        const QString expenseId = link->record().expenseId.text();
        if (!expenses.contains(expenseId)) {
            return expensesFailure("expense_link_parent_missing");
        }
        auto group = groups.find(expenseId);
        if (group == groups.end()) {
            groupOrder.append(expenseId);
            group = groups.insert(expenseId, {});
        }
        group->append(&link->record());
    }
    for (const QString& expenseId : groupOrder) {
        QList<const domain::ExpenseStayLinkRecord*> versions = groups.value(expenseId);
        std::stable_sort(versions.begin(), versions.end(), [](const auto* left, const auto* right) {
            return left->linkVersion < right->linkVersion;
        });
        for (qsizetype index = 0; index < versions.size(); ++index) {
            if (versions.at(index)->linkVersion != index + 1) {
                return expensesFailure("expense_link_history_incomplete");
            }
        }
        if (versions.front()->state != domain::ExpenseStayLinkState::linked) {
            return expensesFailure("expense_link_initial_state");
        }
    }
    return SharedExpensesV1(std::move(portfolioId), std::move(sorted));
}

QString SharedExpensesV1::digest() const {
    return replicaListDigest("expense_family", values_.size(), [this](qsizetype index) {
        return sync::CanonicalValue(values_.at(index).change());
    });
}

std::expected<CanonicalList, SyncFailure> SharedExpensesV1::changesSince(
    const SharedExpensesV1& previous, bool reconstruction) const {
    if (previous.portfolioId_ != portfolioId_) {
        return expensesFailure("wrong_expense_portfolio");
    }
    QHash<QString, qsizetype> current;
    for (qsizetype index = 0; index < values_.size(); ++index) {
        current.insert(values_.at(index).entityKey(), index);
    }
    QHash<QString, QString> previousDigests;
    for (const SharedExpenseValueV1& before : previous.values_) {
        const QString entityKey = before.entityKey();
        const auto found = current.constFind(entityKey);
        if (found == current.constEnd()) {
            return expensesFailure("expense_history_omitted");
        }
        const SharedExpenseValueV1& after = values_.at(*found);
        const QString beforeDigest = before.digest();
        previousDigests.insert(entityKey, beforeDigest);
        if (before.link() != nullptr) {
            if (beforeDigest != after.digest()) {
                return expensesFailure("expense_link_history_changed");
            }
            continue;
        }
        const SharedExpenseV1* beforeExpense = before.expense();
        const SharedExpenseV1* afterExpense = after.expense();
        if (afterExpense == nullptr) {
            return expensesFailure("expense_provenance_changed");
        }
        for (const char* member : {"portfolio_id", "source_kind", "source_key",
                                   "source_fingerprint", "import_link_key", "created_at"}) {
            const QString key = QLatin1String(member);
            if (beforeExpense->content().value(key) != afterExpense->content().value(key)) {
                return expensesFailure("expense_provenance_changed");
            }
        }
        if (afterExpense->record().authorityRevision < beforeExpense->record().authorityRevision ||
            (!reconstruction && beforeExpense->record().archivedAt.has_value() &&
             !afterExpense->record().archivedAt.has_value())) {
            return expensesFailure("expense_requires_rebase");
        }
    }
    CanonicalList changes;
    for (const SharedExpenseValueV1& value : values_) {
        const auto before = previousDigests.constFind(value.entityKey());
        if (before == previousDigests.constEnd() || *before != value.digest()) {
            changes.append(value.change());
        }
    }
    return changes;
}

}  // namespace corvel::data
