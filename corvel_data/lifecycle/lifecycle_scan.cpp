#include "corvel_data/lifecycle/lifecycle_scan.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/persistence/persistence_raise.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace corvel::data::lifecycle_scan {

namespace {

using base::JsonArray;
using base::JsonObject;
using base::JsonValue;
using domain::LifecycleEntityKind;
using domain::LifecycleImpact;
using domain::LifecycleOperationKind;
using persistence_raise::need;

// The state select of a kind, returning the seven text columns, and the qualifier of its
// portfolio_id and id columns.
struct StateSql {
    const char* select;
    const char* qualifier;
    const char* table;
};

StateSql stateSqlOf(LifecycleEntityKind kind) {
    switch (kind) {
        case LifecycleEntityKind::property:
            return {
                "SELECT CAST(id AS TEXT), CAST(display_name AS TEXT), "
                "CAST(ifnull(source_listing_key, '') AS TEXT), 'custom', CAST(archived_at AS "
                "TEXT), "
                "CAST(updated_at AS TEXT), '' FROM properties",
                "", "properties"};
        case LifecycleEntityKind::propertyGroup:
            return {
                "SELECT CAST(group_row.id AS TEXT), CAST(group_row.display_name AS TEXT), '', "
                "'custom', CAST(group_row.archived_at AS TEXT), printf('%s|%d|%d|%s', "
                "group_row.updated_at, ifnull(extension_row.display_order, -1), "
                "ifnull(extension_row.version, 0), ifnull(extension_row.updated_at, '')), '' "
                "FROM property_groups AS group_row LEFT JOIN property_group_lifecycle_extensions "
                "AS extension_row ON extension_row.property_group_id = group_row.id",
                "group_row.", "property_groups"};
        case LifecycleEntityKind::expenseCategory:
            return {
                "SELECT CAST(id AS TEXT), CAST(display_name AS TEXT), "
                "CAST(ifnull(built_in_key, '') AS TEXT), CAST(origin AS TEXT), "
                "CAST(archived_at AS TEXT), CAST(updated_at AS TEXT), '' FROM expense_categories",
                "", "expense_categories"};
        case LifecycleEntityKind::dashboard:
            return {
                "SELECT CAST(id AS TEXT), CAST(display_name AS TEXT), "
                "CAST(stable_dashboard_id AS TEXT), CAST(kind AS TEXT), CAST(archived_at AS TEXT), "
                "CAST(updated_at AS TEXT), CAST(binding_kind AS TEXT) FROM dashboard_definitions",
                "", "dashboard_definitions"};
        case LifecycleEntityKind::dateTag:
            return {
                "SELECT CAST(id AS TEXT), CAST(display_name AS TEXT), CAST(stable_tag_id AS TEXT), "
                "'history', CAST(archived_at AS TEXT), CAST(updated_at AS TEXT), '' FROM date_tags",
                "", "date_tags"};
        case LifecycleEntityKind::localMetricTarget:
            return {
                "SELECT CAST(id AS TEXT), CAST(metric_id AS TEXT), CAST(metric_id AS TEXT), "
                "'history', CAST(archived_at AS TEXT), CAST(created_at AS TEXT), "
                "CAST(scope_kind AS TEXT) FROM local_metric_targets",
                "", "local_metric_targets"};
        case LifecycleEntityKind::documentMapping:
            return {
                "SELECT CAST(id AS TEXT), CAST(source_key AS TEXT), CAST(source_key AS TEXT), "
                "'mapping', CAST(archived_at AS TEXT), CAST(updated_at AS TEXT), CAST(kind AS "
                "TEXT) "
                "FROM document_local_mappings",
                "", "document_local_mappings"};
    }
    Q_UNREACHABLE();
}

EntityState stateFromRow(const sqlite::Statement& row) {
    EntityState state;
    state.id = row.columnText(0);
    state.displayName = row.columnText(1);
    state.stableKey = row.columnText(2);
    state.origin = row.columnText(3);
    if (!row.isNull(4)) {
        state.archivedAt = row.columnText(4);
    }
    state.revision = row.columnText(5);
    state.conflictKind = row.columnText(6);
    return state;
}

QList<EntityState> readStates(sqlite::Connection& connection, LifecycleEntityKind kind,
                              const domain::DomainId& portfolioId, const QString* id) {
    const StateSql sql = stateSqlOf(kind);
    const QString qualifier = QString::fromLatin1(sql.qualifier);
    QString text = QString::fromLatin1(sql.select) + QStringLiteral(" WHERE ") + qualifier +
                   QStringLiteral("portfolio_id = ?");
    text += id != nullptr ? QStringLiteral(" AND ") + qualifier + QStringLiteral("id = ?")
                          : QStringLiteral(" ORDER BY ") + qualifier + QStringLiteral("id");
    auto statement = need(connection.prepareCached(text.toUtf8()));
    statement.bind(1, portfolioId.text());
    if (id != nullptr) {
        statement.bind(2, *id);
    }
    QList<EntityState> states;
    need(
        statement.forEach([&](const sqlite::Statement& row) { states.append(stateFromRow(row)); }));
    return states;
}

const QRegularExpression& lifecycleIdentifier() {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9_]*")));
    return pattern;
}

