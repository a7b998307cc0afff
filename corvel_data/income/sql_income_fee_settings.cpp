#include "corvel_base/json/json.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/income/income_repository_support.h"
#include "corvel_data/income/sql_income_repository.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/sqlite/statement.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <utility>
#include <vector>

namespace corvel::data {

using domain::DomainId;
using domain::IncomeFeePreference;
using domain::IncomeFeeSchedule;

namespace {

DomainId feeSettingsStoredId(const char* column, const QString& text) {
    auto id = DomainId::parse(text);
    if (!id) {
        income_repository::raiseInternal(column);
    }
    return *id;
}

// A stored schedule that does not read back (not JSON, not an object, a field of the wrong
// type, an identifier that does not parse) fails the whole read; one that reads back but is not
// valid is the caller's to leave out.
IncomeFeeSchedule feeSettingsStoredSchedule(const QString& text) {
    auto decoded = base::readJson(text.toUtf8());
    if (!decoded) {
        income_repository::raiseInternal("income_fee_schedule_json");
    }
    const base::JsonObject* object = decoded->toObject();
    if (object == nullptr) {
        income_repository::raiseInternal("income_fee_schedule_json");
    }
    auto schedule = IncomeFeeSchedule::fromJson(*object);
    if (!schedule) {
        income_repository::raiseInternal("income_fee_schedule_json");
    }
    return std::move(*schedule);
}

}  // namespace

SqlIncomeRepository::Result<QList<IncomeFeePreference>> SqlIncomeRepository::feePreferences(
    const DomainId& portfolioId) {
    return income_repository::guarded<QList<IncomeFeePreference>>(
        [&]() -> income_repository::Step<QList<IncomeFeePreference>> {
            auto statement = income_repository::need(database_->connection().query(
                "SELECT property_id, platform_id, booked_from, rate_percent FROM "
                "income_fee_preferences WHERE portfolio_id = ? ORDER BY booked_from",
                portfolioId.text()));
            std::vector<IncomeFeePreference> preferences;
            income_repository::need(statement.forEach([&](const sqlite::Statement& row) {
                preferences.push_back(IncomeFeePreference{
                    .propertyId =
                        feeSettingsStoredId("income_fee_preference_property_id", row.columnText(0)),
                    .platformId =
                        feeSettingsStoredId("income_fee_preference_platform_id", row.columnText(1)),
                    .bookedFrom = row.columnText(2),
                    .ratePercent = row.columnText(3),
                });
            }));
            return income_repository::listOf(preferences);
        });
}

SqlIncomeRepository::Result<QList<IncomeFeeSchedule>> SqlIncomeRepository::feeSchedules(
    const DomainId& portfolioId) {
    return income_repository::guarded<QList<IncomeFeeSchedule>>(
        [&]() -> income_repository::Step<QList<IncomeFeeSchedule>> {
            auto statement = income_repository::need(database_->connection().query(
                "SELECT s.schedule_json FROM income_fee_schedules s JOIN "
                "property_listing_platforms p ON p.id = s.platform_id AND p.property_id = "
                "s.property_id AND p.portfolio_id = s.portfolio_id WHERE s.portfolio_id = ? AND "
                "p.platform_key = 'airbnb' AND p.archived_at IS NULL ORDER BY s.property_id, "
                "s.platform_id",
                portfolioId.text()));
            QList<IncomeFeeSchedule> schedules;
            income_repository::need(statement.forEach([&](const sqlite::Statement& row) {
                IncomeFeeSchedule schedule = feeSettingsStoredSchedule(row.columnText(0));
                if (schedule.valid()) {
                    schedules.append(std::move(schedule));
                }
            }));
            return schedules;
        });
}

SqlIncomeRepository::Result<std::monostate> SqlIncomeRepository::saveFeeSchedule(
    const DomainId& portfolioId, const IncomeFeeSchedule& schedule) {
    if (!schedule.valid()) {
        return IncomeRejected<std::monostate>(
            incomeFailure(IncomeFailureKind::invalidInput, income_codes::incomeFeeScheduleInvalid));
    }
    return income_repository::guarded<
        std::monostate>([&]() -> income_repository::Step<std::monostate> {
        sqlite::Connection& connection = database_->connection();
        return income_repository::inWrite<std::monostate>(
            connection, [&]() -> income_repository::Step<std::monostate> {
                const auto inScope = income_repository::need(connection.scalar<std::int64_t>(
                    "SELECT count(*) FROM property_listing_platforms l JOIN properties p ON p.id "
                    "= l.property_id WHERE l.id = ? AND l.property_id = ? AND l.portfolio_id = "
                    "?3 AND p.portfolio_id = ?3 AND l.platform_key = 'airbnb' AND l.archived_at "
                    "IS NULL AND p.archived_at IS NULL",
                    schedule.platformId().text(), schedule.propertyId().text(),
                    portfolioId.text()));
                if (inScope.value_or(0) != 1) {
                    return income_repository::reject(IncomeFailureKind::notFound,
                                                     income_codes::incomeFeeScheduleScope);
                }
                const QByteArray scheduleJson = base::writeCompactJson(schedule.toJson());
                income_repository::need(connection.run(
                    "INSERT INTO income_fee_schedules (portfolio_id, property_id, platform_id, "
                    "schedule_json, updated_at) VALUES (?, ?, ?, ?, ?) ON CONFLICT "
                    "(portfolio_id, property_id, platform_id) DO UPDATE SET schedule_json = "
                    "excluded.schedule_json, updated_at = excluded.updated_at",
                    portfolioId.text(), schedule.propertyId().text(), schedule.platformId().text(),
                    sqlite::Utf8Text{scheduleJson}, canonicalInstant(database_->now())));
                income_repository::appendAudit(
                    connection, *idGenerator_,
                    income_repository::IncomeAuditEntry{
                        .actionKind = domain::AuditActionKind::settingsUpdated,
                        .correlationId = idGenerator_->next(),
                        .entityId = schedule.propertyId(),
                        .entityType = QStringLiteral("property"),
                        .occurredAt = database_->now(),
                        .operation = QStringLiteral("income_fee_schedule_saved"),
                        .portfolioId = portfolioId,
                        .recordCount = 1,
                        .metadata = {},
                    });
                return std::monostate{};
            });
    });
}

}  // namespace corvel::data
