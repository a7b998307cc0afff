#include "corvel_data/replica/shared_expense_category_writer_v1.h"

#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/expenses/sql_expense_repository.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_domain/expenses/expense_category.h"

#include <QHash>
#include <QSet>
#include <QVariant>

#include <algorithm>

namespace corvel::data {

namespace {

using sync::CanonicalValue;
using sync::SyncFailure;

// The column values of a category's row, in the column order of categoryWriterColumns, taken
// from the canonical content so that every device writes the same texts.
QVariantList categoryWriterRow(const SharedExpenseCategoryV1& category) {
    const domain::ExpenseCategoryRecord& record = category.record();
    const sync::CanonicalMap& content = category.content();
    const auto text = [&content](const char* key) {
        const CanonicalValue value = content.value(QString::fromLatin1(key));
        return value.isNull() ? QVariant() : QVariant(*value.toString());
    };
    return QVariantList{
        record.id.text(),
        record.portfolioId.text(),
        text("origin"),
        text("built_in_key"),
        record.displayName,
        QVariant::fromValue<qint64>(record.displayOrder),
        text("receipt_expectation"),
        text("allowed_treatments_json"),
        record.isUtilityService,
        text("created_at"),
        text("updated_at"),
        text("archived_at"),
    };
}

}  // namespace

std::expected<QList<SharedExpenseCategoryV1>, SyncFailure> SharedExpenseCategoryWriterV1::capture(
    PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId) {
    const auto read = gateway.expenses().categories(portfolioId, true);
    if (!read.isSuccess()) {
        return std::unexpected(SyncFailure{QStringLiteral("expense_category_capture_failed")});
    }
    QList<SharedExpenseCategoryV1> values;
    for (const domain::ExpenseCategoryRecord& record : read.value()) {
        auto value = SharedExpenseCategoryV1::capture(record);
        if (!value) {
            return std::unexpected(std::move(value).error());
        }
        values.append(std::move(*value));
    }
    std::sort(values.begin(), values.end(),
              [](const SharedExpenseCategoryV1& a, const SharedExpenseCategoryV1& b) {
                  return a.id().text() < b.id().text();
              });
    return values;
}

void SharedExpenseCategoryWriterV1::materialize(PortfolioPersistenceGateway& gateway,
                                                SyncTransaction& transaction,
                                                const domain::DomainId& portfolioId,
                                                const QList<SharedExpenseCategoryV1>& categories) {
    transaction.requireDatabase(gateway.database());
    QHash<QString, const SharedExpenseCategoryV1*> given;
    QSet<QString> builtInKeys;
    for (const SharedExpenseCategoryV1& category : categories) {
        requireSync(category.portfolioId() == portfolioId && !given.contains(category.id().text()),
                    "invalid_expense_category_set");
        given.insert(category.id().text(), &category);
    }
    for (const SharedExpenseCategoryV1& category : categories) {
        if (const auto& key = category.builtInKey()) {
            requireSync(!builtInKeys.contains(*key), "duplicate_expense_category_builtin");
            builtInKeys.insert(*key);
        }
    }
    auto captured = capture(gateway, portfolioId);
    if (!captured) {
        throw std::move(captured).error();
    }
    const QList<SharedExpenseCategoryV1> stored = std::move(*captured);
    QHash<QString, const SharedExpenseCategoryV1*> storedById;
    for (const SharedExpenseCategoryV1& category : stored) {
        const auto found = given.constFind(category.id().text());
        requireSync(found != given.cend(), "expense_category_removal_requires_tombstone");
        requireSync((*found)->identityDigest() == category.identityDigest(),
                    "expense_category_identity_changed");
        storedById.insert(category.id().text(), &category);
    }
    // Every id is looked up before the first write, so that a collision leaves nothing written.
    for (const SharedExpenseCategoryV1& category : categories) {
        const QList<SqlRow> owners = transaction.select(
            QStringLiteral("SELECT portfolio_id FROM expense_categories WHERE id=?"),
            {category.id().text()});
        for (const SqlRow& owner : owners) {
            requireSync(owner.text(u"portfolio_id") == portfolioId.text(),
                        "expense_category_identity_collision");
        }
    }
    for (const SharedExpenseCategoryV1& category : categories) {
        const SharedExpenseCategoryV1* held = storedById.value(category.id().text());
        if (held == nullptr) {
            insertRow(transaction, category);
            continue;
        }
        if (held->contentDigest() == category.contentDigest()) {
            continue;
        }
        QVariantList row = categoryWriterRow(category);
        row.append(category.id().text());
        transaction.execute(
            QStringLiteral("UPDATE expense_categories SET id=?, portfolio_id=?, origin=?, "
                           "built_in_key=?, display_name=?, display_order=?, "
                           "receipt_expectation=?, allowed_treatments_json=?, "
                           "is_utility_service=?, created_at=?, updated_at=?, archived_at=? "
                           "WHERE id=?"),
            row);
    }
}

void SharedExpenseCategoryWriterV1::insertRow(SyncTransaction& transaction,
                                              const SharedExpenseCategoryV1& category) {
    transaction.execute(
        QStringLiteral("INSERT INTO expense_categories (id, portfolio_id, origin, built_in_key, "
                       "display_name, display_order, receipt_expectation, "
                       "allowed_treatments_json, is_utility_service, created_at, updated_at, "
                       "archived_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
        categoryWriterRow(category));
}

}  // namespace corvel::data