bool skippedTable(const QString& table) {
    static const QSet<QString> skipped{
        QStringLiteral("audit_events"),
        QStringLiteral("migration_history"),
        QStringLiteral("property_group_lifecycle_extensions"),
        QStringLiteral("property_lifecycle_extensions"),
        QStringLiteral("schema_metadata"),
        QStringLiteral("sqlite_sequence"),
    };
    return skipped.contains(table) || !lifecycleIdentifier().match(table).hasMatch();
}

bool referenceColumn(const QString& column) {
    return column != QStringLiteral("id") && column != QStringLiteral("portfolio_id") &&
           (column.endsWith(QStringLiteral("_id")) || column.endsWith(QStringLiteral("_json"))) &&
           lifecycleIdentifier().match(column).hasMatch();
}

QStringList encodedScopeReferences(LifecycleEntityKind kind, const QString& id) {
    if (kind == LifecycleEntityKind::property) {
        return {QStringLiteral("property|%1|exclude").arg(id),
                QStringLiteral("property|%1|include_explicit_target").arg(id),
                QStringLiteral("property:%1").arg(id)};
    }
    if (kind == LifecycleEntityKind::propertyGroup) {
        return {QStringLiteral("property_group|%1|exclude").arg(id),
                QStringLiteral("property_group|%1|include_explicit_target").arg(id),
                QStringLiteral("group:%1").arg(id)};
    }
    return {};
}

