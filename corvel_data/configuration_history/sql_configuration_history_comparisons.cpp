#include "corvel_data/configuration_history/configuration_history_support.h"
#include "corvel_data/configuration_history/configuration_text_checks.h"
#include "corvel_data/configuration_history/sql_configuration_history_repository.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/tables/saved_comparison_row.h"
#include "corvel_data/tables/saved_ranking_row.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <limits>
#include <variant>

namespace corvel::data {

namespace {

using namespace configuration_history;
using domain::ConfigurationMutationContext;
using domain::DomainId;
using domain::Instant;
using domain::SavedComparisonRecord;
using domain::SavedRankingRecord;

const QString comparisonEntityType = QStringLiteral("saved_comparison");

// What a saved comparison compares: every column but its identity, name and instants. A copy
// keeps it unchanged.
struct ComparisonDefinition {
    QString periodAPresetId;
    QString periodAStart;
    QString periodAEndExclusive;
    QString periodBPresetId;
    QString periodBStart;
    QString periodBEndExclusive;
    QString scopeKind;
    QString selectionJson;
    QString metricIdsJson;
    QString categoryIdsJson;
    QString basisId;
    QString provenanceFiltersJson;
    QString dateTagIdsJson;
    bool partialPeriods = false;
    bool equivalentPeriods = false;
    std::int64_t configurationVersion = 1;
};

template <class Row>
Row comparisonTypedRow(const StoredRow& stored, const auto& table) {
    auto row = table.map(stored.values());
    if (!row) {
        throw PersistenceException(std::move(row.error()));
    }
    return std::move(*row);
}

int comparisonVersionOf(std::int64_t stored) {
    if (stored < 1 || stored > std::numeric_limits<int>::max()) {
        persistence_raise::raiseInternal("saved_analysis_version_invalid");
    }
    return static_cast<int>(stored);
}

SavedComparisonRecord comparisonOf(const StoredRow& stored) {
    const auto row =
        comparisonTypedRow<SavedComparisonRow>(stored, SavedComparisonRowsTable::instance());
    const auto scopeKind = domain::dashboardBindingKindFromName(row.scopeKind());
    if (!scopeKind) {
        persistence_raise::raiseInternal("saved_comparison_scope_kind_invalid");
    }
    auto record = SavedComparisonRecord::create({
        .id = storedId(row.id()),
        .portfolioId = storedId(row.portfolioId()),
        .displayName = row.displayName(),
        .periodAPresetId = row.periodAPresetId(),
        .periodAStart = row.periodAStart(),
        .periodAEndExclusive = row.periodAEndExclusive(),
        .periodBPresetId = row.periodBPresetId(),
        .periodBStart = row.periodBStart(),
        .periodBEndExclusive = row.periodBEndExclusive(),
        .scopeKind = *scopeKind,
        .selectionJson = row.selectionJson(),
        .metricIdsJson = row.metricIdsJson(),
        .categoryIdsJson = row.categoryIdsJson(),
        .basisId = row.basisId(),
        .provenanceFiltersJson = row.provenanceFiltersJson(),
        .dateTagIdsJson = row.dateTagIdsJson(),
        .partialPeriods = row.partialPeriods(),
        .equivalentPeriods = row.equivalentPeriods(),
        .configurationVersion = comparisonVersionOf(row.configurationVersion()),
        .createdAt = instant(row.createdAt()),
        .updatedAt = instant(row.updatedAt()),
        .archivedAt = nullableInstant(row.archivedAt()),
    });
    if (!record) {
        persistence_raise::raiseInternal("saved_comparison_row_invalid");
    }
    return std::move(*record);
}

SavedRankingRecord rankingOf(const StoredRow& stored) {
    const auto row = comparisonTypedRow<SavedRankingRow>(stored, SavedRankingRowsTable::instance());
    auto record = SavedRankingRecord::create({
        .id = storedId(row.id()),
        .portfolioId = storedId(row.portfolioId()),
        .displayName = row.displayName(),
        .entityTypeId = row.entityTypeId(),
        .periodPresetId = row.periodPresetId(),
        .periodStart = row.periodStart(),
        .periodEndExclusive = row.periodEndExclusive(),
        .metricId = row.metricId(),
        .categoryId = row.categoryId(),
        .basisId = row.basisId(),
        .directionId = row.directionId(),
        .sharedCostHandlingId = row.sharedCostHandlingId(),
        .tiePolicyId = row.tiePolicyId(),
        .unavailablePolicyId = row.unavailablePolicyId(),
        .overlapDisclosureJson = row.overlapDisclosureJson(),
        .configurationVersion = comparisonVersionOf(row.configurationVersion()),
        .createdAt = instant(row.createdAt()),
        .updatedAt = instant(row.updatedAt()),
        .archivedAt = nullableInstant(row.archivedAt()),
    });
    if (!record) {
        persistence_raise::raiseInternal("saved_ranking_row_invalid");
    }
    return std::move(*record);
}

// Newest change first, ties by id. Instants are compared as instants: a text with microseconds
// ("...00.000001Z") does not sort after its whole millisecond ("...00.000Z") as text.
template <class Record>
void sortSavedAnalysesByLatestUpdate(QList<Record>& records) {
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        if (a.fields().updatedAt != b.fields().updatedAt) {
            return a.fields().updatedAt > b.fields().updatedAt;
        }
        return a.fields().id.text() < b.fields().id.text();
    });
}

