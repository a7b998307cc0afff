#include "corvel_data/recovery/historical_financial_load_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QHash>
#include <QMetaType>

#include <algorithm>
#include <mutex>

namespace corvel::data {

namespace {

using sync::SyncFailure;

[[noreturn]] void historicalLoadFail(const char* code) {
    throw SyncFailure{QString::fromLatin1(code)};
}

// Each guard that may be deferred, with the table it must belong to.
const QHash<QString, QString>& historicalLoadGuards() {
    static const QHash<QString, QString> guards{
        {QStringLiteral("expense_property_allocations_validate_insert"),
         QStringLiteral("expense_property_allocations")},
        {QStringLiteral("expense_building_basis_insert"),
         QStringLiteral("expense_building_allocation_basis")},
        {QStringLiteral("rental_use_sources_validate_insert"),
         QStringLiteral("rental_use_result_source_stays")},
        {QStringLiteral("rental_use_results_validate_insert"),
         QStringLiteral("rental_use_allocation_results")},
        {QStringLiteral("rental_use_results_commit_integrity"),
         QStringLiteral("rental_use_allocation_results")},
        {QStringLiteral("import_links_validate_insert"), QStringLiteral("import_record_links")},
    };
    return guards;
}

constexpr const char* historicalLoadDestinations[] = {
    "expenses",
    "expense_property_allocations",
    "allocation_membership_snapshots",
    "expense_building_allocation_basis",
    "rental_use_allocation_results",
    "rental_use_result_source_stays",
    "building_rental_use_proofs",
    "import_record_links",
};

// The loads bound to open transactions, by transaction; a load unbinds itself when it ends.
struct HistoricalLoadRegistry {
    std::mutex mutex;
    QHash<const SyncTransaction*, std::weak_ptr<HistoricalFinancialLoadV1>> loads;
};

HistoricalLoadRegistry& historicalLoadRegistry() {
    static HistoricalLoadRegistry registry;
    return registry;
}

std::shared_ptr<HistoricalFinancialLoadV1> historicalLoadBound(const SyncTransaction& transaction) {
    auto& registry = historicalLoadRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.loads.value(&transaction).lock();
}

void historicalLoadOwner(PortfolioPersistenceGateway& gateway, SyncTransaction& transaction) {
    if (!transaction.isActive()) {
        historicalLoadFail("transaction_ended");
    }
    transaction.requireDatabase(gateway.database());
}

}  // namespace

std::shared_ptr<HistoricalFinancialLoadV1> HistoricalFinancialLoadV1::begin(
    PortfolioPersistenceGateway& gateway, SyncTransaction& transaction) {
    historicalLoadOwner(gateway, transaction);
    if (historicalLoadBound(transaction) != nullptr) {
        historicalLoadFail("historical_load_nested");
    }
    for (const char* table : historicalLoadDestinations) {
        const QList<SqlRow> rows = transaction.select(QStringLiteral("SELECT count(*) AS n FROM ") +
                                                      QString::fromLatin1(table));
        if (rows.size() != 1 || rows.first().value(u"n").toLongLong() != 0) {
            historicalLoadFail("historical_load_requires_empty_destination");
        }
    }
    std::shared_ptr<HistoricalFinancialLoadV1> load(
        new HistoricalFinancialLoadV1(gateway, transaction));
    auto& registry = historicalLoadRegistry();
    std::lock_guard lock(registry.mutex);
    registry.loads.insert(&transaction, load);
    return load;
}

void HistoricalFinancialLoadV1::end(HistoricalFinancialLoadV1& load) {
    if (load.ended_) {
        return;
    }
    load.ended_ = true;
    const auto unbind = [&load] {
        load.active_ = false;
        auto& registry = historicalLoadRegistry();
        std::lock_guard lock(registry.mutex);
        registry.loads.remove(&load.transaction_);
    };
    try {
        load.restoreGuards();
    } catch (...) {
        unbind();
        throw;
    }
    unbind();
}

std::shared_ptr<HistoricalFinancialLoadV1> HistoricalFinancialLoadV1::current(
    PortfolioPersistenceGateway& gateway, SyncTransaction& transaction) {
    std::shared_ptr<HistoricalFinancialLoadV1> load = historicalLoadBound(transaction);
    if (load != nullptr) {
        load->require(gateway, transaction);
    }
    return load;
}

void HistoricalFinancialLoadV1::require(PortfolioPersistenceGateway& gateway,
                                        SyncTransaction& transaction) const {
    // An ended load may have outlived its transaction: it is refused before anything of it is
    // touched.
    if (!active_ && &transaction == &transaction_) {
        historicalLoadFail("historical_load_capability_ended");
    }
    historicalLoadOwner(gateway, transaction);
    if (!active_ || &gateway != &gateway_ || &transaction != &transaction_) {
        historicalLoadFail("historical_load_capability_ended");
    }
}

void HistoricalFinancialLoadV1::allocationHistory() {
    defer({QStringLiteral("expense_property_allocations_validate_insert"),
           QStringLiteral("expense_building_basis_insert")});
}

void HistoricalFinancialLoadV1::importCancellationLinkHistory() {
    defer({QStringLiteral("import_links_validate_insert")});
}

void HistoricalFinancialLoadV1::rentalUseHistory() {
    defer({QStringLiteral("rental_use_sources_validate_insert"),
           QStringLiteral("rental_use_results_validate_insert"),
           QStringLiteral("rental_use_results_commit_integrity")});
}

void HistoricalFinancialLoadV1::defer(const QStringList& names) {
    require(gateway_, transaction_);
    for (const QString& name : names) {
        const bool saved = std::any_of(savedGuards_.cbegin(), savedGuards_.cend(),
                                       [&name](const auto& guard) { return guard.first == name; });
        if (saved) {
            continue;
        }
        const auto table = historicalLoadGuards().constFind(name);
        if (table == historicalLoadGuards().cend()) {
            historicalLoadFail("historical_load_unknown_guard");
        }
        const QList<SqlRow> rows = transaction_.select(
            QStringLiteral(
                "SELECT tbl_name,sql FROM sqlite_master WHERE type='trigger' AND name=?"),
            {name});
        if (rows.size() != 1 || rows.first().value(u"tbl_name").toString() != *table ||
            rows.first().value(u"sql").typeId() != QMetaType::QString) {
            historicalLoadFail("historical_load_guard_missing");
        }
        // The name comes from the fixed guard table above, never from outside input.
        runStatement(gateway_.database().connection(),
                     (QStringLiteral("DROP TRIGGER \"") + name + u'"').toUtf8());
        savedGuards_.append({name, rows.first().value(u"sql").toString()});
    }
}

void HistoricalFinancialLoadV1::restoreGuards() {
    require(gateway_, transaction_);
    if (savedGuards_.isEmpty()) {
        return;
    }
    for (const auto& [name, sql] : savedGuards_) {
        runStatement(gateway_.database().connection(), sql.toUtf8());
    }
    const QList<SqlRow> rows = transaction_.select(
        QStringLiteral("SELECT name,sql FROM sqlite_master WHERE type='trigger'"));
    for (const auto& [name, sql] : savedGuards_) {
        const auto matching = std::count_if(rows.cbegin(), rows.cend(), [&](const SqlRow& row) {
            return row.value(u"name").toString() == name;
        });
        const auto identical = std::count_if(rows.cbegin(), rows.cend(), [&](const SqlRow& row) {
            return row.value(u"name").toString() == name &&
                   row.value(u"sql").typeId() == QMetaType::QString &&
                   row.value(u"sql").toString() == sql;
        });
        if (matching != 1 || identical != 1) {
            historicalLoadFail("historical_load_guard_not_restored");
        }
    }
    savedGuards_.clear();
}

}  // namespace corvel::data