// Every relation "<table>.<column>" holding the id, with the stable ids of its rows, sorted by
// relation. Names reach the SQL text only after passing the identifier pattern; the table's
// columns are read through pragma_table_info with the name bound.
QList<LifecycleImpact> references(sqlite::Connection& connection, LifecycleEntityKind kind,
                                  LifecycleOperationKind operation, const QString& id) {
    QStringList tables;
    {
        auto statement = need(connection.prepareCached(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
            "ORDER BY name"));
        need(statement.forEach([&](const sqlite::Statement& row) { tables << row.columnText(0); }));
    }
    QList<LifecycleImpact> impacts;
    for (const QString& table : tables) {
        if (skippedTable(table)) {
            continue;
        }
        QStringList columns;
        {
            auto statement = need(
                connection.prepareCached("SELECT name FROM pragma_table_info(?) ORDER BY cid"));
            statement.bind(1, table);
            need(statement.forEach(
                [&](const sqlite::Statement& row) { columns << row.columnText(0); }));
        }
        const QString stable = columns.contains(QStringLiteral("id")) ? QStringLiteral("id")
                               : columns.contains(QStringLiteral("portfolio_id"))
                                   ? QStringLiteral("portfolio_id")
                                   : QStringLiteral("rowid");
        for (const QString& column : columns) {
            if (!referenceColumn(column)) {
                continue;
            }
            QStringList values{id};
            if (table == QStringLiteral("scope_preference_extensions") &&
                column == QStringLiteral("recent_scope_refs_json")) {
                values += encodedScopeReferences(kind, id);
            }
            QString condition;
            QStringList bound{id};
            if (column.endsWith(QStringLiteral("_json"))) {
                QStringList holes;
                for (const QString& value : values) {
                    holes << QStringLiteral("?");
                    bound << value;
                }
                condition = QStringLiteral(
                                "(CAST(\"%1\" AS TEXT) = ? OR (json_valid(\"%1\") AND EXISTS "
                                "(SELECT 1 FROM json_tree(\"%1\") AS value WHERE value.value IN "
                                "(%2))))")
                                .arg(column, holes.join(QStringLiteral(", ")));
            } else {
                condition = QStringLiteral("CAST(\"%1\" AS TEXT) = ?").arg(column);
            }
            // A dashboard's own widgets do not keep it from being deleted.
            if (kind == LifecycleEntityKind::dashboard &&
                operation == LifecycleOperationKind::hardDelete &&
                table == QStringLiteral("dashboard_widget_instances")) {
                condition += QStringLiteral(" AND \"dashboard_id\" <> ?");
                bound << id;
            }
            const QString sql = QStringLiteral(
                                    "SELECT DISTINCT CAST(\"%1\" AS TEXT) AS stable_id "
                                    "FROM \"%2\" WHERE %3 ORDER BY stable_id")
                                    .arg(stable, table, condition);
            auto statement = need(connection.prepare(sql.toUtf8()));
            for (int index = 0; index < bound.size(); ++index) {
                statement.bind(index + 1, bound[index]);
            }
            QStringList ids;
            need(
                statement.forEach([&](const sqlite::Statement& row) { ids << row.columnText(0); }));
            if (!ids.isEmpty()) {
                std::ranges::sort(ids);
                auto impact = LifecycleImpact::create(table + QLatin1Char('.') + column, ids);
                if (!impact) {
                    persistence_raise::raiseInternal("lifecycle impact");
                }
                impacts.append(std::move(*impact));
            }
        }
    }
    std::ranges::stable_sort(impacts, [](const LifecycleImpact& a, const LifecycleImpact& b) {
        return a.relation() < b.relation();
    });
    return impacts;
}

bool restoreCollides(sqlite::Connection& connection, LifecycleEntityKind kind,
                     const domain::DomainId& portfolioId, const EntityState& state) {
    const QString table = QString::fromLatin1(stateSqlOf(kind).table);
    QString condition;
    QStringList bound;
    switch (kind) {
        case LifecycleEntityKind::property:
            condition = QStringLiteral(
                "(lower(display_name) = lower(?) OR (? <> '' AND "
                "source_listing_key = ?))");
            bound = {state.displayName, state.stableKey, state.stableKey};
            break;
        case LifecycleEntityKind::documentMapping:
            condition = QStringLiteral("(source_key = ? AND kind = ?)");
            bound = {state.stableKey, state.conflictKind};
            break;
        default:
            condition = QStringLiteral("lower(display_name) = lower(?)");
            bound = {state.displayName};
            break;
    }
    const QString sql = QStringLiteral(
                            "SELECT count(*) AS count FROM \"%1\" WHERE portfolio_id = ? "
                            "AND id <> ? AND archived_at IS NULL AND (%2)")
                            .arg(table, condition);
    auto statement = need(connection.prepareCached(sql.toUtf8()));
    statement.bind(1, portfolioId.text());
    statement.bind(2, state.id);
    for (int index = 0; index < bound.size(); ++index) {
        statement.bind(index + 3, bound[index]);
    }
    std::int64_t count = 0;
    need(statement.forEach([&](const sqlite::Statement& row) { count = row.columnInt64(0); }));
    return count > 0;
}

bool restorable(LifecycleEntityKind kind) {
    return kind != LifecycleEntityKind::dateTag && kind != LifecycleEntityKind::localMetricTarget;
}

