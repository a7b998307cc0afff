#include "corvel_data/tables/scope_property_tables.h"

#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/core_workspace_tables.h"
#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <optional>

namespace corvel::data::scope_property_tables {

namespace {

using namespace schema_text;

// The next id, or the generator's refusal (a clock outside the id range) as an error value.
std::expected<QString, PersistenceError> nextId(domain::DomainIdGenerator& generator) {
    try {
        return generator.next().text();
    } catch (const domain::StateError& error) {
        return std::unexpected(
            PersistenceError(InternalPersistenceError(QString::fromUtf8(error.what()))));
    }
}

// A declared table written the older way: the primary key and references on the columns.
QString columnLevelCreateStatement(const TableDescriptor& table, const QString& name) {
    QStringList parts;
    for (const ColumnDescriptor& column : table.columns()) {
        QString part = u'"' + column.name + QStringLiteral("\" ") + column.sqlType +
                       (column.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
        if (table.primaryKey() == QStringList{column.name}) {
            part += QStringLiteral(" PRIMARY KEY");
        }
        if (!column.constraint.isEmpty()) {
            part += u' ' + column.constraint;
        }
        parts << part;
    }
    parts << table.tableConstraints();
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(name, parts.join(QStringLiteral(", ")));
}

struct StoredTrigger {
    QString name;
    QString sql;
};

std::expected<QList<StoredTrigger>, PersistenceError> storedTriggers(
    sqlite::Connection& connection) {
    auto statement = connection.prepare(
        "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND sql IS NOT NULL ORDER BY "
        "name");
    if (!statement) {
        return std::unexpected(PersistenceError(std::move(statement.error())));
    }
    QList<StoredTrigger> triggers;
    auto read = statement->forEach([&triggers](const sqlite::Statement& row) {
        triggers.append({row.columnText(0), row.columnText(1)});
    });
    if (!read) {
        return std::unexpected(PersistenceError(std::move(read.error())));
    }
    return triggers;
}

std::expected<void, PersistenceError> rebuildLegacyCore(sqlite::Connection& connection) {
    auto triggers = storedTriggers(connection);
    if (!triggers) {
        return std::unexpected(triggers.error());
    }
    for (const StoredTrigger& trigger : *triggers) {
        const QString quoted = QString(trigger.name).replace(u'"', QStringLiteral("\"\""));
        if (auto done = run(connection, QStringLiteral("DROP TRIGGER \"%1\"").arg(quoted)); !done) {
            return done;
        }
    }
    if (auto done = core_workspace_tables::upgradeAuditEventsActionConstraint(connection); !done) {
        return done;
    }
    if (auto done = canonicalizeLegacyScopeSchema(connection); !done) {
        return done;
    }
    if (auto done = createRepositoryContractIndexes(connection); !done) {
        return done;
    }
    for (const StoredTrigger& trigger : *triggers) {
        if (auto done = run(connection, trigger.sql); !done) {
            return done;
        }
    }
    return {};
}

}  // namespace

std::expected<void, PersistenceError> backfillUnambiguousAirbnbPropertyPlatforms(
    sqlite::Connection& connection, const std::function<domain::Instant()>& clock) {
    auto statement = connection.prepare(
        "SELECT DISTINCT p.portfolio_id, p.id FROM properties p JOIN import_listing_mappings m ON "
        "m.portfolio_id = p.portfolio_id AND m.property_id = p.id WHERE p.archived_at IS NULL AND "
        "m.status = 'active' AND m.state = 'confirmed' AND m.user_confirmed = 1 AND "
        "m.source_profile_id = 'airbnb_reservations_us_en' AND NOT EXISTS (SELECT 1 FROM "
        "property_listing_platforms l WHERE l.portfolio_id = p.portfolio_id AND l.property_id = "
        "p.id AND l.platform_key = 'airbnb' AND l.archived_at IS NULL) ORDER BY p.portfolio_id, "
        "p.id");
    if (!statement) {
        return std::unexpected(PersistenceError(std::move(statement.error())));
    }
    QList<std::pair<QString, QString>> properties;
    auto read = statement->forEach([&properties](const sqlite::Statement& row) {
        properties.append({row.columnText(0), row.columnText(1)});
    });
    if (!read) {
        return std::unexpected(PersistenceError(std::move(read.error())));
    }
    if (properties.isEmpty()) {
        return {};
    }
    const QString now = canonicalInstant(clock());
    domain::DomainIdGenerator generator(clock);
    for (const auto& [portfolio, property] : properties) {
        auto id = nextId(generator);
        if (!id) {
            return std::unexpected(id.error());
        }
        auto inserted = connection.run(
            "INSERT INTO property_listing_platforms (id, portfolio_id, property_id, platform_key, "
            "display_label, is_custom, version, created_at, updated_at, archived_at) VALUES (?, "
            "?, ?, 'airbnb', 'Airbnb', 0, 1, ?4, ?4, NULL)",
            *id, portfolio, property, now);
        if (!inserted) {
            return std::unexpected(PersistenceError(std::move(inserted.error())));
        }
    }
    return {};
}

std::expected<void, PersistenceError> applyPropertyInitialAreaMigration(
    sqlite::Connection& connection, const std::function<domain::Instant()>& clock) {
    // Profiles created in the same operation as their property (by the audit pair of one
    // correlation), starting within a day of that moment, first of their property.
    auto statement = connection.prepare(
        "SELECT p.id, p.portfolio_id, p.effective_from FROM property_use_profiles p JOIN "
        "properties r ON r.id = p.property_id AND r.portfolio_id = p.portfolio_id WHERE "
        "p.created_at = r.created_at AND p.source_kind = 'user' AND p.archived_at IS NULL AND "
        "r.archived_at IS NULL AND p.effective_from <> '0001-01-01' AND "
        "abs(julianday(p.effective_from) - julianday(date(p.created_at))) <= 1 AND NOT EXISTS "
        "(SELECT 1 FROM property_use_profiles o WHERE o.property_id = p.property_id AND o.id <> "
        "p.id AND o.effective_from <= p.effective_from) AND EXISTS (SELECT 1 FROM audit_events a "
        "JOIN audit_events b ON b.correlation_id = a.correlation_id AND b.portfolio_id = "
        "a.portfolio_id WHERE a.portfolio_id = p.portfolio_id AND a.entity_id = p.id AND "
        "a.entity_type = 'property_use_profile' AND a.action_kind = 'propertyUseProfileSaved' AND "
        "a.occurred_at = p.created_at AND json_extract(a.metadata_json, '$.operation') = "
        "'property_use_create' AND b.entity_id = r.id AND b.entity_type = 'property' AND "
        "b.action_kind = 'propertyCreated' AND b.occurred_at = r.created_at) ORDER BY "
        "p.portfolio_id, p.property_id, p.id");
    if (!statement) {
        return std::unexpected(PersistenceError(std::move(statement.error())));
    }
    struct Candidate {
        QString id;
        QString portfolio;
        QString effectiveFrom;
    };
    QList<Candidate> candidates;
    auto read = statement->forEach([&candidates](const sqlite::Statement& row) {
        candidates.append({row.columnText(0), row.columnText(1), row.columnText(2)});
    });
    if (!read) {
        return std::unexpected(PersistenceError(std::move(read.error())));
    }
    if (candidates.isEmpty()) {
        return {};
    }
    const QString historyTrigger = QStringLiteral("property_use_profiles_immutable_history");
    auto saved = storedSql(connection, QStringLiteral("trigger"), historyTrigger);
    if (!saved) {
        return std::unexpected(saved.error());
    }
    if (!saved->has_value()) {
        return std::unexpected(PersistenceError(
            InternalPersistenceError(historyTrigger + QStringLiteral(" is missing"))));
    }
    if (auto dropped = run(connection, QStringLiteral("DROP TRIGGER ") + historyTrigger);
        !dropped) {
        return dropped;
    }
    domain::DomainIdGenerator generator(clock);
    for (const Candidate& candidate : candidates) {
        auto moved = connection.run(
            "UPDATE property_use_profiles SET effective_from = '0001-01-01' WHERE id = ?",
            candidate.id);
        if (!moved) {
            return std::unexpected(PersistenceError(std::move(moved.error())));
        }
        auto eventId = nextId(generator);
        if (!eventId) {
            return std::unexpected(eventId.error());
        }
        auto correlationId = nextId(generator);
        if (!correlationId) {
            return std::unexpected(correlationId.error());
        }
        auto audited = connection.run(
            "INSERT INTO audit_events (id, portfolio_id, occurred_at, actor_kind, action_kind, "
            "entity_type, entity_id, correlation_id, metadata_json) VALUES (?, ?, ?, 'system', "
            "'propertyUseProfileSaved', 'property_use_profile', ?, ?, json_object('operation', "
            "'property_initial_area_history', 'schema_version', '38', 'reason_code', "
            "'initial_setup_date_' || ?))",
            *eventId, candidate.portfolio, canonicalInstant(clock()), candidate.id, *correlationId,
            candidate.effectiveFrom);
        if (!audited) {
            return std::unexpected(PersistenceError(std::move(audited.error())));
        }
    }
    return run(connection, **saved);
}

std::expected<void, PersistenceError> canonicalizeLegacyScopeSchema(
    sqlite::Connection& connection) {
    const QList<const TableDescriptor*> tables{&propertyScopeRows(), &propertyGroupScopeRows(),
                                               &propertyGroupMembershipScopeRows(),
                                               &activeScopePreferenceRows()};
    QStringList statements;
    for (const TableDescriptor* table : tables) {
        const QString copy = table->name() + QStringLiteral("_v12");
        const QString columns = table->columnNames().join(QStringLiteral(", "));
        statements << columnLevelCreateStatement(*table, copy)
                   << QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                          .arg(copy, columns, table->name());
    }
    for (const char* table : {"property_group_memberships", "active_scope_preferences",
                              "property_groups", "properties"}) {
        statements << QStringLiteral("DROP TABLE %1").arg(QString::fromLatin1(table));
    }
    for (const TableDescriptor* table : tables) {
        statements << QStringLiteral("ALTER TABLE %1_v12 RENAME TO %1").arg(table->name());
    }
    if (auto done = run(connection, statements); !done) {
        return done;
    }
    return createScopeIndexes(connection);
}

std::expected<void, PersistenceError> canonicalizeLegacyCoreSchema(sqlite::Connection& connection) {
    if (auto off = connection.setForeignKeys(false); !off) {
        return std::unexpected(PersistenceError(std::move(off.error())));
    }
    auto rebuilt = rebuildLegacyCore(connection);
    auto on = connection.setForeignKeys(true);
    if (!rebuilt) {
        return rebuilt;
    }
    if (!on) {
        return std::unexpected(PersistenceError(std::move(on.error())));
    }
    return {};
}

std::expected<void, PersistenceError> applyPropertyGroupPersistenceMigration(
    sqlite::Connection& connection) {
    auto hasNotes = hasColumn(connection, QStringLiteral("property_group_lifecycle_extensions"),
                              QStringLiteral("notes"));
    if (!hasNotes) {
        return std::unexpected(hasNotes.error());
    }
    QStringList statements;
    if (!*hasNotes) {
        statements << QStringLiteral(
                          "ALTER TABLE property_group_lifecycle_extensions ADD COLUMN ") +
                          propertyGroupNotesColumnDefinition();
    }
    // Groups without an extension row are numbered per portfolio by (created_at, id) and placed
    // after the portfolio's largest display order (or from 0).
    statements << QStringLiteral(
                      "INSERT INTO property_group_lifecycle_extensions (property_group_id, "
                      "portfolio_id, display_order, version, updated_at, notes) SELECT g.id, "
                      "g.portfolio_id, ifnull((SELECT max(e.display_order) + 1 FROM "
                      "property_group_lifecycle_extensions e WHERE e.portfolio_id = "
                      "g.portfolio_id), 0) + row_number() OVER (PARTITION BY g.portfolio_id ORDER "
                      "BY %1, g.id) - 1, 1, g.updated_at, NULL FROM property_groups g "
                      "WHERE NOT EXISTS (SELECT 1 FROM property_group_lifecycle_extensions e WHERE "
                      "e.property_group_id = g.id) ORDER BY g.portfolio_id, %1, g.id")
                      .arg(schema_text::instantOrderKey(QStringLiteral("g.created_at")))
               << QStringLiteral("DROP TRIGGER IF EXISTS property_groups_reject_delete");
    return run(connection, statements);
}

}  // namespace corvel::data::scope_property_tables