// "YYYY-MM-DD" read leniently: a month or day beyond its range carries over into the next
// months, so only form and order are tested here and the table refuses days that do not exist.
std::optional<std::chrono::sys_days> comparisonLenientDate(const QString& text) {
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2}")));
    if (!form.match(text).hasMatch()) {
        return std::nullopt;
    }
    const int year = text.first(4).toInt();
    const int month = text.sliced(5, 2).toInt();
    const int day = text.sliced(8, 2).toInt();
    // Month 0 is December of the year before.
    const int monthsFromYear = year * 12 + month - 1;
    const int carriedYear = monthsFromYear >= 0 ? monthsFromYear / 12 : (monthsFromYear - 11) / 12;
    const auto carriedMonth = static_cast<unsigned>(monthsFromYear - carriedYear * 12 + 1);
    return std::chrono::sys_days(std::chrono::year(carriedYear) / std::chrono::month(carriedMonth) /
                                 std::chrono::day(1)) +
           std::chrono::days(day - 1);
}

bool comparisonValidPeriod(const QString& start, const QString& endExclusive) {
    const auto first = comparisonLenientDate(start);
    const auto end = comparisonLenientDate(endExclusive);
    return first && end && *end > *first;
}

void validateComparison(const domain::SaveComparisonCommand::Fields& f) {
    const bool valid =
        validName(f.displayName) && isStableId(f.periodAPresetId) &&
        isStableId(f.periodBPresetId) && isStableId(f.basisId) &&
        comparisonValidPeriod(f.periodAStart, f.periodAEndExclusive) &&
        comparisonValidPeriod(f.periodBStart, f.periodBEndExclusive) &&
        validCanonicalJson(f.selectionJson, CanonicalJsonShape::map) &&
        validCanonicalJson(f.metricIdsJson, CanonicalJsonShape::list) &&
        validCanonicalJson(f.categoryIdsJson, CanonicalJsonShape::list) &&
        validCanonicalJson(f.provenanceFiltersJson, CanonicalJsonShape::list) &&
        validCanonicalJson(f.dateTagIdsJson, CanonicalJsonShape::list) &&
        // In canonical form the only empty list is "[]".
        f.metricIdsJson != QLatin1String("[]") &&
        !containsProhibitedConfiguration(f.selectionJson + f.metricIdsJson + f.categoryIdsJson +
                                         f.provenanceFiltersJson + f.dateTagIdsJson);
    if (!valid) {
        reject(ConfigurationHistoryFailureKind::invalidInput, "saved_comparison_input_invalid");
    }
}

ComparisonDefinition comparisonDefinitionOf(const domain::SaveComparisonCommand::Fields& f) {
    return {.periodAPresetId = f.periodAPresetId,
            .periodAStart = f.periodAStart,
            .periodAEndExclusive = f.periodAEndExclusive,
            .periodBPresetId = f.periodBPresetId,
            .periodBStart = f.periodBStart,
            .periodBEndExclusive = f.periodBEndExclusive,
            .scopeKind = domain::dashboardBindingKindName(f.scopeKind),
            .selectionJson = f.selectionJson,
            .metricIdsJson = f.metricIdsJson,
            .categoryIdsJson = f.categoryIdsJson,
            .basisId = f.basisId,
            .provenanceFiltersJson = f.provenanceFiltersJson,
            .dateTagIdsJson = f.dateTagIdsJson,
            .partialPeriods = f.partialPeriods,
            .equivalentPeriods = f.equivalentPeriods,
            .configurationVersion = f.configurationVersion};
}

