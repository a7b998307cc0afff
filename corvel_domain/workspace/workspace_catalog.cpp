#include "corvel_domain/workspace/workspace_catalog.h"

namespace corvel::domain {

const QList<WorkspaceItem>& WorkspaceCatalog::items() {
    using S = WorkspaceSection;
    static const QList<WorkspaceItem> all{
        {QStringLiteral("activity.home"), QStringLiteral("All activity"), S::activity},
        {QStringLiteral("activity.income_records"), QStringLiteral("Income"), S::activity},
        {QStringLiteral("activity.expenses"), QStringLiteral("Expenses"), S::activity},
        {QStringLiteral("activity.utilities"), QStringLiteral("Utilities"), S::activity},
        {QStringLiteral("activity.mortgage_statements"), QStringLiteral("Mortgage statements"),
         S::activity},
        {QStringLiteral("income.night_coverage"), QStringLiteral("Rented nights"), S::activity},
        {QStringLiteral("documents.center"), QStringLiteral("Documents"), S::moreRecords},
        {QStringLiteral("more.yearly"), QStringLiteral("Yearly documents & tax"), S::more},
        {QStringLiteral("more.transfers"), QStringLiteral("Imports & exports"), S::more},
        {QStringLiteral("more.property_setup"), QStringLiteral("Rental listings & rental groups"),
         S::more},
        {QStringLiteral("expenses.counterparties"), QStringLiteral("Contacts"), S::moreRecords},
        {QStringLiteral("expenses.categories"), QStringLiteral("Expense categories"),
         S::moreRecords},
        {QStringLiteral("documents.storage_integrity"), QStringLiteral("Document storage"),
         S::documentTools},
        {QStringLiteral("documents.duplicate_review"), QStringLiteral("Duplicate documents"),
         S::documentTools},
        {QStringLiteral("documents.local_mappings"), QStringLiteral("Document suggestions"),
         S::documentTools},
        {QStringLiteral("add.income"), QStringLiteral("Income"), S::add},
        {QStringLiteral("add.expense"), QStringLiteral("Expense"), S::add},
        {QStringLiteral("add.utility"), QStringLiteral("Utility bill"), S::add},
        {QStringLiteral("add.mortgageStatement"), QStringLiteral("Mortgage statement"), S::add},
    };
    return all;
}

const QList<QString>& WorkspaceCatalog::ids() {
    static const QList<QString> all = [] {
        QList<QString> out;
        for (const WorkspaceItem& item : items()) {
            out.append(item.id);
        }
        return out;
    }();
    return all;
}

}  // namespace corvel::domain
