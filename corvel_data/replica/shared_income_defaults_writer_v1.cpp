#include "corvel_data/replica/shared_income_defaults_writer_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/ops/unit_key.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace corvel::data {

namespace {

using sync::CanonicalMap;
using sync::SyncFailure;

// Every named column as text, or nothing when one is null.
std::optional<CanonicalMap> incomeDefaultsRowMap(const SqlRow& row, const QStringList& columns) {
    CanonicalMap map{{"version", "1"}};
    for (const QString& column : columns) {
        const QVariant& value = row.value(column);
        if (value.isNull()) {
            return std::nullopt;
        }
        map.insert(column, value.toString());
    }
    return map;
}

QString incomeDefaultsUnitKey(const SharedIncomeDefaultV1& value) {
    return protocolValue(sync::changeUnitKey(value.change()));
}

QString incomeDefaultsDigest(const SharedIncomeDefaultV1& value) {
    return protocolValue(sync::contentDigest(u"income_default", value.content()));
}

QList<SharedIncomeDefaultV1> incomeDefaultsStored(PortfolioPersistenceGateway& gateway,
                                                  const domain::DomainId& portfolioId) {
    auto stored = SharedIncomeDefaultsWriterV1::capture(gateway, portfolioId);
    if (!stored) {
        throw std::move(stored).error();
    }
    return std::move(*stored);
}

}  // namespace

std::expected<QList<SharedIncomeDefaultV1>, SyncFailure> SharedIncomeDefaultsWriterV1::capture(
    PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId) {
    sqlite::Connection& connection = gateway.database().connection();
    const QList<SqlRow> scheduleRows =
        selectRows(connection,
                   "SELECT portfolio_id,property_id,platform_id,schedule_json,updated_at FROM "
                   "income_fee_schedules WHERE portfolio_id=?",
                   {portfolioId.text()});
    const QList<SqlRow> preferenceRows = selectRows(
        connection,
        "SELECT portfolio_id,property_id,platform_id,booked_from,rate_percent,updated_at FROM "
        "income_fee_preferences WHERE portfolio_id=?",
        {portfolioId.text()});

    QList<SharedIncomeDefaultV1> values;
    values.reserve(scheduleRows.size() + preferenceRows.size());
    const QStringList scheduleColumns{QStringLiteral("portfolio_id"), QStringLiteral("property_id"),
                                      QStringLiteral("platform_id"),
                                      QStringLiteral("schedule_json"),
                                      QStringLiteral("updated_at")};
    for (const SqlRow& row : scheduleRows) {
        std::optional<CanonicalMap> map = incomeDefaultsRowMap(row, scheduleColumns);
        if (!map) {
            return std::unexpected(SyncFailure{QStringLiteral("invalid_shared_fee_schedule")});
        }
        // A stored schedule may hold its keys in any order or with blanks: the value carries its
        // canonical text.
        base::JsonReadOptions options;
        options.maxDepth = sync::kCanonicalMaxDepth;
        const auto stored = base::readJson(row.text(u"schedule_json").toUtf8(), options);
        if (!stored) {
            return std::unexpected(SyncFailure{QStringLiteral("invalid_json")});
        }
        const auto canonical = sync::canonicalBytes(*stored);
        if (!canonical) {
            return std::unexpected(SyncFailure{QStringLiteral("invalid_shared_fee_schedule")});
        }
        map->insert(QStringLiteral("schedule_json"), QString::fromUtf8(*canonical));
        auto schedule = sync::SharedFeeScheduleV1::decode(*map);
        if (!schedule) {
            return std::unexpected(std::move(schedule).error());
        }
        values.append(SharedIncomeDefaultV1(std::move(*schedule)));
    }
    const QStringList preferenceColumns{
        QStringLiteral("portfolio_id"), QStringLiteral("property_id"),
        QStringLiteral("platform_id"),  QStringLiteral("booked_from"),
        QStringLiteral("rate_percent"), QStringLiteral("updated_at")};
    for (const SqlRow& row : preferenceRows) {
        std::optional<CanonicalMap> map = incomeDefaultsRowMap(row, preferenceColumns);
        if (!map) {
            return std::unexpected(SyncFailure{QStringLiteral("invalid_shared_fee_preference")});
        }
        auto preference = SharedFeePreferenceV1::decode(*map);
        if (!preference) {
            return std::unexpected(std::move(preference).error());
        }
        values.append(SharedIncomeDefaultV1(std::move(*preference)));
    }

    QList<std::pair<QString, qsizetype>> order;
    order.reserve(values.size());
    for (qsizetype index = 0; index < values.size(); ++index) {
        order.append({protocolValue(sync::changeUnitKey(values.at(index).change())), index});
    }
    std::sort(order.begin(), order.end());
    QList<SharedIncomeDefaultV1> sorted;
    sorted.reserve(values.size());
    for (const auto& [unitKey, index] : order) {
        sorted.append(values.at(index));
    }
    return sorted;
}