ComparisonDefinition comparisonDefinitionOf(const StoredRow& stored) {
    const auto row =
        comparisonTypedRow<SavedComparisonRow>(stored, SavedComparisonRowsTable::instance());
    return {.periodAPresetId = row.periodAPresetId(),
            .periodAStart = row.periodAStart(),
            .periodAEndExclusive = row.periodAEndExclusive(),
            .periodBPresetId = row.periodBPresetId(),
            .periodBStart = row.periodBStart(),
            .periodBEndExclusive = row.periodBEndExclusive(),
            .scopeKind = row.scopeKind(),
            .selectionJson = row.selectionJson(),
            .metricIdsJson = row.metricIdsJson(),
            .categoryIdsJson = row.categoryIdsJson(),
            .basisId = row.basisId(),
            .provenanceFiltersJson = row.provenanceFiltersJson(),
            .dateTagIdsJson = row.dateTagIdsJson(),
            .partialPeriods = row.partialPeriods(),
            .equivalentPeriods = row.equivalentPeriods(),
            .configurationVersion = row.configurationVersion()};
}

void insertComparison(sqlite::Connection& connection, const DomainId& id,
                      const DomainId& portfolioId, const QString& name,
                      const ComparisonDefinition& d, const QString& at) {
    need(connection.run(
        "INSERT INTO saved_comparisons (id, portfolio_id, display_name, period_a_preset_id, "
        "period_a_start, period_a_end_exclusive, period_b_preset_id, period_b_start, "
        "period_b_end_exclusive, scope_kind, selection_json, metric_ids_json, category_ids_json, "
        "basis_id, provenance_filters_json, date_tag_ids_json, partial_periods, "
        "equivalent_periods, configuration_version, created_at, updated_at, archived_at) VALUES "
        "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL)",
        id.text(), portfolioId.text(), name.trimmed(), d.periodAPresetId, d.periodAStart,
        d.periodAEndExclusive, d.periodBPresetId, d.periodBStart, d.periodBEndExclusive,
        d.scopeKind, d.selectionJson, d.metricIdsJson, d.categoryIdsJson, d.basisId,
        d.provenanceFiltersJson, d.dateTagIdsJson, d.partialPeriods, d.equivalentPeriods,
        d.configurationVersion, at, at));
}

std::optional<StoredRow> comparisonRow(sqlite::Connection& connection, const DomainId& portfolioId,
                                       const DomainId& id) {
    return one(connection, "SELECT * FROM saved_comparisons WHERE id = ? AND portfolio_id = ?",
               id.text(), portfolioId.text());
}

StoredRow requireComparison(sqlite::Connection& connection, const DomainId& portfolioId,
                            const DomainId& id) {
    auto row = comparisonRow(connection, portfolioId, id);
    if (!row) {
        reject(ConfigurationHistoryFailureKind::notFound, "saved_comparison_not_found");
    }
    return std::move(*row);
}

// A comparison that the write just made or changed; its absence is a broken write.
SavedComparisonRecord comparisonReadBack(sqlite::Connection& connection,
                                         const DomainId& portfolioId, const DomainId& id) {
    auto row = comparisonRow(connection, portfolioId, id);
    if (!row) {
        persistence_raise::raiseInternal("saved_comparison_read_back_missing");
    }
    return comparisonOf(*row);
}

void requireComparisonActive(const StoredRow& row) {
    if (row.optionalText(QStringLiteral("archived_at"))) {
        reject(ConfigurationHistoryFailureKind::archived, "saved_comparison_archived");
    }
}

void requireComparisonVersion(const StoredRow& row, const Instant& expected) {
    if (row.text(QStringLiteral("updated_at")) != canonicalInstant(expected)) {
        reject(ConfigurationHistoryFailureKind::conflict, "saved_comparison_version_conflict");
    }
}

void requireComparisonReplayId(const StoredRow& row, const DomainId& id) {
    if (row.text(QStringLiteral("id")) != id.text()) {
        reject(ConfigurationHistoryFailureKind::conflict, "saved_comparison_correlation_conflict");
    }
}

void requireOneComparisonChange(const sqlite::Connection& connection) {
    if (connection.changes() != 1) {
        reject(ConfigurationHistoryFailureKind::conflict, "saved_comparison_version_conflict");
    }
}

// The comparison that an earlier command of the same correlation changed with this action.
std::optional<DomainId> comparisonAuditEntity(sqlite::Connection& connection,
                                              const ConfigurationMutationContext& context,
                                              const QString& actionKind) {
    const auto row =
        one(connection,
            "SELECT entity_id FROM audit_events WHERE portfolio_id = ? AND correlation_id = ? AND "
            "action_kind = ? AND entity_type = 'saved_comparison'",
            context.portfolioId().text(), context.auditCorrelationId().text(), actionKind);
    if (!row) {
        return std::nullopt;
    }
    return storedId(row->text(QStringLiteral("entity_id")));
}

