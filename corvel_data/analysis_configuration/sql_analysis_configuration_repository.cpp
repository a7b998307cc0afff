#include "corvel_data/analysis_configuration/sql_analysis_configuration_repository.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/persistence/named_column_row.h"
#include "corvel_data/persistence/persistence_failure_classification.h"
#include "corvel_data/persistence/persistence_raise.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_domain/properties/property_records.h"

#include <exception>
#include <utility>
#include <vector>

namespace corvel::data {

using domain::AnalysisConfigurationFailure;
using domain::AnalysisConfigurationFailureKind;
using domain::AnalysisConfigurationRejected;
using domain::AnalysisConfigurationSuccess;
using domain::DateTagAssignmentRecord;
using domain::DateTagRecord;
using domain::DomainId;
using domain::LocalMetricTargetRecord;
using domain::ManagementScopeDescriptor;
using domain::ManagementScopeKind;
using persistence_raise::need;
using persistence_raise::raiseCorrupt;
using persistence_raise::raiseInternal;

namespace {

AnalysisConfigurationFailure analysisConfigurationRefusal(const char* code) {
    return AnalysisConfigurationFailure(AnalysisConfigurationFailureKind::invalidInput,
                                        QString::fromLatin1(code));
}

// A refusal by the schema is the repository's conflict; anything else keeps the classified code.
AnalysisConfigurationFailure mapAnalysisConfigurationError(std::exception_ptr raised) noexcept {
    try {
        std::rethrow_exception(raised);
    } catch (const PersistenceException& exception) {
        const auto* sqlite = std::get_if<sqlite::SqliteError>(&exception.error());
        if (sqlite != nullptr && sqlite->primaryCode() == 19) {
            return AnalysisConfigurationFailure(AnalysisConfigurationFailureKind::conflict,
                                                QStringLiteral("analysis_configuration_conflict"));
        }
    } catch (...) {
    }
    return AnalysisConfigurationFailure::fromPersistenceFailure(classifyPersistenceFailure(raised));
}

template <typename T, typename Body>
domain::AnalysisConfigurationResult<T> guardAnalysisConfiguration(Body&& body) noexcept {
    try {
        return AnalysisConfigurationSuccess<T>(body());
    } catch (...) {
        return AnalysisConfigurationRejected<T>(
            mapAnalysisConfigurationError(std::current_exception()));
    }
}

// The records the statement's rows map to, in row order.
template <typename T, typename Map, typename... Values>
QList<T> analysisConfigurationRows(PortfolioDatabase& database, QByteArrayView sql, Map&& map,
                                   const Values&... values) {
    sqlite::Statement statement = need(database.connection().query(sql, values...));
    const QHash<QString, int> columns = NamedColumnRow::columnsOf(statement);
    std::vector<T> records;
    need(statement.forEach([&](const sqlite::Statement& row) {
        records.push_back(map(NamedColumnRow(row, columns)));
    }));
    return QList<T>(records.cbegin(), records.cend());
}

// At most one row: more is the corrupt-metadata error with the reason.
template <typename T>
std::optional<T> singleAnalysisConfigurationRow(const QList<T>& rows, const char* reason) {
    if (rows.size() > 1) {
        raiseCorrupt(reason);
    }
    return rows.isEmpty() ? std::nullopt : std::optional<T>(rows.front());
}

template <typename T>
T builtAnalysisConfigurationRecord(std::expected<T, domain::DomainError> built) {
    if (!built) {
        raiseInternal("analysis_configuration_record_invalid");
    }
    return std::move(*built);
}

// The stored scope; a selected-properties scope is never stored by these tables.
ManagementScopeDescriptor scopeFromQuery(const NamedColumnRow& row) {
    const auto kind = row.kind<ManagementScopeKind>("scope_kind");
    switch (kind) {
        case ManagementScopeKind::portfolio:
            return ManagementScopeDescriptor::portfolio();
        case ManagementScopeKind::propertyGroup:
            return ManagementScopeDescriptor::propertyGroup(row.id("target_id"));
        case ManagementScopeKind::property:
            return ManagementScopeDescriptor::property(row.id("target_id"));
        case ManagementScopeKind::selectedProperties:
            break;
    }
    raiseCorrupt("unsupported_persisted_scope");
}

LocalMetricTargetRecord targetFromQuery(const NamedColumnRow& row) {
    auto dimension = domain::TargetDimension::fromPersisted(row.text("dimension_kind"),
                                                            row.optionalText("dimension_key"));
    if (!dimension) {
        raiseInternal("target_dimension_invalid");
    }
    const auto valueKind = domain::targetValueKindFromName(row.text("value_kind"));
    if (!valueKind) {
        raiseInternal("target_value_kind_invalid");
    }
    return builtAnalysisConfigurationRecord(LocalMetricTargetRecord::create({
        .id = row.id("id"),
        .portfolioId = row.id("portfolio_id"),
        .metricId = row.text("metric_id"),
        .scope = scopeFromQuery(row),
        .dimension = std::move(*dimension),
        .valueNumerator = row.integer("value_numerator"),
        .valueScale = row.integer("value_scale"),
        .valueKind = *valueKind,
        .currencyCode = row.optionalText("currency_code"),
        .notes = row.optionalText("notes"),
        .sourceKind = row.kind<domain::ConfigurationSourceKind>("source_kind"),
        // Refuses (argument error) an end that is not after the start.
        .effectivePeriod = domain::EffectiveDatePeriod(row.date("effective_from"),
                                                       row.optionalDate("effective_to")),
        .createdAt = row.instant("created_at"),
        .archivedAt = row.optionalInstant("archived_at"),
    }));
}

DateTagRecord tagFromQuery(const NamedColumnRow& row) {
    return builtAnalysisConfigurationRecord(DateTagRecord::create({
        .id = row.id("id"),
        .portfolioId = row.id("portfolio_id"),
        .stableTagId = row.text("stable_tag_id"),
        .displayName = row.text("display_name"),
        .notes = row.optionalText("notes"),
        .createdAt = row.instant("created_at"),
        .updatedAt = row.instant("updated_at"),
        .archivedAt = row.optionalInstant("archived_at"),
    }));
}

DateTagAssignmentRecord assignmentFromQuery(const NamedColumnRow& row) {
    return builtAnalysisConfigurationRecord(DateTagAssignmentRecord::create({
        .id = row.id("id"),
        .portfolioId = row.id("portfolio_id"),
        .dateTagId = row.id("date_tag_id"),
        .localDate = row.date("local_date"),
        .scope = scopeFromQuery(row),
        .createdAt = row.instant("created_at"),
        .archivedAt = row.optionalInstant("archived_at"),
    }));
}

bool validPersistedScope(const ManagementScopeDescriptor& scope) {
    if (scope.kind() == ManagementScopeKind::selectedProperties ||
        !scope.selectedPropertyIds().isEmpty()) {
        return false;
    }
    return scope.targetId().has_value() != (scope.kind() == ManagementScopeKind::portfolio);
}

}  // namespace

auto SqlAnalysisConfigurationRepository::targetById(const DomainId& portfolioId,
                                                    const DomainId& targetId) const
    -> Result<std::optional<LocalMetricTargetRecord>> {
    return guardAnalysisConfiguration<std::optional<LocalMetricTargetRecord>>([&] {
        return singleAnalysisConfigurationRow(
            analysisConfigurationRows<LocalMetricTargetRecord>(
                *database_, "SELECT * FROM local_metric_targets WHERE portfolio_id = ? AND id = ?",
                targetFromQuery, portfolioId.text(), targetId.text()),
            "target_id_cardinality");
    });
}

auto SqlAnalysisConfigurationRepository::targetsForScope(
    const DomainId& portfolioId, const ManagementScopeDescriptor& scope) const
    -> Result<QList<LocalMetricTargetRecord>> {
    if (!validPersistedScope(scope)) {
        return AnalysisConfigurationRejected<QList<LocalMetricTargetRecord>>(
            analysisConfigurationRefusal("target_scope_query_invalid"));
    }
    return guardAnalysisConfiguration<QList<LocalMetricTargetRecord>>([&] {
        const std::optional<QString> target =
            scope.targetId() ? std::optional(scope.targetId()->text()) : std::nullopt;
        return analysisConfigurationRows<LocalMetricTargetRecord>(
            *database_,
            "SELECT * FROM local_metric_targets WHERE portfolio_id = ? AND scope_kind = ? AND "
            "ifnull(target_id, '') = ifnull(?, '') AND archived_at IS NULL ORDER BY metric_id, "
            "dimension_kind, ifnull(dimension_key, ''), effective_from, id",
            targetFromQuery, portfolioId.text(), domain::managementScopeKindName(scope.kind()),
            target);
    });
}

auto SqlAnalysisConfigurationRepository::dateTagById(const DomainId& portfolioId,
                                                     const DomainId& tagId) const
    -> Result<std::optional<DateTagRecord>> {
    return guardAnalysisConfiguration<std::optional<DateTagRecord>>([&] {
        return singleAnalysisConfigurationRow(
            analysisConfigurationRows<DateTagRecord>(
                *database_, "SELECT * FROM date_tags WHERE portfolio_id = ? AND id = ?",
                tagFromQuery, portfolioId.text(), tagId.text()),
            "date_tag_id_cardinality");
    });
}

auto SqlAnalysisConfigurationRepository::dateTags(const DomainId& portfolioId) const
    -> Result<QList<DateTagRecord>> {
    return guardAnalysisConfiguration<QList<DateTagRecord>>([&] {
        return analysisConfigurationRows<DateTagRecord>(
            *database_,
            "SELECT * FROM date_tags WHERE portfolio_id = ? ORDER BY lower(display_name), "
            "stable_tag_id, id",
            tagFromQuery, portfolioId.text());
    });
}

auto SqlAnalysisConfigurationRepository::dateTagAssignments(
    const DomainId& portfolioId, const domain::LocalDate& start,
    const domain::LocalDate& endExclusive) const -> Result<QList<DateTagAssignmentRecord>> {
    if (!(start.text() < endExclusive.text())) {
        return AnalysisConfigurationRejected<QList<DateTagAssignmentRecord>>(
            analysisConfigurationRefusal("date_tag_query_invalid"));
    }
    return guardAnalysisConfiguration<QList<DateTagAssignmentRecord>>([&] {
        return analysisConfigurationRows<DateTagAssignmentRecord>(
            *database_,
            "SELECT * FROM date_tag_assignments WHERE portfolio_id = ? AND local_date >= ? AND "
            "local_date < ? ORDER BY local_date, date_tag_id, id",
            assignmentFromQuery, portfolioId.text(), start.text(), endExclusive.text());
    });
}

}  // namespace corvel::data