QStringList blockingCodes(sqlite::Connection& connection, LifecycleEntityKind kind,
                          LifecycleOperationKind operation, const domain::DomainId& portfolioId,
                          const EntityState& entity, const QList<LifecycleImpact>& impacts,
                          const std::optional<domain::DomainId>& replacementId,
                          const std::optional<EntityState>& replacement) {
    QStringList codes;
    switch (operation) {
        case LifecycleOperationKind::archive:
            if (entity.archivedAt) {
                codes << QStringLiteral("entity_already_archived");
            }
            break;
        case LifecycleOperationKind::restore:
            if (!entity.archivedAt) {
                codes << QStringLiteral("entity_not_archived");
            } else if (!restorable(kind)) {
                codes << QStringLiteral("restore_not_supported");
            } else if (restoreCollides(connection, kind, portfolioId, entity)) {
                codes << QStringLiteral("restore_conflict");
            }
            break;
        case LifecycleOperationKind::hardDelete: {
            const bool referred = std::ranges::any_of(impacts, [](const LifecycleImpact& impact) {
                return impact.relation() != LifecycleImpact::entityRelation && impact.count() > 0;
            });
            if (referred) {
                codes << QStringLiteral("surviving_references");
            }
            const bool customDeletable = (kind == LifecycleEntityKind::expenseCategory ||
                                          kind == LifecycleEntityKind::dashboard) &&
                                         entity.origin == QStringLiteral("custom");
            if (kind != LifecycleEntityKind::propertyGroup && !customDeletable) {
                codes << QStringLiteral("hard_delete_policy_denied");
            }
            break;
        }
        case LifecycleOperationKind::remap:
        case LifecycleOperationKind::reassign: {
            if (operation == LifecycleOperationKind::remap &&
                kind != LifecycleEntityKind::expenseCategory) {
                codes << QStringLiteral("remap_kind_invalid");
            }
            if (operation == LifecycleOperationKind::reassign &&
                kind != LifecycleEntityKind::property &&
                kind != LifecycleEntityKind::propertyGroup) {
                codes << QStringLiteral("reassignment_kind_invalid");
            }
            if (!replacement || !replacementId || replacement->id == entity.id ||
                replacement->archivedAt) {
                codes << QStringLiteral("replacement_invalid");
            }
            break;
        }
    }
    std::ranges::sort(codes);
    return codes;
}

JsonArray impactsJson(const QList<LifecycleImpact>& impacts) {
    JsonArray list;
    for (const LifecycleImpact& impact : impacts) {
        JsonArray ids;
        for (const QString& id : impact.stableIds()) {
            ids.append(id);
        }
        list.append(JsonObject{{QStringLiteral("relation"), impact.relation()},
                               {QStringLiteral("stable_ids"), ids}});
    }
    return list;
}

JsonArray textList(const QStringList& texts) {
    JsonArray list;
    for (const QString& text : texts) {
        list.append(text);
    }
    return list;
}

}  // namespace

JsonObject EntityState::canonical() const {
    return JsonObject{
        {QStringLiteral("archived_at"), archivedAt ? JsonValue(*archivedAt) : JsonValue()},
        {QStringLiteral("conflict_kind"), conflictKind},
        {QStringLiteral("display_name"), displayName},
        {QStringLiteral("id"), id},
        {QStringLiteral("origin"), origin},
        {QStringLiteral("revision"), revision},
        {QStringLiteral("stable_key"), stableKey},
    };
}

QString hashOf(const JsonValue& value) {
    return base::Sha256::hexDigest(base::writeCompactJson(value));
}

std::optional<EntityState> readState(sqlite::Connection& connection, LifecycleEntityKind kind,
                                     const domain::DomainId& portfolioId, const QString& id) {
    QList<EntityState> states = readStates(connection, kind, portfolioId, &id);
    if (states.isEmpty()) {
        return std::nullopt;
    }
    return states.first();
}