void SharedIncomeDefaultsWriterV1::materializeFamily(
    PortfolioPersistenceGateway& gateway, SyncTransaction& transaction,
    const domain::DomainId& portfolioId, const QList<SharedIncomeDefaultV1>& defaults,
    const QList<IncomeDefaultRemovalV1>& removals) {
    transaction.requireDatabase(gateway.database());
    const QList<SharedIncomeDefaultV1> stored = incomeDefaultsStored(gateway, portfolioId);
    QHash<QString, const SharedIncomeDefaultV1*> held;
    for (const SharedIncomeDefaultV1& value : stored) {
        held.insert(incomeDefaultsUnitKey(value), &value);
    }
    QHash<QString, const SharedIncomeDefaultV1*> given;
    for (const SharedIncomeDefaultV1& value : defaults) {
        const QString unitKey = incomeDefaultsUnitKey(value);
        requireSync(!given.contains(unitKey), "duplicate_income_default_identity");
        given.insert(unitKey, &value);
    }
    QHash<QString, const SharedIncomeDefaultV1*> removed;
    for (const IncomeDefaultRemovalV1& removal : removals) {
        const QString unitKey = incomeDefaultsUnitKey(removal.value);
        requireSync(!removed.contains(unitKey), "duplicate_income_default_identity");
        removed.insert(unitKey, &removal.value);
    }
    for (const SharedIncomeDefaultV1& value : defaults) {
        requireSync(value.portfolioId() == portfolioId, "wrong_income_default_portfolio");
    }
    for (auto it = removed.cbegin(); it != removed.cend(); ++it) {
        const SharedIncomeDefaultV1* storedValue = held.value(it.key());
        requireSync((*it)->portfolioId() == portfolioId && !given.contains(it.key()) &&
                        (storedValue == nullptr ||
                         incomeDefaultsDigest(*storedValue) == incomeDefaultsDigest(**it)),
                    "income_default_removal_requires_rebase");
    }
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        requireSync(given.contains(it.key()) || removed.contains(it.key()),
                    "income_default_removal_requires_tombstone");
    }

    for (const IncomeDefaultRemovalV1& removal : removals) {
        const SharedIncomeDefaultV1& value = removal.value;
        if (const sync::SharedFeeScheduleV1* schedule = value.schedule()) {
            transaction.execute(
                QStringLiteral("DELETE FROM income_fee_schedules WHERE portfolio_id=? AND "
                               "property_id=? AND platform_id=?"),
                {portfolioId.text(), schedule->schedule().propertyId().text(),
                 schedule->schedule().platformId().text()});
        } else {
            const domain::IncomeFeePreference preference = value.preference()->preference();
            transaction.execute(
                QStringLiteral("DELETE FROM income_fee_preferences WHERE portfolio_id=? AND "
                               "property_id=? AND platform_id=? AND booked_from=?"),
                {portfolioId.text(), preference.propertyId.text(), preference.platformId.text(),
                 preference.bookedFrom});
        }
    }
    for (const SharedIncomeDefaultV1& value : defaults) {
        materialize(gateway, transaction, portfolioId, value);
    }

    const QList<SharedIncomeDefaultV1> written = incomeDefaultsStored(gateway, portfolioId);
    bool same = written.size() == defaults.size();
    for (const SharedIncomeDefaultV1& value : written) {
        const SharedIncomeDefaultV1* wanted = given.value(incomeDefaultsUnitKey(value));
        same = same && wanted != nullptr &&
               incomeDefaultsDigest(*wanted) == incomeDefaultsDigest(value);
    }
    requireSync(same, "income_defaults_materialization_mismatch");
}

void SharedIncomeDefaultsWriterV1::materialize(PortfolioPersistenceGateway& gateway,
                                               SyncTransaction& transaction,
                                               const domain::DomainId& portfolioId,
                                               const SharedIncomeDefaultV1& value) {
    transaction.requireDatabase(gateway.database());
    requireSync(value.portfolioId() == portfolioId, "wrong_income_default_portfolio");
    const sync::SharedFeeScheduleV1* schedule = value.schedule();
    const domain::DomainId propertyId = schedule != nullptr
                                            ? schedule->schedule().propertyId()
                                            : value.preference()->preference().propertyId;
    const domain::DomainId platformId = schedule != nullptr
                                            ? schedule->schedule().platformId()
                                            : value.preference()->preference().platformId;
    const QList<SqlRow> platforms = transaction.select(
        QStringLiteral("SELECT l.platform_key FROM property_listing_platforms l JOIN properties p "
                       "ON p.id=l.property_id WHERE l.id=? AND l.property_id=? AND "
                       "l.portfolio_id=? AND p.portfolio_id=?"),
        {platformId.text(), propertyId.text(), portfolioId.text(), portfolioId.text()});
    requireSync(platforms.size() == 1 &&
                    (schedule == nullptr || platforms.front().text(u"platform_key") == u"airbnb"),
                "invalid_income_default_scope");
    if (schedule != nullptr) {
        transaction.execute(
            QStringLiteral("INSERT INTO income_fee_schedules (portfolio_id,property_id,platform_id,"
                           "schedule_json,updated_at) VALUES (?,?,?,?,?) ON "
                           "CONFLICT(portfolio_id,property_id,platform_id) DO UPDATE SET "
                           "schedule_json=excluded.schedule_json,updated_at=excluded.updated_at"),
            {portfolioId.text(), propertyId.text(), platformId.text(),
             QString::fromUtf8(base::writeCompactJson(schedule->schedule().toJson())),
             schedule->updatedAt().toCanonicalText()});
        return;
    }
    const SharedFeePreferenceV1& preference = *value.preference();
    transaction.execute(
        QStringLiteral("INSERT INTO income_fee_preferences (portfolio_id,property_id,platform_id,"
                       "booked_from,rate_percent,updated_at) VALUES (?,?,?,?,?,?) ON "
                       "CONFLICT(portfolio_id,property_id,platform_id,booked_from) DO UPDATE SET "
                       "rate_percent=excluded.rate_percent,updated_at=excluded.updated_at"),
        {portfolioId.text(), propertyId.text(), platformId.text(),
         preference.preference().bookedFrom, preference.preference().ratePercent,
         preference.updatedAt().toCanonicalText()});
}

}  // namespace corvel::data
