#include "corvel_data/replica/canonical_replica_seed_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/replica/shared_expense_category_writer_v1.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sqlite/transaction.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_domain/expenses/expense_category.h"

#include <QSet>
#include <QVariant>

namespace corvel::data {

namespace {

using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::SyncFailure;

QVariant seedText(const CanonicalMap& content, const char* key) {
    const CanonicalValue value = content.value(QString::fromLatin1(key));
    return value.isNull() ? QVariant() : QVariant(*value.toString());
}

// Every table of the file in creation order, but SQLite's own and the two that record the
// schema itself.
QStringList seedCheckedTables(sqlite::Connection& connection) {
    QStringList tables;
    for (const SqlRow& row :
         selectRows(connection,
                    "SELECT name FROM sqlite_schema WHERE type = 'table' AND "
                    "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name NOT IN "
                    "('schema_metadata', 'migration_history') ORDER BY rowid")) {
        tables << row.text(u"name");
    }
    return tables;
}

QString seedQuoted(QString name) {
    return u'"' + name.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

}  // namespace

CanonicalReplicaSeedV1::CanonicalReplicaSeedV1(QList<SharedExpenseCategoryV1> categories,
                                               SharedPortfolioV1 portfolio,
                                               SharedSettingsV1 settings)
    : categories_(std::move(categories)),
      portfolio_(std::move(portfolio)),
      settings_(std::move(settings)) {}

std::expected<CanonicalReplicaSeedV1, SyncFailure> CanonicalReplicaSeedV1::create(
    QList<SharedExpenseCategoryV1> categories, SharedPortfolioV1 portfolio,
    SharedSettingsV1 settings) {
    const auto mismatch =
        std::unexpected(SyncFailure{QStringLiteral("replica_seed_identity_mismatch")});
    QSet<QString> catalogue;
    for (const domain::BuiltInExpenseCategory category : domain::builtInExpenseCategories()) {
        catalogue.insert(domain::builtInExpenseCategoryKey(category));
    }
    // A custom category (no key) counts as one member of the key set, so it can never stand in
    // for a catalogue entry.
    QSet<QString> keys;
    bool keyMissing = false;
    QSet<QString> ids;
    for (const SharedExpenseCategoryV1& category : categories) {
        if (const auto& key = category.builtInKey()) {
            keys.insert(*key);
        } else {
            keyMissing = true;
        }
        ids.insert(category.id().text());
    }
    const qsizetype keyCount = keys.size() + (keyMissing ? 1 : 0);
    if (portfolio.id() != settings.settings().portfolioId) {
        return mismatch;
    }
    for (const SharedExpenseCategoryV1& category : categories) {
        if (category.portfolioId() != portfolio.id()) {
            return mismatch;
        }
    }
    if (ids.size() != categories.size() || keyCount != categories.size() ||
        keyCount != catalogue.size()) {
        return mismatch;
    }
    for (const QString& key : catalogue) {
        if (!keys.contains(key)) {
            return mismatch;
        }
    }
    return CanonicalReplicaSeedV1(std::move(categories), std::move(portfolio), std::move(settings));
}

void CanonicalReplicaSeedV1::initialize(PortfolioDatabase& database) const {
    sqlite::Connection& connection = database.connection();
    sqlite::Transaction transaction =
        sqlValue(connection.beginTransaction(sqlite::TransactionKind::Immediate));
    for (const QString& table : seedCheckedTables(connection)) {
        const QByteArray sql = "SELECT 1 AS held FROM " + seedQuoted(table).toUtf8() + " LIMIT 1";
        requireSync(selectRows(connection, sql).isEmpty(), "replica_seed_database_not_empty");
    }
    SyncTransaction writer(database);
    const CanonicalMap portfolio = portfolio_.content();
    writer.execute(
        QStringLiteral("INSERT INTO portfolios (id, display_name, is_active, "
                       "created_at, updated_at, archived_at) VALUES (?,?,?,?,?,?)"),
        {portfolio_.id().text(), portfolio_.displayName(), true, seedText(portfolio, "created_at"),
         seedText(portfolio, "updated_at"), seedText(portfolio, "archived_at")});
    // Only the replicated settings come from the seed; the device's own fields take what a new
    // workspace gets.
    const CanonicalMap settings = settings_.content();
    writer.execute(
        QStringLiteral("INSERT INTO portfolio_settings (portfolio_id, region_code, currency_code, "
                       "locale_tag, default_time_zone_id, first_day_of_week, "
                       "default_date_range_preset_id, theme_preference_id, "
                       "backup_reminder_enabled, default_saved_comparison_id, created_at, "
                       "updated_at) VALUES (?,?,?,'en-US',?,?,?,'system',?,?,?,?)"),
        {settings_.settings().portfolioId.text(), seedText(settings, "region_code"),
         seedText(settings, "currency_code"), seedText(settings, "default_time_zone_id"),
         QVariant::fromValue<qint64>(settings_.settings().firstDayOfWeek),
         seedText(settings, "default_date_range_preset_id"), true,
         seedText(settings, "default_saved_comparison_id"), seedText(settings, "created_at"),
         seedText(settings, "updated_at")});
    for (const SharedExpenseCategoryV1& category : categories_) {
        SharedExpenseCategoryWriterV1::insertRow(writer, category);
    }
    writer.close();
    sqlValue(transaction.commit());
}

}  // namespace corvel::data