// The replayed command's comparison, when it still exists.
std::optional<StoredRow> comparisonFromAudit(sqlite::Connection& connection,
                                             const ConfigurationMutationContext& context,
                                             const QString& actionKind) {
    const auto entity = comparisonAuditEntity(connection, context, actionKind);
    if (!entity) {
        return std::nullopt;
    }
    return comparisonRow(connection, context.portfolioId(), *entity);
}

// The occurred-at instant when the clock has passed the expected version, else one microsecond
// after it: every change moves updated_at strictly forward.
QString nextComparisonInstant(const Instant& expected, const Instant& occurredAt) {
    if (occurredAt > expected) {
        return canonicalInstant(occurredAt);
    }
    return canonicalInstant(
        Instant::fromMicrosecondsSinceEpoch(expected.microsecondsSinceEpoch() + 1));
}

}  // namespace

auto SqlConfigurationHistoryRepository::comparisons(const DomainId& portfolioId) const
    -> Result<QList<SavedComparisonRecord>> {
    return guard<QList<SavedComparisonRecord>>([&] {
        QList<SavedComparisonRecord> records;
        for (const StoredRow& row :
             all(database_->connection(),
                 "SELECT * FROM saved_comparisons WHERE portfolio_id = ? ORDER BY updated_at DESC, "
                 "id",
                 portfolioId.text())) {
            records.append(comparisonOf(row));
        }
        sortSavedAnalysesByLatestUpdate(records);
        return records;
    });
}

auto SqlConfigurationHistoryRepository::rankings(const DomainId& portfolioId) const
    -> Result<QList<SavedRankingRecord>> {
    return guard<QList<SavedRankingRecord>>([&] {
        QList<SavedRankingRecord> records;
        for (const StoredRow& row :
             all(database_->connection(),
                 "SELECT * FROM saved_rankings WHERE portfolio_id = ? ORDER BY updated_at DESC, id",
                 portfolioId.text())) {
            records.append(rankingOf(row));
        }
        sortSavedAnalysesByLatestUpdate(records);
        return records;
    });
}

auto SqlConfigurationHistoryRepository::saveComparison(const domain::SaveComparisonCommand& command)
    -> Result<SavedComparisonRecord> {
    return guard<SavedComparisonRecord>([&] {
        const auto& f = command.fields();
        validateComparison(f);
        sqlite::Connection& connection = database_->connection();
        return inWrite(connection, [&] {
            const QString action = QStringLiteral("savedComparisonCreated");
            if (const auto replay = comparisonFromAudit(connection, f.context, action)) {
                return comparisonOf(*replay);
            }
            const DomainId id = idGenerator_->next();
            insertComparison(connection, id, f.context.portfolioId(), f.displayName,
                             comparisonDefinitionOf(f), canonicalInstant(f.context.occurredAt()));
            appendAudit(connection, *idGenerator_, action, f.context, id, comparisonEntityType);
            return comparisonReadBack(connection, f.context.portfolioId(), id);
        });
    });
}

auto SqlConfigurationHistoryRepository::renameSavedComparison(
    const domain::RenameSavedComparisonCommand& command) -> Result<SavedComparisonRecord> {
    return guard<SavedComparisonRecord>([&] {
        const auto& f = command.fields();
        if (!validName(f.newName)) {
            reject(ConfigurationHistoryFailureKind::invalidInput, "saved_comparison_name_invalid");
        }
        sqlite::Connection& connection = database_->connection();
        return inWrite(connection, [&] {
            const QString action = QStringLiteral("savedComparisonRenamed");
            if (const auto replay = comparisonFromAudit(connection, f.context, action)) {
                requireComparisonReplayId(*replay, f.comparisonId);
                return comparisonOf(*replay);
            }
            const DomainId& portfolioId = f.context.portfolioId();
            const StoredRow row = requireComparison(connection, portfolioId, f.comparisonId);
            requireComparisonActive(row);
            requireComparisonVersion(row, f.expectedUpdatedAt);
            need(connection.run(
                "UPDATE saved_comparisons SET display_name = ?, updated_at = ? WHERE id = ? AND "
                "portfolio_id = ? AND updated_at = ? AND archived_at IS NULL",
                f.newName.trimmed(),
                nextComparisonInstant(f.expectedUpdatedAt, f.context.occurredAt()),
                f.comparisonId.text(), portfolioId.text(), canonicalInstant(f.expectedUpdatedAt)));
            requireOneComparisonChange(connection);
            appendAudit(connection, *idGenerator_, action, f.context, f.comparisonId,
                        comparisonEntityType);
            return comparisonReadBack(connection, portfolioId, f.comparisonId);
        });
    });
}