domain::LifecycleImpactPreview buildPreview(sqlite::Connection& connection,
                                            const domain::DomainId& portfolioId,
                                            LifecycleEntityKind kind,
                                            const domain::DomainId& entityId,
                                            LifecycleOperationKind operation,
                                            const std::optional<domain::DomainId>& replacementId) {
    const std::optional<EntityState> entity =
        readState(connection, kind, portfolioId, entityId.text());
    if (!entity) {
        throw RuleViolation{domain::lifecycle_failures::entityNotFound()};
    }
    QList<LifecycleImpact> impacts = references(connection, kind, operation, entityId.text());
    impacts.prepend(*LifecycleImpact::create(LifecycleImpact::entityRelation, {entityId.text()}));

    std::optional<EntityState> replacement;
    QList<LifecycleImpact> replacementImpacts;
    if (replacementId) {
        replacement = readState(connection, kind, portfolioId, replacementId->text());
        if (replacement) {
            replacementImpacts = references(connection, kind, operation, replacementId->text());
        }
    }
    const QStringList codes = blockingCodes(connection, kind, operation, portfolioId, *entity,
                                            impacts, replacementId, replacement);

    JsonArray names;
    for (const EntityState& state : readStates(connection, kind, portfolioId, nullptr)) {
        names.append(state.canonical());
    }
    const QString sourceRevision = hashOf(JsonObject{
        {QStringLiteral("entity"), entity->canonical()},
        {QStringLiteral("impacts"), impactsJson(impacts)},
        {QStringLiteral("namespace"), names},
        {QStringLiteral("replacement"),
         replacement ? JsonValue(replacement->canonical()) : JsonValue()},
        {QStringLiteral("replacement_impacts"), impactsJson(replacementImpacts)},
    });
    QStringList referenced;
    for (const LifecycleImpact& impact : impacts) {
        referenced += impact.stableIds();
    }
    referenced.removeDuplicates();
    std::ranges::sort(referenced);
    const QString fingerprint = hashOf(JsonObject{
        {QStringLiteral("blocking_codes"), textList(codes)},
        {QStringLiteral("entity_id"), entityId.text()},
        {QStringLiteral("entity_kind"), domain::lifecycleEntityKindName(kind)},
        {QStringLiteral("operation"), domain::lifecycleOperationKindName(operation)},
        {QStringLiteral("policy_version"), domain::LifecycleImpactPreview::policyVersionV1},
        {QStringLiteral("referenced_ids"), textList(referenced)},
        {QStringLiteral("replacement_id"),
         replacementId ? JsonValue(replacementId->text()) : JsonValue()},
        {QStringLiteral("source_revision"), sourceRevision},
    });
    auto preview = domain::LifecycleImpactPreview::create({
        .portfolioId = portfolioId,
        .entityKind = kind,
        .entityId = entityId,
        .operation = operation,
        .replacementId = replacementId,
        .policyVersion = domain::LifecycleImpactPreview::policyVersionV1,
        .impacts = std::move(impacts),
        .blockingCodes = codes,
        .fingerprint = fingerprint,
    });
    if (!preview) {
        persistence_raise::raiseInternal("lifecycle preview");
    }
    return std::move(*preview);
}

void appendAudit(sqlite::Connection& connection, domain::DomainIdGenerator& ids,
                 const domain::DomainId& portfolioId, const domain::Instant& at,
                 const char* actionKind, LifecycleEntityKind kind, const domain::DomainId& entityId,
                 const domain::DomainId& correlationId, const JsonObject& metadata) {
    need(connection.run(
        "INSERT INTO audit_events (id, portfolio_id, occurred_at, actor_kind, action_kind, "
        "entity_type, entity_id, correlation_id, metadata_json) VALUES (?, ?, ?, 'user', ?, ?, "
        "?, ?, ?)",
        ids.next().text(), portfolioId.text(), at.toCanonicalText(), actionKind,
        QStringLiteral("lifecycle_") + domain::lifecycleEntityKindName(kind), entityId.text(),
        correlationId.text(), QString::fromUtf8(base::writeCompactJson(metadata))));
}

}  // namespace corvel::data::lifecycle_scan
