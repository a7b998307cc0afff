#include "corvel_data/property_use/sql_property_use_repository.h"

#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/persistence/persistence_failure_classification.h"
#include "corvel_data/persistence/persistence_raise.h"
#include "corvel_data/persistence/repository_write.h"
#include "corvel_data/repositories/sql_audit_event_repository.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_domain/audit/audit_event.h"
#include "corvel_domain/audit/safe_audit_metadata.h"
#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <exception>
#include <expected>
#include <limits>
#include <utility>

namespace corvel::data {

using domain::DomainId;
using domain::EffectiveConflict;
using domain::EffectiveDatePeriod;
using domain::LocalDate;
using domain::PropertyUseFailure;
using domain::PropertyUseFailureKind;
using domain::PropertyUseProfileRecord;
using domain::WeekendConfigurationRecord;
using persistence_raise::need;
using persistence_raise::raiseCorrupt;
using persistence_raise::raiseInternal;

namespace {

template <typename T>
using UseStep = std::expected<T, PropertyUseFailure>;

constexpr int useConstraintPrimaryCode = 19;
constexpr std::int64_t useMaximumArea = 1'000'000'000'000;
constexpr int useMaximumBasisPoints = 10000;
constexpr int useMaximumNotes = 1000;

// The repository's own refusals are never retryable.
std::unexpected<PropertyUseFailure> useReject(PropertyUseFailureKind kind, const char* code) {
    return std::unexpected(PropertyUseFailure(kind, QString::fromLatin1(code), false));
}

PropertyUseFailure useMapError(std::exception_ptr raised) noexcept {
    try {
        const domain::PersistenceFailure classified = classifyPersistenceFailure(raised);
        const sqlite::SqliteError* error = nullptr;
        try {
            std::rethrow_exception(raised);
        } catch (const PersistenceException& exception) {
            error = std::get_if<sqlite::SqliteError>(&exception.error());
            if (error != nullptr && error->primaryCode() == useConstraintPrimaryCode) {
                return PropertyUseFailure(PropertyUseFailureKind::conflict,
                                          QStringLiteral("effective_configuration_conflict"),
                                          classified.retryable(), classified);
            }
        } catch (const sqlite::SqliteError& thrown) {
            if (thrown.primaryCode() == useConstraintPrimaryCode) {
                return PropertyUseFailure(PropertyUseFailureKind::conflict,
                                          QStringLiteral("effective_configuration_conflict"),
                                          classified.retryable(), classified);
            }
        } catch (...) {
        }
        return PropertyUseFailure::fromPersistenceFailure(classified);
    } catch (...) {
        return PropertyUseFailure::fromPersistenceFailure(persistence_failures::internalFailure());
    }
}

template <typename T, typename Body>
domain::PropertyUseResult<T> useRead(Body&& body) noexcept {
    try {
        UseStep<T> outcome = body();
        if (!outcome) {
            return domain::PropertyUseRejected<T>(std::move(outcome.error()));
        }
        return domain::PropertyUseSuccess<T>(std::move(*outcome));
    } catch (...) {
        return domain::PropertyUseRejected<T>(useMapError(std::current_exception()));
    }
}

// One RepositoryWrite: a refusal or anything raised leaves nothing of the write behind.
template <typename T, typename Body>
domain::PropertyUseResult<T> useWrite(sqlite::Connection& connection, Body&& body) noexcept {
    try {
        RepositoryWrite write = need(RepositoryWrite::begin(connection));
        UseStep<T> outcome = body();
        if (!outcome) {
            return domain::PropertyUseRejected<T>(std::move(outcome.error()));
        }
        need(write.commit());
        return domain::PropertyUseSuccess<T>(std::move(*outcome));
    } catch (...) {
        return domain::PropertyUseRejected<T>(useMapError(std::current_exception()));
    }
}

DomainId useStoredId(const QString& text) {
    auto id = DomainId::tryParse(text);
    if (!id) {
        raiseInternal("property_use_stored_id");
    }
    return *id;
}

LocalDate useStoredDate(const QString& text) {
    auto date = LocalDate::parse(text);
    if (!date) {
        raiseInternal("property_use_stored_date");
    }
    return *date;
}

domain::Instant useStoredInstant(const QString& text) {
    auto instant = readStoredInstant(text);
    if (!instant) {
        raiseInternal("property_use_stored_instant");
    }
    return *instant;
}

std::optional<QString> useOptionalText(const sqlite::Statement& row, int column) {
    if (row.isNull(column)) {
        return std::nullopt;
    }
    return row.columnText(column);
}

template <typename E>
E useStoredEnum(const QString& text) {
    auto value = base::parseEnumText<E>(text);
    if (!value) {
        raiseInternal("property_use_stored_enum");
    }
    return *value;
}

std::int64_t useStoredInteger(const sqlite::Statement& row, int column) {
    if (row.columnType(column) != sqlite::ColumnType::Integer) {
        raiseInternal("property_use_stored_integer");
    }
    return row.columnInt64(column);
}

EffectiveDatePeriod useStoredPeriod(const sqlite::Statement& row, int fromColumn) {
    const LocalDate start = useStoredDate(row.columnText(fromColumn));
    std::optional<LocalDate> end;
    if (!row.isNull(fromColumn + 1)) {
        end = useStoredDate(row.columnText(fromColumn + 1));
    }
    if (end && !start.isBefore(*end)) {
        raiseInternal("property_use_stored_period");
    }
    return EffectiveDatePeriod(start, end);
}

constexpr char useProfileColumns[] =
    "SELECT id, portfolio_id, property_id, total_area_milliunits, rental_area_milliunits, "
    "area_unit, dedicated_rental, optional_percentage_basis_points, percentage_provenance, notes, "
    "source_kind, effective_from, effective_to, created_at, archived_at FROM "
    "property_use_profiles ";

PropertyUseProfileRecord useProfileFromRow(const sqlite::Statement& row) {
    std::optional<int> basisPoints;
    if (!row.isNull(7)) {
        const std::int64_t stored = useStoredInteger(row, 7);
        if (stored < 0 || stored > useMaximumBasisPoints) {
            raiseInternal("property_use_stored_percentage");
        }
        basisPoints = static_cast<int>(stored);
    }
    std::optional<domain::PercentageProvenance> provenance;
    if (!row.isNull(8)) {
        provenance = useStoredEnum<domain::PercentageProvenance>(row.columnText(8));
    }
    const std::optional<QString> archivedAt = useOptionalText(row, 14);
    return PropertyUseProfileRecord{
        .id = useStoredId(row.columnText(0)),
        .portfolio_id = useStoredId(row.columnText(1)),
        .property_id = useStoredId(row.columnText(2)),
        .total_area_milliunits = useStoredInteger(row, 3),
        .rental_area_milliunits = useStoredInteger(row, 4),
        .area_unit = useStoredEnum<domain::AreaUnit>(row.columnText(5)),
        .dedicated_rental = useStoredInteger(row, 6) == 1,
        .optional_percentage_basis_points = basisPoints,
        .percentage_provenance = provenance,
        .notes = useOptionalText(row, 9),
        .source_kind = useStoredEnum<domain::ConfigurationSourceKind>(row.columnText(10)),
        .period = useStoredPeriod(row, 11),
        .created_at = useStoredInstant(row.columnText(13)),
        .archived_at = archivedAt ? std::optional(useStoredInstant(*archivedAt)) : std::nullopt,
    };
}

WeekendConfigurationRecord useWeekendFromRow(const sqlite::Statement& row) {
    const std::int64_t mask = useStoredInteger(row, 3);
    if (mask < 1 || mask > 127) {
        raiseInternal("weekend_stored_mask");
    }
    const std::optional<QString> archivedAt = useOptionalText(row, 9);
    return WeekendConfigurationRecord{
        .id = useStoredId(row.columnText(0)),
        .portfolio_id = useStoredId(row.columnText(1)),
        .property_id = useStoredId(row.columnText(2)),
        .weekendDays = WeekendConfigurationRecord::daysFromMask(static_cast<int>(mask)),
        .notes = useOptionalText(row, 4),
        .source_kind = useStoredEnum<domain::ConfigurationSourceKind>(row.columnText(5)),
        .period = useStoredPeriod(row, 6),
        .created_at = useStoredInstant(row.columnText(8)),
        .archived_at = archivedAt ? std::optional(useStoredInstant(*archivedAt)) : std::nullopt,
    };
}

std::optional<QString> useEndText(const EffectiveDatePeriod& period) {
    if (!period.endExclusive()) {
        return std::nullopt;
    }
    return period.endExclusive()->text();
}

// Rows of `sql` + the overlap condition for the period: date texts compare in calendar order and
// an open end counts as the last day there is.
template <typename Record, typename Decode>
QList<Record> useRangeRows(sqlite::Connection& connection, const QByteArray& select,
                           const DomainId& portfolioId, const DomainId& propertyId,
                           const EffectiveDatePeriod& period, Decode decode) {
    const QByteArray sql =
        select +
        "WHERE portfolio_id = ? AND property_id = ? AND effective_from < ifnull(?, '9999-12-31') "
        "AND ? < ifnull(effective_to, '9999-12-31') ORDER BY effective_from, id";
    auto statement = need(connection.query(sql, portfolioId.text(), propertyId.text(),
                                           useEndText(period), period.start().text()));
    QList<Record> records;
    need(statement.forEach(
        [&records, &decode](const sqlite::Statement& row) { records.append(decode(row)); }));
    return records;
}

QList<EffectiveConflict> useConflicts(sqlite::Connection& connection, const DomainId& portfolioId,
                                      const DomainId& propertyId,
                                      const EffectiveDatePeriod& period) {
    return useRangeRows<EffectiveConflict>(
        connection, "SELECT id, effective_from, effective_to FROM property_use_profiles ",
        portfolioId, propertyId, period, [](const sqlite::Statement& row) {
            return EffectiveConflict{useStoredId(row.columnText(0)), useStoredPeriod(row, 1)};
        });
}

std::optional<QString> useTrimmedNotes(const std::optional<QString>& notes) {
    if (!notes) {
        return std::nullopt;
    }
    QString trimmed = notes->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

bool useValidProfile(const domain::SavePropertyUseProfileCommand& command) {
    if (command.totalAreaMilliunits <= 0 || command.totalAreaMilliunits > useMaximumArea) {
        return false;
    }
    if (command.rentalAreaMilliunits <= 0 ||
        command.rentalAreaMilliunits > command.totalAreaMilliunits) {
        return false;
    }
    if (command.optionalPercentageBasisPoints.has_value() !=
        command.percentageProvenance.has_value()) {
        return false;
    }
    if (command.optionalPercentageBasisPoints &&
        (*command.optionalPercentageBasisPoints < 0 ||
         *command.optionalPercentageBasisPoints > useMaximumBasisPoints)) {
        return false;
    }
    const std::optional<QString> notes = useTrimmedNotes(command.notes);
    return !notes || notes->size() <= useMaximumNotes;
}

void useAppendAudit(sqlite::Connection& connection, domain::DomainIdGenerator& ids,
                    domain::AuditActionKind action, const char* operation,
                    const DomainId& portfolioId, const DomainId& profileId,
                    const DomainId& correlationId, const domain::Instant& occurredAt) {
    auto metadata = domain::SafeAuditMetadata::tryCreate(
        {{QStringLiteral("operation"), QString::fromLatin1(operation)}});
    if (!metadata) {
        raiseInternal("property_use_audit_metadata");
    }
    need(insertAuditEventRow(
        connection,
        domain::AuditEvent(ids.next(), portfolioId, occurredAt, domain::AuditActorKind::user,
                           action, QStringLiteral("property_use_profile"), profileId, correlationId,
                           std::move(*metadata))));
}

std::optional<PropertyUseProfileRecord> useProfileById(sqlite::Connection& connection,
                                                       const DomainId& portfolioId,
                                                       const DomainId& profileId) {
    auto statement =
        need(connection.query(QByteArray(useProfileColumns) + "WHERE portfolio_id = ? AND id = ?",
                              portfolioId.text(), profileId.text()));
    if (need(statement.step()) == sqlite::StepResult::Done) {
        return std::nullopt;
    }
    PropertyUseProfileRecord record = useProfileFromRow(statement);
    statement.reset();
    return record;
}

}  // namespace

SqlPropertyUseRepository::Result<QList<PropertyUseProfileRecord>>
SqlPropertyUseRepository::profilesInRange(const DomainId& portfolioId, const DomainId& propertyId,
                                          const EffectiveDatePeriod& period) const {
    using Value = QList<PropertyUseProfileRecord>;
    return useRead<Value>([&]() -> UseStep<Value> {
        return useRangeRows<PropertyUseProfileRecord>(*connection_, useProfileColumns, portfolioId,
                                                      propertyId, period, useProfileFromRow);
    });
}

SqlPropertyUseRepository::Result<QList<WeekendConfigurationRecord>>
SqlPropertyUseRepository::weekendsInRange(const DomainId& portfolioId, const DomainId& propertyId,
                                          const EffectiveDatePeriod& period) const {
    using Value = QList<WeekendConfigurationRecord>;
    return useRead<Value>([&]() -> UseStep<Value> {
        return useRangeRows<WeekendConfigurationRecord>(
            *connection_,
            "SELECT id, portfolio_id, property_id, weekend_days_mask, notes, source_kind, "
            "effective_from, effective_to, created_at, archived_at FROM weekend_configurations ",
            portfolioId, propertyId, period, useWeekendFromRow);
    });
}

SqlPropertyUseRepository::Result<std::optional<PropertyUseProfileRecord>>
SqlPropertyUseRepository::profileAsOf(const DomainId& portfolioId, const DomainId& propertyId,
                                      const LocalDate& date) const {
    using Value = std::optional<PropertyUseProfileRecord>;
    return useRead<Value>([&]() -> UseStep<Value> {
        auto statement = need(connection_->query(
            QByteArray(useProfileColumns) +
                "WHERE portfolio_id = ? AND property_id = ? AND effective_from <= ? AND "
                "(effective_to IS NULL OR effective_to > ?) ORDER BY effective_from DESC, id DESC",
            portfolioId.text(), propertyId.text(), date.text(), date.text()));
        QList<PropertyUseProfileRecord> found;
        need(statement.forEach(
            [&found](const sqlite::Statement& row) { found.append(useProfileFromRow(row)); }));
        if (found.size() > 1) {
            return useReject(PropertyUseFailureKind::persistence, "property_use_history_ambiguous");
        }
        if (found.isEmpty()) {
            return Value();
        }
        return Value(found.first());
    });
}

SqlPropertyUseRepository::Result<QList<EffectiveConflict>>
SqlPropertyUseRepository::previewConflicts(const DomainId& propertyId,
                                           const EffectiveDatePeriod& period,
                                           const DomainId& portfolioId) const {
    using Value = QList<EffectiveConflict>;
    return useRead<Value>([&]() -> UseStep<Value> {
        return useConflicts(*connection_, portfolioId, propertyId, period);
    });
}

SqlPropertyUseRepository::Result<PropertyUseProfileRecord> SqlPropertyUseRepository::saveProfile(
    const domain::SavePropertyUseProfileCommand& command) {
    if (!useValidProfile(command)) {
        return domain::PropertyUseRejected<PropertyUseProfileRecord>(
            PropertyUseFailure(PropertyUseFailureKind::invalidInput,
                               QStringLiteral("property_use_input_invalid"), false));
    }
    return useWrite<PropertyUseProfileRecord>(
        *connection_, [&]() -> UseStep<PropertyUseProfileRecord> {
            const auto active = need(connection_->scalar<std::int64_t>(
                "SELECT count(*) AS count FROM properties WHERE portfolio_id = ? AND id = ? AND "
                "archived_at IS NULL",
                command.portfolioId.text(), command.propertyId.text()));
            if (active.value_or(0) != 1) {
                return useReject(PropertyUseFailureKind::notFound,
                                 "property_not_found_or_archived");
            }
            const QList<EffectiveConflict> conflicts =
                useConflicts(*connection_, command.portfolioId, command.propertyId, command.period);
            if (!conflicts.isEmpty()) {
                const EffectiveConflict& only = conflicts.first();
                const bool closable = command.replace && conflicts.size() == 1 &&
                                      !only.period.endExclusive() &&
                                      only.period.start().isBefore(command.period.start());
                if (!closable) {
                    return useReject(PropertyUseFailureKind::conflict,
                                     "property_use_interval_conflict");
                }
                need(connection_->run(
                    "UPDATE property_use_profiles SET effective_to = ? WHERE id = ? AND "
                    "effective_to IS NULL",
                    command.period.start().text(), only.id.text()));
                if (connection_->changes() != 1) {
                    return useReject(PropertyUseFailureKind::conflict,
                                     "property_use_interval_conflict");
                }
            }
            const DomainId id = idGenerator_->next();
            const std::optional<QString> notes = useTrimmedNotes(command.notes);
            std::optional<QString> provenance;
            if (command.percentageProvenance) {
                provenance = base::enumText(*command.percentageProvenance);
            }
            need(connection_->run(
                "INSERT INTO property_use_profiles (id, portfolio_id, property_id, "
                "total_area_milliunits, rental_area_milliunits, area_unit, dedicated_rental, "
                "optional_percentage_basis_points, percentage_provenance, notes, source_kind, "
                "effective_from, effective_to, created_at, archived_at) VALUES (?, ?, ?, ?, ?, ?, "
                "?, ?, ?, ?, ?, ?, ?, ?, NULL)",
                id.text(), command.portfolioId.text(), command.propertyId.text(),
                command.totalAreaMilliunits, command.rentalAreaMilliunits,
                base::enumText(command.areaUnit), command.dedicatedRental ? 1 : 0,
                command.optionalPercentageBasisPoints, provenance, notes,
                base::enumText(command.sourceKind), command.period.start().text(),
                useEndText(command.period), canonicalInstant(command.time)));
            useAppendAudit(*connection_, *idGenerator_,
                           domain::AuditActionKind::propertyUseProfileSaved,
                           command.replace ? "property_use_replace" : "property_use_create",
                           command.portfolioId, id, command.correlationId, command.time);
            return PropertyUseProfileRecord{
                .id = id,
                .portfolio_id = command.portfolioId,
                .property_id = command.propertyId,
                .total_area_milliunits = command.totalAreaMilliunits,
                .rental_area_milliunits = command.rentalAreaMilliunits,
                .area_unit = command.areaUnit,
                .dedicated_rental = command.dedicatedRental,
                .optional_percentage_basis_points = command.optionalPercentageBasisPoints,
                .percentage_provenance = command.percentageProvenance,
                .notes = notes,
                .source_kind = command.sourceKind,
                .period = command.period,
                .created_at = command.time,
                .archived_at = std::nullopt,
            };
        });
}

SqlPropertyUseRepository::Result<PropertyUseProfileRecord> SqlPropertyUseRepository::archiveProfile(
    const domain::PropertyUseLifecycleCommand& command) {
    return useWrite<PropertyUseProfileRecord>(
        *connection_, [&]() -> UseStep<PropertyUseProfileRecord> {
            const auto stored =
                useProfileById(*connection_, command.portfolioId, command.profileId);
            if (!stored) {
                return useReject(PropertyUseFailureKind::notFound, "effective_record_not_found");
            }
            if (stored->archived_at) {
                return *stored;
            }
            need(connection_->run(
                "UPDATE property_use_profiles SET archived_at = ? WHERE portfolio_id = ? AND id = "
                "? AND archived_at IS NULL",
                canonicalInstant(command.time), command.portfolioId.text(),
                command.profileId.text()));
            if (connection_->changes() != 1) {
                raiseCorrupt("effective_archive_cardinality");
            }
            useAppendAudit(*connection_, *idGenerator_,
                           domain::AuditActionKind::propertyUseProfileArchived,
                           "property_use_archive", command.portfolioId, command.profileId,
                           command.correlationId, command.time);
            const auto archived =
                useProfileById(*connection_, command.portfolioId, command.profileId);
            if (!archived) {
                raiseCorrupt("effective_archive_read_back");
            }
            return *archived;
        });
}

}  // namespace corvel::data
