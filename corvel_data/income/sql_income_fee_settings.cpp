#include "corvel_data/income/sql_income_fee_settings.h"

#include "corvel_base/json/json.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/persistence/repository_write.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sqlite/statement.h"
#include "corvel_domain/audit/audit_kinds.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <exception>
#include <utility>
#include <vector>

namespace corvel::data::income_fee_settings {

using domain::DomainId;
using domain::IncomeFeePreference;
using domain::IncomeFeeSchedule;

namespace {

// Database errors and stored values that do not decode are raised inside an operation and
// answered once, at its boundary, by the income error mapping.
template <typename T>
T feeSettingsNeed(std::expected<T, sqlite::SqliteError> done) {
    if (!done) {
        throw PersistenceException(PersistenceError(std::move(done.error())));
    }
    return std::move(*done);
}

void feeSettingsNeed(std::expected<void, sqlite::SqliteError> done) {
    if (!done) {
        throw PersistenceException(PersistenceError(std::move(done.error())));
    }
}

[[noreturn]] void feeSettingsUndecodable(const QString& detail) {
    throw PersistenceException(InternalPersistenceError(detail));
}

DomainId feeSettingsStoredId(const char* column, const QString& text) {
    auto id = DomainId::parse(text);
    if (!id) {
        feeSettingsUndecodable(QString::fromLatin1(column) + QStringLiteral(": ") +
                               id.error().message());
    }
    return *id;
}

IncomeFeeSchedule feeSettingsStoredSchedule(const QString& text) {
    auto decoded = base::readJson(text.toUtf8());
    if (!decoded) {
        feeSettingsUndecodable(QStringLiteral("schedule_json: not JSON: ") +
                               decoded.error().message);
    }
    const base::JsonObject* object = decoded->toObject();
    if (object == nullptr) {
        feeSettingsUndecodable(QStringLiteral("schedule_json: not a JSON object"));
    }
    auto schedule = IncomeFeeSchedule::fromJson(*object);
    if (!schedule) {
        feeSettingsUndecodable(QStringLiteral("schedule_json: ") + schedule.error().name() + u' ' +
                               schedule.error().message());
    }
    return std::move(*schedule);
}

template <typename T, typename Body>
IncomeResult<T> feeSettingsGuard(Body&& body) noexcept {
    try {
        return IncomeSuccess<T>(body());
    } catch (...) {
        return IncomeRejected<T>(mapIncomeError(std::current_exception()));
    }
}

}  // namespace

IncomeResult<QList<IncomeFeePreference>> feePreferences(PortfolioDatabase& database,
                                                        const DomainId& portfolioId) {
    return feeSettingsGuard<QList<IncomeFeePreference>>([&] {
        auto statement = feeSettingsNeed(database.connection().query(
            "SELECT property_id, platform_id, booked_from, rate_percent FROM "
            "income_fee_preferences WHERE portfolio_id = ? ORDER BY booked_from",
            portfolioId.text()));
        // The record's fields are const: it can be copied into place, never assigned, which
        // growing a QList in place would need.
        std::vector<IncomeFeePreference> preferences;
        feeSettingsNeed(statement.forEach([&](const sqlite::Statement& row) {
            preferences.push_back(IncomeFeePreference{
                .propertyId = feeSettingsStoredId("property_id", row.columnText(0)),
                .platformId = feeSettingsStoredId("platform_id", row.columnText(1)),
                .bookedFrom = row.columnText(2),
                .ratePercent = row.columnText(3),
            });
        }));
        return QList<IncomeFeePreference>(preferences.begin(), preferences.end());
    });
}

IncomeResult<QList<IncomeFeeSchedule>> feeSchedules(PortfolioDatabase& database,
                                                    const DomainId& portfolioId) {
    return feeSettingsGuard<QList<IncomeFeeSchedule>>([&] {
        auto statement = feeSettingsNeed(database.connection().query(
            "SELECT s.schedule_json FROM income_fee_schedules s JOIN property_listing_platforms "
            "p ON p.id = s.platform_id AND p.property_id = s.property_id AND p.portfolio_id = "
            "s.portfolio_id WHERE s.portfolio_id = ? AND p.platform_key = 'airbnb' AND "
            "p.archived_at IS NULL ORDER BY s.property_id, s.platform_id",
            portfolioId.text()));
        QList<IncomeFeeSchedule> schedules;
        feeSettingsNeed(statement.forEach([&](const sqlite::Statement& row) {
            IncomeFeeSchedule schedule = feeSettingsStoredSchedule(row.columnText(0));
            if (schedule.valid()) {
                schedules.append(std::move(schedule));
            }
        }));
        return schedules;
    });
}

IncomeResult<std::monostate> saveFeeSchedule(PortfolioDatabase& database,
                                             domain::DomainIdGenerator& ids,
                                             const DomainId& portfolioId,
                                             const IncomeFeeSchedule& schedule) {
    if (!schedule.valid()) {
        return IncomeRejected<std::monostate>(
            incomeFailure(IncomeFailureKind::invalidInput, income_codes::incomeFeeScheduleInvalid));
    }
    try {
        sqlite::Connection& connection = database.connection();
        RepositoryWrite write = feeSettingsNeed(RepositoryWrite::begin(connection));
        const auto inScope = feeSettingsNeed(connection.scalar<std::int64_t>(
            "SELECT count(*) FROM property_listing_platforms l JOIN properties p ON p.id = "
            "l.property_id WHERE l.id = ? AND l.property_id = ? AND l.portfolio_id = ?3 AND "
            "p.portfolio_id = ?3 AND l.platform_key = 'airbnb' AND l.archived_at IS NULL AND "
            "p.archived_at IS NULL",
            schedule.platformId().text(), schedule.propertyId().text(), portfolioId.text()));
        if (inScope.value_or(0) != 1) {
            return IncomeRejected<std::monostate>(
                incomeFailure(IncomeFailureKind::notFound, income_codes::incomeFeeScheduleScope));
        }
        const QByteArray scheduleJson = base::writeCompactJson(schedule.toJson());
        feeSettingsNeed(connection.run(
            "INSERT INTO income_fee_schedules (portfolio_id, property_id, platform_id, "
            "schedule_json, updated_at) VALUES (?, ?, ?, ?, ?) ON CONFLICT (portfolio_id, "
            "property_id, platform_id) DO UPDATE SET schedule_json = excluded.schedule_json, "
            "updated_at = excluded.updated_at",
            portfolioId.text(), schedule.propertyId().text(), schedule.platformId().text(),
            sqlite::Utf8Text{scheduleJson}, canonicalInstant(database.now())));

        const DomainId eventId = ids.next();
        const DomainId correlationId = ids.next();
        base::JsonObject metadata{{QStringLiteral("operation"), "income_fee_schedule_saved"},
                                  {QStringLiteral("record_count"), "1"}};
        const QByteArray metadataJson = base::writeCompactJson(metadata);
        feeSettingsNeed(connection.run(
            "INSERT INTO audit_events (id, portfolio_id, occurred_at, actor_kind, action_kind, "
            "entity_type, entity_id, correlation_id, metadata_json) VALUES (?, ?, ?, "
            "'application', ?, 'property', ?, ?, ?)",
            eventId.text(), portfolioId.text(), canonicalInstant(database.now()),
            domain::auditActionKindName(domain::AuditActionKind::settingsUpdated),
            schedule.propertyId().text(), correlationId.text(), sqlite::Utf8Text{metadataJson}));
        feeSettingsNeed(write.commit());
        return IncomeSuccess<std::monostate>(std::monostate{});
    } catch (...) {
        return IncomeRejected<std::monostate>(mapIncomeError(std::current_exception()));
    }
}

}  // namespace corvel::data::income_fee_settings
