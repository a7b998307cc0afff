#include "corvel_data/replica/shared_income_defaults_writer_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_sync_protocol/ops/unit_key.h"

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

}  // namespace corvel::data