auto SqlConfigurationHistoryRepository::duplicateSavedComparison(
    const domain::DuplicateSavedComparisonCommand& command) -> Result<SavedComparisonRecord> {
    return guard<SavedComparisonRecord>([&] {
        const auto& f = command.fields();
        if (!validName(f.copyName)) {
            reject(ConfigurationHistoryFailureKind::invalidInput, "saved_comparison_name_invalid");
        }
        sqlite::Connection& connection = database_->connection();
        return inWrite(connection, [&] {
            const QString action = QStringLiteral("savedComparisonDuplicated");
            if (const auto replay = comparisonFromAudit(connection, f.context, action)) {
                return comparisonOf(*replay);
            }
            const DomainId& portfolioId = f.context.portfolioId();
            const StoredRow source =
                requireComparison(connection, portfolioId, f.sourceComparisonId);
            requireComparisonActive(source);
            const DomainId id = idGenerator_->next();
            insertComparison(connection, id, portfolioId, f.copyName,
                             comparisonDefinitionOf(source),
                             canonicalInstant(f.context.occurredAt()));
            appendAudit(connection, *idGenerator_, action, f.context, id, comparisonEntityType);
            return comparisonReadBack(connection, portfolioId, id);
        });
    });
}

auto SqlConfigurationHistoryRepository::setSavedComparisonArchived(
    const domain::SetSavedComparisonArchivedCommand& command) -> Result<SavedComparisonRecord> {
    return guard<SavedComparisonRecord>([&] {
        const auto& f = command.fields();
        sqlite::Connection& connection = database_->connection();
        return inWrite(connection, [&] {
            const QString action = f.archived ? QStringLiteral("savedComparisonArchived")
                                              : QStringLiteral("savedComparisonRestored");
            if (const auto replay = comparisonFromAudit(connection, f.context, action)) {
                requireComparisonReplayId(*replay, f.comparisonId);
                return comparisonOf(*replay);
            }
            const DomainId& portfolioId = f.context.portfolioId();
            const StoredRow row = requireComparison(connection, portfolioId, f.comparisonId);
            requireComparisonVersion(row, f.expectedUpdatedAt);
            if (row.optionalText(QStringLiteral("archived_at")).has_value() == f.archived) {
                return comparisonOf(row);
            }
            const QString next = nextComparisonInstant(f.expectedUpdatedAt, f.context.occurredAt());
            need(connection.run(
                "UPDATE saved_comparisons SET archived_at = ?, updated_at = ? WHERE id = ? AND "
                "portfolio_id = ? AND updated_at = ?",
                f.archived ? std::optional<QString>(next) : std::nullopt, next,
                f.comparisonId.text(), portfolioId.text(), canonicalInstant(f.expectedUpdatedAt)));
            requireOneComparisonChange(connection);
            appendAudit(connection, *idGenerator_, action, f.context, f.comparisonId,
                        comparisonEntityType);
            return comparisonReadBack(connection, portfolioId, f.comparisonId);
        });
    });
}

auto SqlConfigurationHistoryRepository::deleteSavedComparison(
    const domain::DeleteSavedComparisonCommand& command) -> Result<std::monostate> {
    return guard<std::monostate>([&] {
        const auto& f = command.fields();
        sqlite::Connection& connection = database_->connection();
        return inWrite(connection, [&] {
            const QString action = QStringLiteral("savedComparisonDeleted");
            if (const auto deleted = comparisonAuditEntity(connection, f.context, action)) {
                if (*deleted != f.comparisonId) {
                    reject(ConfigurationHistoryFailureKind::conflict,
                           "saved_comparison_correlation_conflict");
                }
                return std::monostate{};
            }
            const DomainId& portfolioId = f.context.portfolioId();
            const StoredRow row = requireComparison(connection, portfolioId, f.comparisonId);
            requireComparisonVersion(row, f.expectedUpdatedAt);
            // The event goes first; a delete that then changes nothing rolls it back.
            appendAudit(connection, *idGenerator_, action, f.context, f.comparisonId,
                        comparisonEntityType);
            need(connection.run(
                "DELETE FROM saved_comparisons WHERE id = ? AND portfolio_id = ? AND updated_at = "
                "?",
                f.comparisonId.text(), portfolioId.text(), canonicalInstant(f.expectedUpdatedAt)));
            requireOneComparisonChange(connection);
            return std::monostate{};
        });
    });
}

}  // namespace corvel::data
