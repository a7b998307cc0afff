#include "corvel_data/replica/canonical_expense_family_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/expenses/sql_expense_repository.h"
#include "corvel_data/replica/shared_expense_v1.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_transaction.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

namespace corvel::data {

namespace {

using domain::DomainId;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::SyncFailure;

const QStringList& expenseFamilyLinkColumns() {
    static const QStringList columns{
        QStringLiteral("id"),
        QStringLiteral("portfolio_id"),
        QStringLiteral("expense_id"),
        QStringLiteral("stay_id"),
        QStringLiteral("state"),
        QStringLiteral("link_version"),
        QStringLiteral("source_stay_authority_revision"),
        QStringLiteral("correlation_id"),
        QStringLiteral("occurred_at"),
    };
    return columns;
}

// The columns stored as integers and carried as decimal text.
bool isExpenseFamilyInteger(const QString& column) {
    return column == u"original_amount_minor" || column == u"authority_revision" ||
           column == u"link_version" || column == u"source_stay_authority_revision";
}

const QByteArray expenseFamilySelect =
    "SELECT id,portfolio_id,category_id,expense_date,service_start_date,service_end_date,"
    "original_amount_minor,original_currency_code,source_kind,source_key,source_fingerprint,"
    "import_link_key,vendor_label,notes,receipt_expectation,review_state,treatment_kind,"
    "target_kind,target_ref_id,target_snapshot_json,allocation_state,authority_revision,"
    "created_at,updated_at,archived_at,paid_in_full_date,utility_service_ids_json,"
    "utility_bill_number,receipt_selection_json FROM expenses WHERE portfolio_id=?";
const QByteArray expenseFamilyLinkSelect =
    "SELECT id,portfolio_id,expense_id,stay_id,state,link_version,"
    "source_stay_authority_revision,correlation_id,occurred_at FROM expense_stay_links WHERE "
    "portfolio_id=?";
const QString expenseFamilyInsert = QStringLiteral(
    "INSERT INTO expenses(id,portfolio_id,category_id,expense_date,service_start_date,"
    "service_end_date,original_amount_minor,original_currency_code,source_kind,source_key,"
    "source_fingerprint,import_link_key,vendor_label,notes,receipt_expectation,review_state,"
    "treatment_kind,target_kind,target_ref_id,target_snapshot_json,allocation_state,"
    "authority_revision,created_at,updated_at,archived_at,paid_in_full_date,"
    "utility_service_ids_json,utility_bill_number,receipt_selection_json) "
    "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
const QString expenseFamilyUpdate = QStringLiteral(
    "UPDATE expenses SET portfolio_id=?,category_id=?,expense_date=?,service_start_date=?,"
    "service_end_date=?,original_amount_minor=?,original_currency_code=?,source_kind=?,"
    "source_key=?,source_fingerprint=?,import_link_key=?,vendor_label=?,notes=?,"
    "receipt_expectation=?,review_state=?,treatment_kind=?,target_kind=?,target_ref_id=?,"
    "target_snapshot_json=?,allocation_state=?,authority_revision=?,created_at=?,updated_at=?,"
    "archived_at=?,paid_in_full_date=?,utility_service_ids_json=?,utility_bill_number=?,"
    "receipt_selection_json=? WHERE id=?");
const QString expenseFamilyLinkInsert = QStringLiteral(
    "INSERT INTO expense_stay_links(id,portfolio_id,expense_id,stay_id,state,link_version,"
    "source_stay_authority_revision,correlation_id,occurred_at) VALUES(?,?,?,?,?,?,?,?,?)");

// The fixed tables whose rows an expense hangs on; statements name only these.
const QString expenseFamilyCategories = QStringLiteral("expense_categories");
const QString expenseFamilyProperties = QStringLiteral("properties");
const QString expenseFamilyGroups = QStringLiteral("property_groups");
const QString expenseFamilyPortfolios = QStringLiteral("portfolios");

const QSet<QString>& expenseFamilyUtilityKeys() {
    static const QSet<QString> keys{
        QStringLiteral("electricity"),    QStringLiteral("water_sewer"),
        QStringLiteral("gas_heating"),    QStringLiteral("internet"),
        QStringLiteral("waste"),          QStringLiteral("television"),
        QStringLiteral("utility_bundle"),
    };
    return keys;
}

// A stored row as a value map: "codec_version" "1" and every column, integers as decimal text.
CanonicalMap expenseFamilyRowMap(const SqlRow& row) {
    CanonicalMap map{{"codec_version", "1"}};
    for (qsizetype index = 0; index < row.columns.size(); ++index) {
        const QString& column = row.columns.at(index);
        const QVariant& value = row.values.at(index);
        if (value.isNull()) {
            map.insert(column, CanonicalValue());
        } else if (isExpenseFamilyInteger(column) && value.typeId() == QMetaType::LongLong) {
            map.insert(column, QString::number(value.toLongLong()));
        } else if (value.typeId() == QMetaType::QString) {
            map.insert(column, value.toString());
        } else {
            // An integer where text belongs, or a real or blob: no value form takes it.
            map.insert(column, CanonicalValue(true));
        }
    }
    return map;
}

// The bound arguments of a value's columns, in column order.
QVariantList expenseFamilyArguments(const CanonicalMap& content, const QStringList& columns) {
    QVariantList arguments;
    arguments.reserve(columns.size() + 1);
    for (const QString& column : columns) {
        const CanonicalValue value = content.value(column);
        if (value.isNull()) {
            arguments.append(QVariant());
        } else if (isExpenseFamilyInteger(column)) {
            arguments.append(QVariant(value.toString()->toLongLong()));
        } else {
            arguments.append(QVariant(*value.toString()));
        }
    }
    return arguments;
}

bool isExpenseFamilyUtility(const domain::ExpenseCategoryRecord& category) {
    return category.isUtilityService ||
           (category.builtInKey && expenseFamilyUtilityKeys().contains(*category.builtInKey));
}

// The parents an expense write touches, with their stored archive instants, in first order.
class ExpenseFamilyParents {
public:
    ExpenseFamilyParents(SyncTransaction& transaction, const DomainId& portfolioId)
        : transaction_(transaction), portfolioId_(portfolioId) {}

    void require(const QString& table, const DomainId& id,
                 const std::optional<QString>& currency = std::nullopt) {
        const QString sql =
            QStringLiteral("SELECT portfolio_id,archived_at") +
            (table == expenseFamilyProperties ? QStringLiteral(",currency_code") : QString()) +
            QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE id=?");
        const QList<SqlRow> rows = transaction_.select(sql, {id.text()});
        requireSync(rows.size() == 1 && rows.front().text(u"portfolio_id") == portfolioId_.text() &&
                        (!currency || rows.front().text(u"currency_code") == *currency),
                    "expense_parent_missing");
        record(table, id.text(), rows.front().value(u"archived_at"));
    }

    void record(const QString& table, const QString& id, const QVariant& archivedAt) {
        const QString key = table + u'\n' + id;
        const auto found = index_.constFind(key);
        if (found != index_.constEnd()) {
            parents_[*found].archivedAt = archivedAt;
            return;
        }
        index_.insert(key, parents_.size());
        parents_.append({table, id, archivedAt});
    }

    // Lifts every archived parent, so the triggers of `expenses` accept rows that hang on it.
    void lift() {
        for (const Parent& parent : parents_) {
            if (!parent.archivedAt.isNull()) {
                transaction_.execute(QStringLiteral("UPDATE ") + parent.table +
                                         QStringLiteral(" SET archived_at=NULL WHERE id=?"),
                                     {parent.id});
            }
        }
    }

    void restore() {
        for (const Parent& parent : parents_) {
            if (!parent.archivedAt.isNull()) {
                transaction_.execute(QStringLiteral("UPDATE ") + parent.table +
                                         QStringLiteral(" SET archived_at=? WHERE id=?"),
                                     {parent.archivedAt, parent.id});
            }
        }
    }

private:
    struct Parent {
        QString table;
        QString id;
        QVariant archivedAt;
    };

    SyncTransaction& transaction_;
    const DomainId& portfolioId_;
    QList<Parent> parents_;
    QHash<QString, qsizetype> index_;
};

void requireExpenseFamilyServices(
    const domain::ExpenseRecord& expense,
    const QHash<QString, const domain::ExpenseCategoryRecord*>& categories) {
    const QList<DomainId>& services = expense.utilityServiceIds;
    if (services.isEmpty()) {
        return;
    }
    const auto category = categories.constFind(expense.categoryId.text());
    bool valid = category != categories.constEnd() && isExpenseFamilyUtility(**category);
    if (valid && services.size() == 1) {
        valid = services.front() == expense.categoryId;
    } else if (valid) {
        valid = (*category)->builtInKey == QStringLiteral("utility_bundle");
    }
    for (const DomainId& service : services) {
        const auto named = categories.constFind(service.text());
        valid = valid && named != categories.constEnd() && isExpenseFamilyUtility(**named) &&
                (*named)->builtInKey != QStringLiteral("utility_bundle");
    }
    requireSync(valid, "expense_utility_services_invalid");
}

}  // namespace

std::expected<SharedExpensesV1, SyncFailure> CanonicalExpenseFamilyV1::capture(
    PortfolioPersistenceGateway& gateway, const DomainId& portfolioId) {
    sqlite::Connection& connection = gateway.database().connection();
    const QList<SqlRow> expenseRows =
        selectRows(connection, expenseFamilySelect, {portfolioId.text()});
    const QList<SqlRow> linkRows =
        selectRows(connection, expenseFamilyLinkSelect, {portfolioId.text()});
    QList<SharedExpenseValueV1> values;
    values.reserve(expenseRows.size() + linkRows.size());
    for (const SqlRow& row : expenseRows) {
        auto expense = SharedExpenseV1::decode(expenseFamilyRowMap(row));
        if (!expense) {
            return std::unexpected(SyncFailure{QStringLiteral("invalid_expense_value")});
        }
        values.append(SharedExpenseValueV1(std::move(*expense)));
    }
    for (const SqlRow& row : linkRows) {
        auto link = SharedExpenseStayLinkV1::decode(expenseFamilyRowMap(row));
        if (!link) {
            return std::unexpected(SyncFailure{QStringLiteral("invalid_expense_value")});
        }
        values.append(SharedExpenseValueV1(std::move(*link)));
    }
    return SharedExpensesV1::create(portfolioId, std::move(values));
}

void CanonicalExpenseFamilyV1::materialize(PortfolioPersistenceGateway& gateway,
                                           SyncTransaction& transaction,
                                           const SharedExpensesV1& family,
                                           const std::function<void()>& materializeAllocations) {
    transaction.requireDatabase(gateway.database());
    const DomainId& portfolioId = family.portfolioId();
    auto local = capture(gateway, portfolioId);
    if (!local) {
        throw std::move(local).error();
    }
    // Only the check matters here: the family must move forward from what is stored.
    const auto forward = family.changesSince(*local);
    if (!forward) {
        throw forward.error();
    }
    QHash<QString, const SharedExpenseValueV1*> localValues;
    for (const SharedExpenseValueV1& value : local->values()) {
        localValues.insert(value.entityKey(), &value);
    }

    const auto read = gateway.expenses().categories(portfolioId, true);
    requireSync(read.isSuccess(), "expense_categories_unavailable");
    const QList<domain::ExpenseCategoryRecord>& stored = read.value();
    QHash<QString, const domain::ExpenseCategoryRecord*> categories;
    for (const domain::ExpenseCategoryRecord& category : stored) {
        categories.insert(category.id.text(), &category);
    }

    ExpenseFamilyParents parents(transaction, portfolioId);
    for (const SharedExpenseValueV1& value : family.values()) {
        const QList<SqlRow> owners =
            transaction.select(QStringLiteral("SELECT portfolio_id FROM ") + value.entity() +
                                   QStringLiteral(" WHERE id=?"),
                               {value.id().text()});
        requireSync(owners.isEmpty() || owners.front().text(u"portfolio_id") == portfolioId.text(),
                    "expense_identity_collision");
        if (const SharedExpenseV1* expense = value.expense()) {
            const domain::ExpenseRecord& record = expense->record();
            parents.require(expenseFamilyCategories, record.categoryId);
            for (const DomainId& service : record.utilityServiceIds) {
                parents.require(expenseFamilyCategories, service);
            }
            requireExpenseFamilyServices(record, categories);
            const domain::ExpenseTargetSnapshot& target = record.target;
            switch (target.kind()) {
                case domain::ExpenseTargetKind::property:
                    parents.require(expenseFamilyProperties, *target.id(),
                                    record.originalCurrencyCode);
                    break;
                case domain::ExpenseTargetKind::propertyGroup:
                    parents.require(expenseFamilyGroups, *target.id());
                    break;
                case domain::ExpenseTargetKind::portfolio: {
                    const QList<SqlRow> rows = transaction.select(
                        QStringLiteral("SELECT archived_at FROM portfolios WHERE id=?"),
                        {portfolioId.text()});
                    requireSync(rows.size() == 1, "expense_portfolio_missing");
                    parents.record(expenseFamilyPortfolios, portfolioId.text(),
                                   rows.front().value(u"archived_at"));
                    break;
                }
                case domain::ExpenseTargetKind::selectedProperties:
                    for (const DomainId& property : target.ids()) {
                        parents.require(expenseFamilyProperties, property,
                                        record.originalCurrencyCode);
                    }
                    break;
            }
        } else {
            const domain::ExpenseStayLinkRecord& link = value.link()->record();
            const QList<SqlRow> stays = transaction.select(
                QStringLiteral("SELECT s.portfolio_id,COALESCE(e.authority_revision,1) AS "
                               "authority_revision FROM stays s LEFT JOIN stay_record_extensions "
                               "e ON e.stay_id=s.id WHERE s.id=?"),
                {link.stayId ? link.stayId->text() : QString()});
            requireSync(stays.size() == 1 &&
                            stays.front().text(u"portfolio_id") == portfolioId.text() &&
                            stays.front().value(u"authority_revision").toLongLong() >=
                                link.sourceStayAuthorityRevision,
                        "expense_stay_parent_missing");
        }
    }

    parents.lift();
    QList<const SharedExpenseV1*> committed;
    for (const SharedExpenseValueV1& value : family.values()) {
        const SharedExpenseV1* expense = value.expense();
        if (expense == nullptr) {
            continue;
        }
        const bool isCommitted =
            expense->record().allocationState == domain::ExpenseAllocationState::committed;
        if (isCommitted) {
            committed.append(expense);
        }
        const SharedExpenseValueV1* stored = localValues.value(value.entityKey());
        if (stored != nullptr && stored->digest() == value.digest()) {
            continue;
        }
        if (stored != nullptr) {
            const SharedExpenseV1& before = *stored->expense();
            const std::int64_t step =
                before.authorityFingerprint() != expense->authorityFingerprint() ? 1 : 0;
            requireSync(
                expense->record().authorityRevision == before.record().authorityRevision + step,
                "expense_authority_requires_rebase");
        }
        CanonicalMap content = expense->content();
        if (isCommitted) {
            // Its allocations are written between the passes; until then it stands at "required".
            content.insert(QStringLiteral("allocation_state"), "required");
            auto required = SharedExpenseV1::decode(content);
            if (!required) {
                throw std::move(required).error();
            }
        }
        if (stored == nullptr) {
            transaction.execute(expenseFamilyInsert,
                                expenseFamilyArguments(content, sharedExpenseColumns()));
        } else {
            QVariantList arguments = expenseFamilyArguments(content, sharedExpenseColumns().mid(1));
            arguments.append(expense->record().id.text());
            transaction.execute(expenseFamilyUpdate, arguments);
        }
    }
    if (materializeAllocations) {
        materializeAllocations();
    }
    for (const SharedExpenseV1* expense : committed) {
        QVariantList arguments =
            expenseFamilyArguments(expense->content(), sharedExpenseColumns().mid(1));
        arguments.append(expense->record().id.text());
        transaction.execute(expenseFamilyUpdate, arguments);
    }

    QList<const SharedExpenseStayLinkV1*> links;
    for (const SharedExpenseValueV1& value : family.values()) {
        if (value.link() != nullptr && !localValues.contains(value.entityKey())) {
            links.append(value.link());
        }
    }
    std::stable_sort(links.begin(), links.end(), [](const auto* left, const auto* right) {
        return left->record().linkVersion < right->record().linkVersion;
    });
    for (const SharedExpenseStayLinkV1* link : links) {
        transaction.execute(expenseFamilyLinkInsert,
                            expenseFamilyArguments(link->content(), expenseFamilyLinkColumns()));
    }
    parents.restore();

    auto written = capture(gateway, portfolioId);
    requireSync(written.has_value() && written->digest() == family.digest(),
                "expense_digest_mismatch");
}

}  // namespace corvel::data
