#include "corvel_data/expenses/sql_counterparty_directory_store.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sqlite/statement.h"

#include <QString>
#include <QStringList>

#include <utility>

namespace corvel::data {

namespace {

// The stored instant of a reference as a text that sorts in time order: the canonical texts
// carry three fraction digits, or six when the microseconds are not zero, and a text without
// fraction is a whole second; each is widened to six digits before texts are compared.
QString counterpartyStoreInstantKey(const QString& column) {
    return QStringLiteral(
               "CASE WHEN length(%1) = 24 AND substr(%1, 20, 1) = '.' THEN substr(%1, 1, 23) || "
               "'000Z' WHEN length(%1) = 20 THEN substr(%1, 1, 19) || '.000000Z' ELSE %1 END")
        .arg(column);
}

// The name of a record's target listing or group, else the shared label.
QString counterpartyStoreTargetName(const QString& alias) {
    return QStringLiteral(
               "coalesce(CASE WHEN %1.target_kind = 'property' THEN (SELECT p.display_name FROM "
               "properties p WHERE p.id = %1.target_ref_id AND p.portfolio_id = ?1) END, CASE "
               "WHEN %1.target_kind = 'propertyGroup' THEN (SELECT g.display_name FROM "
               "property_groups g WHERE g.id = %1.target_ref_id AND g.portfolio_id = ?1) END, "
               "'Shared rental listings')")
        .arg(alias);
}

constexpr char counterpartyStoreEntries[] =
    "SELECT * FROM counterparty_directory_entries WHERE portfolio_id = ? ORDER BY "
    "lower(display_name), id";
constexpr char counterpartyStoreAliases[] =
    "SELECT * FROM counterparty_directory_aliases WHERE counterparty_id = ? ORDER BY "
    "lower(display_alias), id";
constexpr char counterpartyStoreCategories[] =
    "SELECT category_id FROM counterparty_eligible_categories WHERE counterparty_id = ? ORDER BY "
    "category_id";
constexpr char counterpartyStoreProperties[] =
    "SELECT property_id FROM counterparty_selected_properties WHERE counterparty_id = ? ORDER BY "
    "property_id";

// Revisions belong to the portfolio of their record.
constexpr char counterpartyStoreCount[] =
    "SELECT count(*) AS count FROM (SELECT owner_kind, owner_id FROM counterparty_references "
    "WHERE portfolio_id = ?1 AND counterparty_id = ?2 UNION SELECT 'mortgage', id FROM "
    "mortgage_records WHERE portfolio_id = ?1 AND provider_id = ?2 UNION SELECT 'mortgage', "
    "v.record_id FROM mortgage_record_revisions v JOIN mortgage_records m ON m.id = v.record_id "
    "WHERE m.portfolio_id = ?1 AND json_extract(v.input_json, '$.provider_id') = ?2)";

const QByteArray& counterpartyStoreReference() {
    static const QByteArray sql =
        QStringLiteral(
            "SELECT * FROM counterparty_references WHERE portfolio_id = ? AND owner_kind = ? AND "
            "owner_id = ? ORDER BY %1 DESC, id DESC LIMIT 1")
            .arg(counterpartyStoreInstantKey(QStringLiteral("created_at")))
            .toUtf8();
    return sql;
}

const QByteArray& counterpartyStoreRelated() {
    static const QByteArray sql =
        QStringList{
            QStringLiteral(
                "WITH ranked AS (SELECT r.owner_kind, r.owner_id, r.counterparty_id, "
                "row_number() OVER (PARTITION BY r.owner_kind, r.owner_id ORDER BY %1 DESC, r.id "
                "DESC) AS newest FROM counterparty_references r WHERE r.portfolio_id = ?1), "
                "current_refs AS (SELECT owner_kind, owner_id FROM ranked WHERE newest = 1 AND "
                "counterparty_id = ?2)")
                .arg(counterpartyStoreInstantKey(QStringLiteral("r.created_at"))),
            QStringLiteral(
                "SELECT 'expense' AS kind, e.id AS id, c.display_name AS title, e.expense_date AS "
                "date, e.original_amount_minor AS amount, e.original_currency_code AS currency, "
                "%1 AS property, CASE WHEN e.archived_at IS NULL THEN 0 ELSE 1 END AS archived "
                "FROM current_refs cr JOIN expenses e ON e.id = cr.owner_id AND e.portfolio_id = "
                "?1 JOIN expense_categories c ON c.id = e.category_id WHERE cr.owner_kind = "
                "'expense'")
                .arg(counterpartyStoreTargetName(QStringLiteral("e"))),
            // A mortgage record names its provider itself; only the integer amounts of a
            // yearly record's categories add up.
            QStringLiteral(
                "UNION ALL SELECT 'mortgage', m.id, CASE WHEN m.kind = 'monthlyStatement' THEN "
                "'Monthly mortgage statement' ELSE 'Yearly costs' END, CASE WHEN m.kind = "
                "'annualDocument' THEN CAST(m.reporting_year AS TEXT) ELSE m.statement_date END, "
                "CASE WHEN m.kind = 'monthlyStatement' THEN coalesce(m.principal_minor, 0) + "
                "coalesce(m.interest_minor, 0) + coalesce(m.escrow_minor, 0) ELSE (SELECT "
                "coalesce(sum(json_extract(j.value, '$.amount_minor')), 0) FROM "
                "json_each(m.categories_json) j WHERE json_type(j.value, '$.amount_minor') = "
                "'integer') END, m.currency_code, coalesce((SELECT p.display_name FROM "
                "properties p WHERE p.id = m.property_id AND p.portfolio_id = ?1), (SELECT "
                "g.display_name FROM property_groups g WHERE g.id = m.building_group_id AND "
                "g.portfolio_id = ?1), 'Rental listing'), CASE WHEN m.state = 'archived' THEN 1 "
                "ELSE 0 END FROM mortgage_records m WHERE m.portfolio_id = ?1 AND m.provider_id "
                "= ?2 AND m.state <> 'deleted'"),
            QStringLiteral(
                "UNION ALL SELECT 'recurring', t.id, 'Recurring expense', t.next_due_date, "
                "t.amount_minor, t.currency_code, %1, CASE WHEN t.archived_at IS NULL THEN 0 "
                "ELSE 1 END FROM current_refs cr JOIN recurring_expense_templates t ON t.id = "
                "cr.owner_id AND t.portfolio_id = ?1 WHERE cr.owner_kind = 'recurring_template'")
                .arg(counterpartyStoreTargetName(QStringLiteral("t"))),
            // An occurrence confirmed into an expense stands for that expense.
            QStringLiteral(
                "UNION ALL SELECT CASE WHEN o.expense_id IS NULL THEN 'recurring' ELSE 'expense' "
                "END, coalesce(o.expense_id, o.template_id), 'Recurring expense', o.due_date, "
                "coalesce(o.confirmed_amount_minor, o.amount_minor), o.currency_code, %1, 0 FROM "
                "current_refs cr JOIN recurring_expense_occurrences o ON o.id = cr.owner_id AND "
                "o.portfolio_id = ?1 WHERE cr.owner_kind = 'recurring_occurrence'")
                .arg(counterpartyStoreTargetName(QStringLiteral("o"))),
            QStringLiteral(
                "UNION ALL SELECT 'document', d.attachment_id, 'Saved document', "
                "substr(d.confirmed_at, 1, 10), NULL, NULL, '', 0 FROM current_refs cr JOIN "
                "document_confirmations d ON d.id = cr.owner_id AND d.portfolio_id = ?1 WHERE "
                "cr.owner_kind = 'document_confirmation'"),
            QStringLiteral("ORDER BY date DESC, id ASC"),
        }
            .join(u' ')
            .toUtf8();
    return sql;
}

// Every row of the statement, each as its column map.
template <class... Args>
std::expected<QList<ResultRow>, PersistenceError> counterpartyStoreRows(
    sqlite::Connection& connection, QByteArrayView sql, const Args&... values) {
    auto statement = connection.query(sql, values...);
    if (!statement) {
        return std::unexpected(std::move(statement.error()));
    }
    QList<ResultRow> found;
    auto read = statement->forEach(
        [&](const sqlite::Statement& row) { found.append(currentResultRow(row)); });
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return found;
}

// The first column of every row, as text.
std::expected<QStringList, PersistenceError> counterpartyStoreTexts(sqlite::Connection& connection,
                                                                    QByteArrayView sql,
                                                                    QStringView id) {
    auto statement = connection.query(sql, id);
    if (!statement) {
        return std::unexpected(std::move(statement.error()));
    }
    QStringList found;
    auto read =
        statement->forEach([&](const sqlite::Statement& row) { found.append(row.columnText(0)); });
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return found;
}

}  // namespace

std::expected<QList<StoredCounterpartyDirectoryRecord>, PersistenceError>
SqlCounterpartyDirectoryStore::readCounterparties(QStringView portfolioId) const {
    auto entries = counterpartyStoreRows(*connection_, counterpartyStoreEntries, portfolioId);
    if (!entries) {
        return std::unexpected(std::move(entries.error()));
    }
    QList<StoredCounterpartyDirectoryRecord> records;
    records.reserve(entries->size());
    for (ResultRow& entry : *entries) {
        const SqlValue idValue = entry.value(QStringLiteral("id"));
        const auto* id = std::get_if<QString>(&idValue);
        if (id == nullptr) {
            return std::unexpected(InternalPersistenceError(
                QStringLiteral("counterparty_directory_entries.id: not text")));
        }
        auto aliases = counterpartyStoreRows(*connection_, counterpartyStoreAliases, *id);
        if (!aliases) {
            return std::unexpected(std::move(aliases.error()));
        }
        auto categories = counterpartyStoreTexts(*connection_, counterpartyStoreCategories, *id);
        if (!categories) {
            return std::unexpected(std::move(categories.error()));
        }
        auto properties = counterpartyStoreTexts(*connection_, counterpartyStoreProperties, *id);
        if (!properties) {
            return std::unexpected(std::move(properties.error()));
        }
        records.append({std::move(entry), std::move(*aliases), std::move(*categories),
                        std::move(*properties)});
    }
    return records;
}

std::expected<std::optional<ResultRow>, PersistenceError>
SqlCounterpartyDirectoryStore::readCounterpartyReference(QStringView portfolioId,
                                                         QStringView ownerKind,
                                                         QStringView ownerId) const {
    auto found = counterpartyStoreRows(*connection_, counterpartyStoreReference(), portfolioId,
                                       ownerKind, ownerId);
    if (!found) {
        return std::unexpected(std::move(found.error()));
    }
    if (found->isEmpty()) {
        return std::optional<ResultRow>();
    }
    return std::optional<ResultRow>(std::move(found->first()));
}

std::expected<std::int64_t, PersistenceError>
SqlCounterpartyDirectoryStore::countCounterpartyReferences(QStringView portfolioId,
                                                           QStringView counterpartyId) const {
    auto found =
        counterpartyStoreRows(*connection_, counterpartyStoreCount, portfolioId, counterpartyId);
    if (!found) {
        return std::unexpected(std::move(found.error()));
    }
    const SqlValue countValue =
        found->size() == 1 ? found->front().value(QStringLiteral("count")) : SqlValue{};
    const auto* count = std::get_if<std::int64_t>(&countValue);
    if (count == nullptr) {
        return std::unexpected(
            InternalPersistenceError(QStringLiteral("counterparty reference count: no count")));
    }
    return *count;
}

std::expected<QList<ResultRow>, PersistenceError>
SqlCounterpartyDirectoryStore::readCounterpartyRelatedRecords(QStringView portfolioId,
                                                              QStringView counterpartyId) const {
    return counterpartyStoreRows(*connection_, counterpartyStoreRelated(), portfolioId,
                                 counterpartyId);
}

}  // namespace corvel::data
