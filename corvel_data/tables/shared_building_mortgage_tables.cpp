#include "corvel_data/tables/shared_building_mortgage_tables.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/rental_use_tables.h"
#include "corvel_data/tables/schema_text.h"
#include "corvel_data/tables/stage_a_allocation_tables.h"

namespace corvel::data::shared_building_mortgage_tables {

namespace {

using namespace schema_steps;
using namespace schema_text;

const QString idCheck = QStringLiteral(
    "CHECK(length(id)=36 AND id=lower(id) AND substr(id,15,1)='7' AND substr(id,20,1) IN "
    "('8','9','a','b'))");
const QString propertyColumn =
    QStringLiteral("property_id TEXT NOT NULL REFERENCES properties(id) ON DELETE RESTRICT");
const QString buildingColumns = QStringLiteral(
    "property_id TEXT NULL REFERENCES properties(id) ON DELETE RESTRICT, building_group_id TEXT "
    "NULL REFERENCES property_groups(id) ON DELETE RESTRICT");
const QString targetCheck = QStringLiteral(
    ", CHECK ((property_id IS NOT NULL AND building_group_id IS NULL) OR (property_id IS NULL AND "
    "building_group_id IS NOT NULL)))");
const QString obligationTargetFragment = QStringLiteral("NEW.property_id<>OLD.property_id");
const QString obligationTargetReplacement = QStringLiteral(
    "(NEW.property_id IS NOT OLD.property_id OR NEW.building_group_id IS NOT "
    "OLD.building_group_id)");

const QString portfolioColumn =
    QStringLiteral("portfolio_id TEXT NOT NULL REFERENCES portfolios(id) ON DELETE RESTRICT");
const QString currencyColumn = QStringLiteral(
    "currency_code TEXT NOT NULL CHECK(length(currency_code)=3 AND "
    "currency_code=upper(currency_code))");

QString obligationsStatement() {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS mortgage_obligations (") +
           QStringList{
               QStringLiteral("id TEXT NOT NULL PRIMARY KEY"),
               portfolioColumn,
               propertyColumn,
               currencyColumn,
               QStringLiteral("kind TEXT NOT NULL CHECK(kind IN "
                              "('loan','propertyTax','propertyInsurance','mortgageInsurance'))"),
               QStringLiteral(
                   "display_name TEXT NOT NULL CHECK(length(display_name) BETWEEN 1 AND 160)"),
               QStringLiteral("version INTEGER NOT NULL CHECK(version>=1)"),
               QStringLiteral("coverage_start TEXT NULL"),
               QStringLiteral("coverage_end TEXT NULL"),
               QStringLiteral(
                   "coverage_reviewed INTEGER NOT NULL CHECK(coverage_reviewed IN (0,1))"),
               instantColumn("created_at"),
               instantColumn("updated_at"),
               QStringLiteral("archived_at TEXT NULL ") +
                   nullableInstantCheck(QStringLiteral("archived_at")),
               idCheck,
               QStringLiteral(
                   "CHECK((coverage_start IS NULL AND coverage_end IS NULL AND "
                   "coverage_reviewed=0) OR (coverage_start IS NOT NULL AND coverage_end IS NOT "
                   "NULL AND date(coverage_start)=coverage_start AND "
                   "date(coverage_end)=coverage_end AND coverage_start<=coverage_end))"),
           }
               .join(QStringLiteral(", ")) +
           u')';
}

QString amountColumn(const char* column) {
    return QStringLiteral("%1 INTEGER NULL CHECK(%1 IS NULL OR %1>=0)").arg(QLatin1String(column));
}

QString recordsStatement() {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS mortgage_records (") +
           QStringList{
               QStringLiteral("id TEXT NOT NULL PRIMARY KEY"),
               portfolioColumn,
               propertyColumn,
               QStringLiteral(
                   "kind TEXT NOT NULL CHECK(kind IN ('monthlyStatement','annualDocument'))"),
               QStringLiteral("revision INTEGER NOT NULL CHECK(revision>=1)"),
               QStringLiteral(
                   "state TEXT NOT NULL CHECK(state IN ('active','archived','deleted'))"),
               currencyColumn,
               QStringLiteral(
                   "statement_date TEXT NOT NULL CHECK(date(statement_date)=statement_date)"),
               QStringLiteral("payment_date TEXT NULL CHECK(payment_date IS NULL OR "
                              "date(payment_date)=payment_date)"),
               QStringLiteral("obligation_id TEXT NULL REFERENCES mortgage_obligations(id) ON "
                              "DELETE RESTRICT"),
               QStringLiteral("provider_id TEXT NULL REFERENCES "
                              "counterparty_directory_entries(id) ON DELETE RESTRICT"),
               QStringLiteral(
                   "provider_label TEXT NOT NULL CHECK(length(provider_label) BETWEEN 1 AND 160)"),
               amountColumn("principal_minor"),
               amountColumn("interest_minor"),
               amountColumn("escrow_minor"),
               QStringLiteral("amount_evidence TEXT NOT NULL CHECK(amount_evidence IN "
                              "('appliedPayment','amountDue','yearToDate','estimate'))"),
               QStringLiteral("reporting_year INTEGER NULL CHECK(reporting_year IS NULL OR "
                              "reporting_year BETWEEN 1 AND 9999)"),
               QStringLiteral("coverage_start TEXT NULL"),
               QStringLiteral("coverage_end TEXT NULL"),
               QStringLiteral("categories_json TEXT NOT NULL CHECK(json_valid(categories_json) "
                              "AND json_type(categories_json)='array')"),
               QStringLiteral("source_attachment_id TEXT NULL REFERENCES attachment_metadata(id) "
                              "ON DELETE RESTRICT"),
               QStringLiteral("source_revision_id TEXT NULL REFERENCES attachment_revisions(id) "
                              "ON DELETE RESTRICT"),
               QStringLiteral("source_fingerprint TEXT NULL CHECK(source_fingerprint IS NULL OR "
                              "(length(source_fingerprint)=64 AND "
                              "source_fingerprint=lower(source_fingerprint)))"),
               QStringLiteral("notes TEXT NOT NULL CHECK(length(notes)<=2000)"),
               instantColumn("created_at"),
               instantColumn("updated_at"),
               idCheck,
               QStringLiteral(
                   "CHECK((source_attachment_id IS NULL AND source_revision_id IS NULL AND "
                   "source_fingerprint IS NULL) OR (source_attachment_id IS NOT NULL AND "
                   "source_revision_id IS NOT NULL AND source_fingerprint IS NOT NULL))"),
               QStringLiteral(
                   "CHECK((kind='monthlyStatement' AND obligation_id IS NOT NULL AND "
                   "interest_minor IS NOT NULL AND escrow_minor IS NOT NULL AND reporting_year IS "
                   "NULL AND coverage_start IS NULL AND coverage_end IS NULL) OR "
                   "(kind='annualDocument' AND principal_minor IS NULL AND interest_minor IS NULL "
                   "AND escrow_minor IS NULL AND reporting_year IS NOT NULL AND coverage_start IS "
                   "NOT NULL AND coverage_end IS NOT NULL AND date(coverage_start)=coverage_start "
                   "AND date(coverage_end)=coverage_end AND coverage_start<=coverage_end AND "
                   "CAST(substr(coverage_start,1,4) AS INTEGER)<=reporting_year AND "
                   "CAST(substr(coverage_end,1,4) AS INTEGER)>=reporting_year))"),
           }
               .join(QStringLiteral(", ")) +
           u')';
}

QString historyTrigger(const QString& table, const char* event) {
    const QString lower = QString::fromLatin1(event).toLower();
    return QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS %1_reject_%2 BEFORE %3 ON %1 BEGIN SELECT "
               "RAISE(ABORT,'mortgage_history_immutable'); END")
        .arg(table, lower, QLatin1String(event));
}

QStringList mortgageStatements() {
    QStringList statements{
        obligationsStatement(),
        recordsStatement(),
        QStringLiteral("CREATE INDEX IF NOT EXISTS mortgage_records_property_date ON "
                       "mortgage_records(portfolio_id,property_id,state,statement_date,id)"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS mortgage_record_revisions (record_id TEXT NOT NULL "
            "REFERENCES mortgage_records(id) ON DELETE RESTRICT, revision INTEGER NOT NULL "
            "CHECK(revision>=1), portfolio_id TEXT NOT NULL REFERENCES portfolios(id) ON DELETE "
            "RESTRICT, state TEXT NOT NULL CHECK(state IN ('active','archived','deleted')), "
            "input_json TEXT NOT NULL CHECK(json_valid(input_json) AND "
            "json_type(input_json)='object'), ") +
            instantColumn("created_at") + QStringLiteral(", ") + instantColumn("updated_at") +
            QStringLiteral(", PRIMARY KEY(record_id,revision))"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS mortgage_confirmations (id TEXT NOT NULL PRIMARY KEY, "
            "portfolio_id TEXT NOT NULL REFERENCES portfolios(id) ON DELETE RESTRICT, record_id "
            "TEXT NOT NULL, source_revision INTEGER NOT NULL, category_key TEXT NOT NULL, "
            "amount_json TEXT NOT NULL CHECK(json_valid(amount_json)), ") +
            instantColumn("confirmed_at") +
            QStringLiteral(
                ", supersedes_json TEXT NOT NULL "
                "CHECK(json_valid(supersedes_json) AND json_type(supersedes_json)='array'), ") +
            idCheck +
            QStringLiteral(", FOREIGN KEY(record_id,source_revision) REFERENCES "
                           "mortgage_record_revisions(record_id,revision) ON DELETE RESTRICT, "
                           "UNIQUE(record_id,source_revision,category_key))"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS mortgage_operations (portfolio_id TEXT NOT NULL "
            "REFERENCES portfolios(id) ON DELETE RESTRICT, request_id TEXT NOT NULL "
            "CHECK(length(request_id)=36 AND request_id=lower(request_id) AND "
            "substr(request_id,15,1)='7' AND substr(request_id,20,1) IN ('8','9','a','b')), "
            "operation TEXT NOT NULL CHECK(operation IN ('obligation','save','confirm','state')), "
            "fingerprint TEXT NOT NULL CHECK(length(fingerprint)=64), result_json TEXT NOT NULL "
            "CHECK(json_valid(result_json)), ") +
            instantColumn("committed_at") +
            QStringLiteral(", PRIMARY KEY(portfolio_id,request_id))"),
    };
    for (const char* table :
         {"mortgage_record_revisions", "mortgage_confirmations", "mortgage_operations"}) {
        statements << historyTrigger(QString::fromLatin1(table), "UPDATE")
                   << historyTrigger(QString::fromLatin1(table), "DELETE");
    }
    statements
        << QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS mortgage_records_identity_update BEFORE UPDATE ON "
               "mortgage_records WHEN NEW.id<>OLD.id OR NEW.portfolio_id<>OLD.portfolio_id OR "
               "NEW.kind<>OLD.kind OR NEW.created_at<>OLD.created_at OR "
               "NEW.revision<>OLD.revision+1 OR OLD.state='deleted' BEGIN SELECT "
               "RAISE(ABORT,'mortgage_source_identity_or_revision'); END")
        << QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS mortgage_records_reject_delete BEFORE DELETE ON "
               "mortgage_records BEGIN SELECT RAISE(ABORT,'mortgage_source_history_required'); "
               "END")
        << QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS mortgage_obligations_identity_update BEFORE UPDATE ON "
               "mortgage_obligations WHEN NEW.id<>OLD.id OR NEW.portfolio_id<>OLD.portfolio_id OR "
               "NEW.kind<>OLD.kind OR NEW.currency_code<>OLD.currency_code OR "
               "NEW.created_at<>OLD.created_at OR ") +
               obligationTargetFragment +
               QStringLiteral(
                   " OR NEW.version<>OLD.version+1 BEGIN SELECT "
                   "RAISE(ABORT,'mortgage_obligation_identity_or_revision'); END")
        << QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS mortgage_obligations_reject_delete BEFORE DELETE ON "
               "mortgage_obligations BEGIN SELECT "
               "RAISE(ABORT,'mortgage_obligation_history_required'); END");
    return statements;
}

QStringList sharedBuildingStatements() {
    QStringList statements{
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS shared_building_versions (portfolio_id TEXT NOT NULL "
            "REFERENCES portfolios(id) ON DELETE RESTRICT, group_id TEXT NOT NULL REFERENCES "
            "property_groups(id) ON DELETE RESTRICT, building_id TEXT NOT NULL, version INTEGER "
            "NOT NULL CHECK(version>0), operation_id TEXT NOT NULL UNIQUE, payload_json TEXT NOT "
            "NULL CHECK(json_valid(payload_json) AND length(payload_json)<=1048576 AND "
            "json_extract(payload_json,'$.schema_version') IS 1 AND "
            "json_extract(payload_json,'$.portfolio_id') IS portfolio_id AND "
            "json_extract(payload_json,'$.group_id') IS group_id AND "
            "json_extract(payload_json,'$.building_id') IS building_id AND "
            "json_extract(payload_json,'$.version') IS version AND "
            "json_extract(payload_json,'$.operation_id') IS operation_id), "
            "PRIMARY KEY(portfolio_id,group_id,version))"),
        QStringLiteral(R"sql(CREATE TRIGGER IF NOT EXISTS shared_building_sequence
BEFORE INSERT ON shared_building_versions
BEGIN
  SELECT RAISE(ABORT, 'building_history_conflict')
  WHERE NOT EXISTS (SELECT 1 FROM property_groups g WHERE g.id = NEW.group_id AND g.portfolio_id = NEW.portfolio_id)
    OR NEW.version <> 1 + ifnull((SELECT max(v.version) FROM shared_building_versions v WHERE v.group_id = NEW.group_id), 0)
    OR EXISTS (SELECT 1 FROM shared_building_versions v WHERE v.group_id = NEW.group_id AND v.building_id <> NEW.building_id)
    OR EXISTS (SELECT 1 FROM shared_building_versions v WHERE v.building_id = NEW.building_id AND v.group_id <> NEW.group_id);
END)sql"),
    };
    for (const char* event : {"UPDATE", "DELETE"}) {
        statements << QStringLiteral(
                          "CREATE TRIGGER IF NOT EXISTS shared_building_%1_forbidden BEFORE %2 ON "
                          "shared_building_versions BEGIN SELECT "
                          "RAISE(ABORT,'building_history_immutable'); END")
                          .arg(QString::fromLatin1(event).toLower(), QLatin1String(event));
    }
    return statements;
}

QStringList buildingTargetStatements(const QString& table) {
    QStringList statements{
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS %1_building ON %1(portfolio_id,building_group_id)")
            .arg(table)};
    for (const char* event : {"INSERT", "UPDATE"}) {
        statements << QStringLiteral(
                          "CREATE TRIGGER IF NOT EXISTS %1_building_%2 BEFORE %3 ON %1 WHEN "
                          "NEW.building_group_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
                          "property_groups g JOIN shared_building_versions v ON v.group_id=g.id "
                          "AND v.portfolio_id=g.portfolio_id WHERE g.id=NEW.building_group_id AND "
                          "g.portfolio_id=NEW.portfolio_id AND "
                          "json_extract(v.payload_json,'$.currency')=NEW.currency_code) BEGIN "
                          "SELECT RAISE(ABORT,'mortgage_building_target_invalid'); END")
                          .arg(table, QString::fromLatin1(event).toLower(), QLatin1String(event));
    }
    return statements;
}

StepResult rebuildWithBuildingTarget(sqlite::Connection& connection, const QString& table) {
    auto sql = storedSql(connection, QStringLiteral("table"), table);
    if (!sql) {
        return std::unexpected(sql.error());
    }
    if (!sql->has_value() || !(*sql)->contains(propertyColumn)) {
        return std::unexpected(PersistenceError(
            CorruptPortfolioMetadata(QStringLiteral("building_mortgage_source_schema"))));
    }
    auto columns = columnNames(connection, table);
    if (!columns) {
        return std::unexpected(columns.error());
    }
    QStringList quoted;
    for (const QString& column : *columns) {
        quoted << quotedIdentifier(column);
    }
    const QString columnList = quoted.join(QStringLiteral(", "));
    const QString copy = table + QStringLiteral("_v55");
    QString rebuilt = **sql;
    rebuilt.replace(rebuilt.indexOf(table), table.size(), copy);
    rebuilt.replace(rebuilt.indexOf(propertyColumn), propertyColumn.size(), buildingColumns);
    rebuilt.replace(rebuilt.lastIndexOf(u')'), 1, targetCheck);
    return execAll(
        connection,
        {rebuilt,
         QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(copy, columnList, table),
         QStringLiteral("DROP TABLE %1").arg(table),
         QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(copy, table)});
}

}  // namespace

StepResult applyMortgageMigration(sqlite::Connection& connection) {
    return execAll(connection, mortgageStatements());
}

StepResult applyMortgagePlanningMigration(sqlite::Connection& connection) {
    return exec(
        connection,
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS mortgage_property_preferences (property_id TEXT NOT NULL "
            "PRIMARY KEY REFERENCES properties(id) ON DELETE RESTRICT, portfolio_id TEXT NOT NULL "
            "REFERENCES portfolios(id) ON DELETE RESTRICT, include_principal_in_estimates "
            "INTEGER NOT NULL CHECK(include_principal_in_estimates IN (0,1)), source_record_id "
            "TEXT NOT NULL, source_revision INTEGER NOT NULL CHECK(source_revision>=1), ") +
            instantColumn("updated_at") +
            QStringLiteral(", FOREIGN KEY(source_record_id,source_revision) REFERENCES "
                           "mortgage_record_revisions(record_id,revision) ON DELETE RESTRICT)"));
}

StepResult extendMortgageBuildingTargets(sqlite::Connection& connection) {
    const QString obligations = QStringLiteral("mortgage_obligations");
    const QString records = QStringLiteral("mortgage_records");
    auto extended = hasColumn(connection, obligations, QStringLiteral("building_group_id"));
    if (!extended) {
        return std::unexpected(extended.error());
    }
    auto recordsExtended = hasColumn(connection, records, QStringLiteral("building_group_id"));
    if (!recordsExtended) {
        return std::unexpected(recordsExtended.error());
    }
    if (!*extended || !*recordsExtended) {
        auto saved = dependentObjects(connection, {obligations, records});
        if (!saved) {
            return std::unexpected(saved.error());
        }
        QStringList drops;
        for (const SavedSchemaObject& object : *saved) {
            if (object.type == u"trigger") {
                drops << QStringLiteral("DROP TRIGGER %1").arg(quotedIdentifier(object.name));
            }
        }
        if (auto done = execAll(connection, drops); !done) {
            return done;
        }
        if (!*extended) {
            if (auto done = rebuildWithBuildingTarget(connection, obligations); !done) {
                return done;
            }
        }
        if (!*recordsExtended) {
            if (auto done = rebuildWithBuildingTarget(connection, records); !done) {
                return done;
            }
        }
        QStringList restores;
        for (const SavedSchemaObject& object : *saved) {
            QString sql = object.sql;
            if (object.name == u"mortgage_obligations_identity_update") {
                sql.replace(obligationTargetFragment, obligationTargetReplacement);
            }
            // Indexes of a rebuilt table went with it; others are still there.
            if (object.type == u"index") {
                sql.replace(QStringLiteral("CREATE INDEX "),
                            QStringLiteral("CREATE INDEX IF NOT EXISTS "));
                sql.replace(QStringLiteral("CREATE UNIQUE INDEX "),
                            QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS "));
            }
            restores << sql;
        }
        if (auto done = execAll(connection, restores); !done) {
            return done;
        }
    }
    QStringList statements = buildingTargetStatements(obligations);
    statements << buildingTargetStatements(records);
    if (auto done = execAll(connection, statements); !done) {
        return done;
    }
    return requireForeignKeysClean(connection, QStringLiteral("building_mortgage_foreign_keys"));
}

StepResult applySharedBuildingMigration(sqlite::Connection& connection) {
    if (auto done = execAll(connection, sharedBuildingStatements()); !done) {
        return done;
    }
    if (auto done = extendMortgageBuildingTargets(connection); !done) {
        return done;
    }
    if (auto done = stage_a_allocation_tables::createBuildingAllocationBasis(connection); !done) {
        return done;
    }
    if (auto done = rental_use_tables::createBuildingRentalUseProofs(connection); !done) {
        return done;
    }
    return stage_a_allocation_tables::rewriteTriggersForBuildingBasis(connection);
}

StepResult createSharedBuildingMortgageSchema(sqlite::Connection& connection) {
    if (auto done = applyMortgageMigration(connection); !done) {
        return done;
    }
    if (auto done = applyMortgagePlanningMigration(connection); !done) {
        return done;
    }
    return applySharedBuildingMigration(connection);
}

}  // namespace corvel::data::shared_building_mortgage_tables
