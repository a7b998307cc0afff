#include "corvel_data/tables/rental_use_tables.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/schema_text.h"

#include <QRegularExpression>

namespace corvel::data::rental_use_tables {

namespace {

using namespace schema_steps;
using namespace schema_text;

// The authority condition: the result's basis is the whole expense of a single-property target,
// or the current committed Stage A share of a multi-property target.
const char authorityCondition[] =
    "EXISTS (SELECT 1 FROM expenses e WHERE e.id = NEW.expense_id AND e.portfolio_id = "
    "NEW.portfolio_id AND e.archived_at IS NULL AND e.authority_revision = "
    "NEW.authority_revision AND ((e.target_kind = 'property' AND e.target_ref_id = "
    "NEW.property_id AND e.allocation_state = 'notRequired' AND NEW.stage_a_allocation_id IS NULL "
    "AND NEW.stage_a_allocation_version IS NULL AND NEW.basis_minor = e.original_amount_minor AND "
    "NEW.currency_code = e.original_currency_code) OR (e.target_kind <> 'property' AND "
    "e.allocation_state = 'committed' AND EXISTS (SELECT 1 FROM expense_property_allocations a "
    "WHERE a.id = NEW.stage_a_allocation_id AND a.lifecycle_state = 'committed' AND "
    "a.portfolio_id = NEW.portfolio_id AND a.expense_id = NEW.expense_id AND a.property_id = "
    "NEW.property_id AND a.authority_revision = NEW.authority_revision AND a.allocation_version = "
    "NEW.stage_a_allocation_version AND a.allocation_version = (SELECT max(m.allocation_version) "
    "FROM expense_property_allocations m WHERE m.expense_id = NEW.expense_id AND "
    "m.authority_revision = NEW.authority_revision AND m.lifecycle_state = 'committed') AND "
    "a.share_minor = NEW.basis_minor AND a.currency_code = NEW.currency_code))))";

// The profile condition: an active profile of the property that overlaps the service period
// (covers all of it for the area methods) with the areas the result copied.
const char profileCondition[] =
    "EXISTS (SELECT 1 FROM property_use_profiles u WHERE u.id = NEW.use_profile_id AND "
    "u.portfolio_id = NEW.portfolio_id AND u.property_id = NEW.property_id AND u.archived_at IS "
    "NULL AND u.effective_from < NEW.service_end_exclusive_date AND (u.effective_to IS NULL OR "
    "u.effective_to > NEW.service_start_date) AND (NEW.method NOT IN ('areaRatio', 'areaNight') OR "
    "(u.effective_from <= NEW.service_start_date AND (u.effective_to IS NULL OR u.effective_to >= "
    "NEW.service_end_exclusive_date))) AND u.total_area_milliunits = NEW.total_area_milliunits AND "
    "u.rental_area_milliunits = NEW.rental_area_milliunits AND u.area_unit = NEW.area_unit AND "
    "u.dedicated_rental = NEW.dedicated_rental)";

// The stay lifecycle condition of the stay-date step, and its widening by the booked-night step.
const QString completedLifecycle = QStringLiteral(
    "ifnull((SELECT x.lifecycle_state FROM stay_record_extensions x WHERE x.stay_id = s.id), "
    "'completed') = 'completed'");
const QString completedOrBookedLifecycle = QStringLiteral(
    "ifnull((SELECT x.lifecycle_state FROM stay_record_extensions x WHERE x.stay_id = s.id), "
    "'completed') IN ('completed', 'booked')");

// When a counted night no longer holds: first with a nightly value required, then with the stay's
// confirmed dates as support.
const QString nightlyValueStaleness = QStringLiteral(
    "s.id IS NULL OR s.portfolio_id <> NEW.portfolio_id OR s.property_id <> NEW.property_id OR "
    "s.archived_at IS NOT NULL OR s.review_state <> 'confirmed' OR NOT EXISTS (SELECT 1 FROM "
    "stay_nightly_values n WHERE n.id = src.nightly_value_id AND n.stay_id = s.id AND "
    "n.property_id = NEW.property_id AND n.local_date = src.local_date AND n.provenance_version = "
    "s.active_nightly_version)");
const QString dateMarker = QStringLiteral("src.local_date < s.check_in_date");
QString dateStaleness() {
    return QStringLiteral(
               "s.id IS NULL OR s.portfolio_id <> NEW.portfolio_id OR s.property_id <> "
               "NEW.property_id OR s.archived_at IS NOT NULL OR s.review_state <> 'confirmed' OR "
               "NOT (") +
           completedLifecycle +
           QStringLiteral(
               ") OR src.local_date < s.check_in_date OR src.local_date >= s.check_out_date OR "
               "(src.nightly_value_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
               "stay_nightly_values n WHERE n.id = src.nightly_value_id AND n.stay_id = s.id AND "
               "n.property_id = NEW.property_id AND n.local_date = src.local_date AND "
               "n.provenance_version = s.active_nightly_version))");
}

QString resultsValidateInsert() {
    return QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS rental_use_results_validate_insert\nBEFORE INSERT ON "
               "rental_use_allocation_results\nBEGIN\n  SELECT RAISE(ABORT, "
               "'rental_use_authority_invalid')\n  WHERE NOT ") +
           QLatin1String(authorityCondition) +
           QStringLiteral(";\n  SELECT RAISE(ABORT, 'rental_use_profile_invalid')\n  WHERE NOT ") +
           QLatin1String(profileCondition) + QStringLiteral(";\nEND");
}

// `lifecycle` is empty before the stay-date step; `nightlyRequired` is true before it.
QString sourcesValidateInsert(const QString& lifecycle, bool nightlyRequired) {
    const QString nightly =
        nightlyRequired
            ? QStringLiteral(
                  "EXISTS (SELECT 1 FROM stay_nightly_values n WHERE n.id = NEW.nightly_value_id "
                  "AND n.stay_id = s.id AND n.property_id = r.property_id AND n.local_date = "
                  "NEW.local_date AND n.provenance_version = s.active_nightly_version)")
            : QStringLiteral(
                  "(NEW.nightly_value_id IS NULL OR EXISTS (SELECT 1 FROM stay_nightly_values n "
                  "WHERE n.id = NEW.nightly_value_id AND n.stay_id = s.id AND n.property_id = "
                  "r.property_id AND n.local_date = NEW.local_date AND n.provenance_version = "
                  "s.active_nightly_version))");
    const QString lifecycleTerm =
        lifecycle.isEmpty() ? QString() : QStringLiteral("\n      AND ") + lifecycle;
    return QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS rental_use_sources_validate_insert\n"
               "BEFORE INSERT ON rental_use_result_source_stays\n"
               "BEGIN\n"
               "  SELECT RAISE(ABORT, 'rental_use_source_invalid')\n"
               "  WHERE NOT EXISTS (\n"
               "    SELECT 1 FROM rental_use_allocation_results r JOIN stays s ON s.id = "
               "NEW.stay_id\n"
               "    WHERE r.id = NEW.result_id AND r.portfolio_id = NEW.portfolio_id AND "
               "r.lifecycle_state = 'draft'\n"
               "      AND s.portfolio_id = NEW.portfolio_id AND s.property_id = r.property_id AND "
               "s.archived_at IS NULL AND s.review_state = 'confirmed'") +
           lifecycleTerm +
           QStringLiteral(
               "\n      AND NEW.local_date >= s.check_in_date AND NEW.local_date < "
               "s.check_out_date\n"
               "      AND NEW.local_date >= r.denominator_start_date AND NEW.local_date < "
               "r.denominator_end_exclusive_date\n"
               "      AND ") +
           nightly + QStringLiteral(");\nEND");
}

const QStringList resultColumns{
    "id",
    "portfolio_id",
    "expense_id",
    "property_id",
    "stage_a_allocation_id",
    "result_version",
    "authority_revision",
    "stage_a_allocation_version",
    "lifecycle_state",
    "review_state",
    "method",
    "envelope_contract_version",
    "calculation_version",
    "input_fingerprint",
    "idempotency_key",
    "service_start_date",
    "service_end_exclusive_date",
    "denominator_start_date",
    "denominator_end_exclusive_date",
    "use_profile_id",
    "total_area_milliunits",
    "rental_area_milliunits",
    "area_unit",
    "dedicated_rental",
    "derived_unique_rented_nights",
    "denominator_days",
    "derived_percentage_basis_points",
    "selected_percentage_basis_points",
    "override_percentage_basis_points",
    "override_reason",
    "basis_minor",
    "result_minor",
    "remainder_minor",
    "currency_code",
    "committed_at",
    "stale_at",
    "stale_reason_code",
    "correlation_id",
    "created_at",
};

QString resultsValidateCommit() {
    QStringList changes;
    for (const QString& column : resultColumns) {
        if (column != u"lifecycle_state" && column != u"committed_at") {
            changes << QStringLiteral("NEW.%1 IS NOT OLD.%1").arg(column);
        }
    }
    return QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS rental_use_results_validate_commit\nBEFORE UPDATE OF "
               "lifecycle_state ON rental_use_allocation_results\nWHEN OLD.lifecycle_state <> "
               "'draft' OR NEW.lifecycle_state <> 'committed' OR OLD.committed_at IS NOT NULL OR "
               "NEW.committed_at IS NULL\n  OR %1\nBEGIN\n  SELECT RAISE(ABORT, "
               "'rental_use_history_immutable');\nEND")
        .arg(changes.join(QStringLiteral(" OR ")));
}

QString resultsCommitIntegrity(const QString& staleness) {
    return QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS rental_use_results_commit_integrity\nBEFORE UPDATE OF "
               "lifecycle_state ON rental_use_allocation_results\nWHEN NEW.lifecycle_state = "
               "'committed'\nBEGIN\n  SELECT RAISE(ABORT, 'rental_use_authority_stale')\n  WHERE "
               "NOT ") +
           QLatin1String(authorityCondition) +
           QStringLiteral(
               ";\n  SELECT RAISE(ABORT, 'rental_use_source_count_invalid')\n  WHERE (SELECT "
               "count(*) FROM rental_use_result_source_stays src WHERE src.result_id = NEW.id) IS "
               "NOT (CASE WHEN NEW.method IN ('rentedNightRatio', 'areaNight') THEN "
               "NEW.derived_unique_rented_nights ELSE 0 END);\n  SELECT RAISE(ABORT, "
               "'rental_use_source_stale')\n  WHERE EXISTS (SELECT 1 FROM "
               "rental_use_result_source_stays src LEFT JOIN stays s ON s.id = src.stay_id WHERE "
               "src.result_id = NEW.id AND (") +
           staleness +
           QStringLiteral("));\n  SELECT RAISE(ABORT, 'rental_use_profile_stale')\n  WHERE NOT ") +
           QLatin1String(profileCondition) + QStringLiteral(";\nEND");
}

QString rejectCommittedFinancialUpdate() {
    QStringList columns;
    for (const QString& column : resultColumns) {
        if (column != u"review_state" && column != u"stale_at" && column != u"stale_reason_code") {
            columns << column;
        }
    }
    return QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS rental_use_results_reject_committed_financial_update\n"
               "BEFORE UPDATE OF %1 ON rental_use_allocation_results\nWHEN OLD.lifecycle_state = "
               "'committed'\nBEGIN\n  SELECT RAISE(ABORT, 'rental_use_history_immutable');\nEND")
        .arg(columns.join(QStringLiteral(", ")));
}

const char validateStaleTransition[] =
    R"sql(CREATE TRIGGER IF NOT EXISTS rental_use_results_validate_stale_transition
BEFORE UPDATE OF review_state, stale_at, stale_reason_code ON rental_use_allocation_results
WHEN NOT (OLD.lifecycle_state = 'committed' AND NEW.lifecycle_state = 'committed' AND OLD.review_state = 'current' AND NEW.review_state = 'stale' AND OLD.stale_at IS NULL AND NEW.stale_at IS NOT NULL AND OLD.stale_reason_code IS NULL AND NEW.stale_reason_code IS NOT NULL)
BEGIN
  SELECT RAISE(ABORT, 'rental_use_review_transition_invalid');
END)sql";

const char resultsRejectCommittedDelete[] =
    R"sql(CREATE TRIGGER IF NOT EXISTS rental_use_results_reject_committed_delete
BEFORE DELETE ON rental_use_allocation_results
WHEN OLD.lifecycle_state = 'committed'
BEGIN
  SELECT RAISE(ABORT, 'rental_use_history_immutable');
END)sql";

const char sourcesRejectUpdate[] =
    R"sql(CREATE TRIGGER IF NOT EXISTS rental_use_sources_reject_update
BEFORE UPDATE ON rental_use_result_source_stays
BEGIN
  SELECT RAISE(ABORT, 'rental_use_source_immutable');
END)sql";

const char sourcesRejectCommittedDelete[] =
    R"sql(CREATE TRIGGER IF NOT EXISTS rental_use_sources_reject_committed_delete
BEFORE DELETE ON rental_use_result_source_stays
WHEN EXISTS (SELECT 1 FROM rental_use_allocation_results r WHERE r.id = OLD.result_id AND r.lifecycle_state = 'committed')
BEGIN
  SELECT RAISE(ABORT, 'rental_use_source_immutable');
END)sql";

// Every stale trigger touches only committed, current results.
const char staleOnProfileInsert[] =
    R"sql(CREATE TRIGGER IF NOT EXISTS rental_use_results_stale_on_profile_insert
AFTER INSERT ON property_use_profiles
BEGIN
  UPDATE rental_use_allocation_results SET review_state = 'stale', stale_at = NEW.created_at, stale_reason_code = 'use_profile_changed'
  WHERE lifecycle_state = 'committed' AND review_state = 'current' AND portfolio_id = NEW.portfolio_id AND property_id = NEW.property_id AND use_profile_id <> NEW.id
    AND service_start_date < ifnull(NEW.effective_to, '9999-12-31') AND NEW.effective_from < service_end_exclusive_date;
END)sql";

const char staleOnProfileUpdate[] =
    R"sql(CREATE TRIGGER IF NOT EXISTS rental_use_results_stale_on_profile_update
AFTER UPDATE OF effective_to, archived_at ON property_use_profiles
WHEN NEW.effective_to IS NOT OLD.effective_to OR NEW.archived_at IS NOT OLD.archived_at
BEGIN
  UPDATE rental_use_allocation_results SET review_state = 'stale', stale_at = ifnull(NEW.archived_at, strftime('%Y-%m-%dT%H:%M:%fZ', 'now')), stale_reason_code = 'use_profile_changed'
  WHERE lifecycle_state = 'committed' AND review_state = 'current' AND use_profile_id = NEW.id
    AND (NEW.archived_at IS NOT NULL OR NEW.effective_to IS NULL OR service_end_exclusive_date > NEW.effective_to);
END)sql";

const char staleOnStayUpdateFirst[] =
    R"sql(CREATE TRIGGER IF NOT EXISTS rental_use_results_stale_on_stay_update
AFTER UPDATE OF active_nightly_version, archived_at ON stays
WHEN NEW.active_nightly_version IS NOT OLD.active_nightly_version OR NEW.archived_at IS NOT OLD.archived_at
BEGIN
  UPDATE rental_use_allocation_results SET review_state = 'stale', stale_at = NEW.updated_at, stale_reason_code = 'source_stay_changed'
  WHERE lifecycle_state = 'committed' AND review_state = 'current' AND id IN (SELECT src.result_id FROM rental_use_result_source_stays src WHERE src.stay_id = NEW.id);
END)sql";

const char staleOnStayUpdate[] =
    R"sql(CREATE TRIGGER IF NOT EXISTS rental_use_results_stale_on_stay_update
AFTER UPDATE OF active_nightly_version, archived_at, check_in_date, check_out_date, review_state ON stays
WHEN NEW.active_nightly_version IS NOT OLD.active_nightly_version OR NEW.archived_at IS NOT OLD.archived_at OR NEW.check_in_date IS NOT OLD.check_in_date OR NEW.check_out_date IS NOT OLD.check_out_date OR NEW.review_state IS NOT OLD.review_state
BEGIN
  UPDATE rental_use_allocation_results SET review_state = 'stale', stale_at = NEW.updated_at, stale_reason_code = 'source_stay_changed'
  WHERE lifecycle_state = 'committed' AND review_state = 'current' AND id IN (SELECT src.result_id FROM rental_use_result_source_stays src WHERE src.stay_id = NEW.id);
END)sql";

const char staleOnStayLifecycle[] =
    R"sql(CREATE TRIGGER IF NOT EXISTS rental_use_results_stale_on_stay_lifecycle
AFTER UPDATE OF lifecycle_state ON stay_record_extensions
WHEN NEW.lifecycle_state IS NOT OLD.lifecycle_state
BEGIN
  UPDATE rental_use_allocation_results SET review_state = 'stale', stale_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), stale_reason_code = 'source_stay_changed'
  WHERE lifecycle_state = 'committed' AND review_state = 'current' AND id IN (SELECT src.result_id FROM rental_use_result_source_stays src WHERE src.stay_id = NEW.stay_id);
END)sql";

const char staleOnExpensePeriod[] =
    R"sql(CREATE TRIGGER IF NOT EXISTS rental_use_results_stale_on_expense_period
AFTER UPDATE OF service_start_date, service_end_date ON expenses
WHEN NEW.service_start_date IS NOT OLD.service_start_date OR NEW.service_end_date IS NOT OLD.service_end_date
BEGIN
  UPDATE rental_use_allocation_results SET review_state = 'stale', stale_at = NEW.updated_at, stale_reason_code = 'service_period_changed'
  WHERE lifecycle_state = 'committed' AND review_state = 'current' AND expense_id = NEW.id;
END)sql";

const QStringList triggerNames{
    QStringLiteral("rental_use_results_validate_insert"),
    QStringLiteral("rental_use_sources_validate_insert"),
    QStringLiteral("rental_use_results_validate_commit"),
    QStringLiteral("rental_use_results_commit_integrity"),
    QStringLiteral("rental_use_results_reject_committed_financial_update"),
    QStringLiteral("rental_use_results_validate_stale_transition"),
    QStringLiteral("rental_use_results_reject_committed_delete"),
    QStringLiteral("rental_use_sources_reject_update"),
    QStringLiteral("rental_use_sources_reject_committed_delete"),
    QStringLiteral("rental_use_results_stale_on_profile_insert"),
    QStringLiteral("rental_use_results_stale_on_profile_update"),
    QStringLiteral("rental_use_results_stale_on_stay_update"),
};

const IndexShape indexShapes[] = {
    {"rental_use_results_expense_property_version", "rental_use_allocation_results",
     "expense_id, property_id, result_version", true},
    {"rental_use_results_idempotency", "rental_use_allocation_results",
     "expense_id, property_id, idempotency_key", true},
    {"rental_use_results_property_period", "rental_use_allocation_results",
     "portfolio_id, property_id, service_start_date, review_state", false},
    {"rental_use_results_use_profile", "rental_use_allocation_results",
     "use_profile_id, review_state", false},
    {"rental_use_source_result_night", "rental_use_result_source_stays",
     "result_id, nightly_value_id", true},
    {"rental_use_source_stay_date", "rental_use_result_source_stays",
     "stay_id, local_date, result_id", true},
    {"rental_use_source_result_date", "rental_use_result_source_stays", "result_id, local_date",
     true},
};

StepResult rebuildSourceStaysWithOptionalNight(sqlite::Connection& connection) {
    const QString table = QStringLiteral("rental_use_result_source_stays");
    auto sql = storedSql(connection, QStringLiteral("table"), table);
    if (!sql) {
        return std::unexpected(sql.error());
    }
    static const QRegularExpression notNullNight(
        QStringLiteral("(\"?nightly_value_id\"?\\s+TEXT)\\s+NOT NULL"),
        QRegularExpression::CaseInsensitiveOption);
    QString edited = sql->value_or(QString());
    const QRegularExpressionMatch match = notNullNight.match(edited);
    if (!match.hasMatch()) {
        return std::unexpected(PersistenceError(
            CorruptPortfolioMetadata(QStringLiteral("rental_use_date_column_guard"))));
    }
    edited.replace(match.capturedStart(), match.capturedLength(),
                   QStringLiteral("nightly_value_id TEXT"));
    const QString copy = table + QStringLiteral("_v46");
    edited.replace(edited.indexOf(table), table.size(), copy);

    auto saved = dependentObjects(connection, {table});
    if (!saved) {
        return std::unexpected(saved.error());
    }
    QStringList statements{
        edited,
        QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(copy, table),
    };
    for (const SavedSchemaObject& object : *saved) {
        if (object.type == u"trigger") {
            statements << QStringLiteral("DROP TRIGGER %1").arg(quotedIdentifier(object.name));
        }
    }
    statements << QStringLiteral("DROP TABLE %1").arg(table)
               << QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(copy, table);
    for (const SavedSchemaObject& object : *saved) {
        statements << object.sql;  // indexes first: the list is ordered by type
    }
    return execAll(connection, statements);
}

StepResult widenToBookedNights(sqlite::Connection& connection, const QString& name) {
    auto sql = storedSql(connection, QStringLiteral("trigger"), name);
    if (!sql) {
        return std::unexpected(sql.error());
    }
    if (sql->has_value() && (*sql)->contains(completedOrBookedLifecycle)) {
        return {};
    }
    if (!sql->has_value() || !(*sql)->contains(completedLifecycle)) {
        return std::unexpected(PersistenceError(
            CorruptPortfolioMetadata(QStringLiteral("rental_use_booked_night_guard"))));
    }
    QString widened = **sql;
    widened.replace(completedLifecycle, completedOrBookedLifecycle);
    return execAll(connection,
                   {QStringLiteral("DROP TRIGGER %1").arg(quotedIdentifier(name)), widened});
}

}  // namespace

const TableDescriptor& rentalUseAllocationResultRows() {
    static const TableDescriptor table(
        QStringLiteral("rental_use_allocation_results"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("expense_id", "TEXT", references("expenses")),
            notNull("property_id", "TEXT", references("properties")),
            nullable("stage_a_allocation_id", "TEXT", references("expense_property_allocations")),
            notNull("result_version", "INTEGER"),
            notNull("authority_revision", "INTEGER"),
            nullable("stage_a_allocation_version", "INTEGER"),
            notNull("lifecycle_state", "TEXT"),
            notNull("review_state", "TEXT"),
            notNull("method", "TEXT"),
            notNull("envelope_contract_version", "TEXT"),
            notNull("calculation_version", "TEXT"),
            notNull("input_fingerprint", "TEXT"),
            notNull("idempotency_key", "TEXT"),
            notNull("service_start_date", "TEXT"),
            notNull("service_end_exclusive_date", "TEXT"),
            notNull("denominator_start_date", "TEXT"),
            notNull("denominator_end_exclusive_date", "TEXT"),
            notNull("use_profile_id", "TEXT", references("property_use_profiles")),
            notNull("total_area_milliunits", "INTEGER"),
            notNull("rental_area_milliunits", "INTEGER"),
            notNull("area_unit", "TEXT"),
            boolean("dedicated_rental"),
            nullable("derived_unique_rented_nights", "INTEGER"),
            nullable("denominator_days", "INTEGER"),
            notNull("derived_percentage_basis_points", "INTEGER"),
            notNull("selected_percentage_basis_points", "INTEGER"),
            nullable("override_percentage_basis_points", "INTEGER"),
            nullable("override_reason", "TEXT"),
            notNull("basis_minor", "INTEGER"),
            notNull("result_minor", "INTEGER"),
            notNull("remainder_minor", "INTEGER"),
            notNull("currency_code", "TEXT"),
            nullable("committed_at", "TEXT"),
            nullable("stale_at", "TEXT"),
            nullable("stale_reason_code", "TEXT"),
            notNull("correlation_id", "TEXT"),
            notNull("created_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            QStringLiteral("CHECK (length(portfolio_id) = 36 AND length(expense_id) = 36 AND "
                           "length(property_id) = 36 AND length(use_profile_id) = 36)"),
            nullableLengthCheck("stage_a_allocation_id", 36),
            QStringLiteral("CHECK (result_version >= 1 AND authority_revision >= 1)"),
            QStringLiteral(
                "CHECK ((stage_a_allocation_id IS NULL AND stage_a_allocation_version IS NULL) "
                "OR (stage_a_allocation_id IS NOT NULL AND stage_a_allocation_version IS NOT "
                "NULL AND stage_a_allocation_version >= 1))"),
            QStringLiteral("CHECK (lifecycle_state IN ('draft', 'committed'))"),
            QStringLiteral("CHECK (review_state IN ('current', 'stale'))"),
            QStringLiteral("CHECK (method IN ('fullNoReduction', 'areaRatio', "
                           "'rentedNightRatio', 'areaNight', 'customPercentage', "
                           "'professionalPercentage'))"),
            QStringLiteral("CHECK (length(envelope_contract_version) BETWEEN 1 AND 40 AND "
                           "length(calculation_version) BETWEEN 1 AND 80)"),
            check(fingerprintRule(QStringLiteral("input_fingerprint"))),
            lengthCheck("idempotency_key", 1, 128),
            QStringLiteral("CHECK (date(service_start_date) = service_start_date AND "
                           "date(service_end_exclusive_date) = service_end_exclusive_date AND "
                           "service_end_exclusive_date > service_start_date)"),
            QStringLiteral("CHECK (date(denominator_start_date) = denominator_start_date AND "
                           "date(denominator_end_exclusive_date) = "
                           "denominator_end_exclusive_date AND denominator_end_exclusive_date > "
                           "denominator_start_date)"),
            QStringLiteral("CHECK (total_area_milliunits > 0 AND rental_area_milliunits >= 0 AND "
                           "rental_area_milliunits <= total_area_milliunits)"),
            QStringLiteral("CHECK (area_unit IN ('squareFeet', 'squareMeters'))"),
            QStringLiteral("CHECK (derived_unique_rented_nights IS NULL OR "
                           "derived_unique_rented_nights >= 0)"),
            QStringLiteral("CHECK (denominator_days IS NULL OR denominator_days > 0)"),
            QStringLiteral(
                "CHECK ((method IN ('rentedNightRatio', 'areaNight') AND "
                "derived_unique_rented_nights IS NOT NULL AND denominator_days IS NOT NULL AND "
                "derived_unique_rented_nights <= denominator_days) OR (method NOT IN "
                "('rentedNightRatio', 'areaNight') AND derived_unique_rented_nights IS NULL AND "
                "denominator_days IS NULL))"),
            QStringLiteral("CHECK (derived_percentage_basis_points BETWEEN 0 AND 10000 AND "
                           "selected_percentage_basis_points BETWEEN 0 AND 10000)"),
            QStringLiteral("CHECK (override_percentage_basis_points IS NULL OR "
                           "override_percentage_basis_points BETWEEN 0 AND 10000)"),
            QStringLiteral(
                "CHECK ((override_percentage_basis_points IS NULL AND override_reason IS NULL AND "
                "selected_percentage_basis_points = derived_percentage_basis_points) OR "
                "(override_percentage_basis_points IS NOT NULL AND override_reason IS NOT NULL "
                "AND length(trim(override_reason)) BETWEEN 1 AND 500 AND "
                "selected_percentage_basis_points = override_percentage_basis_points))"),
            QStringLiteral(
                "CHECK (method <> 'fullNoReduction' OR (selected_percentage_basis_points = 10000 "
                "AND override_percentage_basis_points IS NULL))"),
            QStringLiteral("CHECK (basis_minor >= 0 AND result_minor >= 0 AND remainder_minor >= "
                           "0 AND result_minor <= basis_minor AND result_minor + remainder_minor = "
                           "basis_minor)"),
            check(currencyRule(QStringLiteral("currency_code"))),
            QStringLiteral(
                "CHECK ((lifecycle_state = 'draft' AND committed_at IS NULL) OR (lifecycle_state "
                "= 'committed' AND committed_at IS NOT NULL AND (%1)))")
                .arg(instantRule(QStringLiteral("committed_at"))),
            QStringLiteral(
                "CHECK ((review_state = 'current' AND stale_at IS NULL AND stale_reason_code IS "
                "NULL) OR (review_state = 'stale' AND stale_at IS NOT NULL AND (%1) AND "
                "stale_reason_code IS NOT NULL AND length(stale_reason_code) BETWEEN 1 AND 40))")
                .arg(instantRule(QStringLiteral("stale_at"))),
            lengthCheck("correlation_id", 36),
            check(instantRule(QStringLiteral("created_at"))),
        });
    return table;
}

const TableDescriptor& rentalUseResultSourceStayRows() {
    static const TableDescriptor table(
        QStringLiteral("rental_use_result_source_stays"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("result_id", "TEXT", references("rental_use_allocation_results")),
            notNull("stay_id", "TEXT", references("stays")),
            nullable("nightly_value_id", "TEXT", references("stay_nightly_values")),
            notNull("local_date", "TEXT"),
            notNull("created_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            QStringLiteral("CHECK (length(portfolio_id) = 36 AND length(result_id) = 36 AND "
                           "length(stay_id) = 36 AND length(nightly_value_id) = 36)"),
            QStringLiteral("CHECK (date(local_date) = local_date)"),
            check(instantRule(QStringLiteral("created_at"))),
        });
    return table;
}

QStringList declaredIndexStatements() {
    return indexStatements(indexShapes, true);
}

StepResult createRentalUseIndexes(sqlite::Connection& connection) {
    return execAll(connection, indexStatements(indexShapes, false));
}

StepResult createRentalUseTriggers(sqlite::Connection& connection) {
    return execAll(connection, {
                                   resultsValidateInsert(),
                                   sourcesValidateInsert(QString(), true),
                                   resultsValidateCommit(),
                                   resultsCommitIntegrity(nightlyValueStaleness),
                                   rejectCommittedFinancialUpdate(),
                                   QString::fromLatin1(validateStaleTransition),
                                   QString::fromLatin1(resultsRejectCommittedDelete),
                                   QString::fromLatin1(sourcesRejectUpdate),
                                   QString::fromLatin1(sourcesRejectCommittedDelete),
                                   QString::fromLatin1(staleOnProfileInsert),
                                   QString::fromLatin1(staleOnProfileUpdate),
                                   QString::fromLatin1(staleOnStayUpdateFirst),
                               });
}

StepResult dropRentalUseTriggers(sqlite::Connection& connection) {
    return execAll(connection, dropTriggerStatements(triggerNames));
}

StepResult applyRentedNightOverridePersistenceMigration(sqlite::Connection& connection) {
    return execAll(
        connection,
        {
            QStringLiteral(
                "CREATE TABLE IF NOT EXISTS rented_night_override_versions (id TEXT NOT NULL "
                "PRIMARY KEY, portfolio_id TEXT NOT NULL REFERENCES portfolios(id) ON DELETE "
                "RESTRICT, property_id TEXT NOT NULL REFERENCES properties(id) ON DELETE "
                "RESTRICT, service_start_date TEXT NOT NULL, service_end_date TEXT NOT NULL, "
                "override_version INTEGER NOT NULL, predecessor_id TEXT NULL REFERENCES "
                "rented_night_override_versions(id) ON DELETE RESTRICT, override_state TEXT NOT "
                "NULL, override_night_count INTEGER NULL, reason TEXT NOT NULL, "
                "professional_note TEXT NULL, derived_night_count INTEGER NULL, "
                "denominator_night_count INTEGER NOT NULL, calculation_version TEXT NOT NULL, "
                "derivation_fingerprint TEXT NOT NULL, idempotency_key_hash TEXT NOT NULL UNIQUE, "
                "request_fingerprint TEXT NOT NULL, correlation_id TEXT NOT NULL, confirmed_at "
                "TEXT NOT NULL, CHECK (length(id) = 36 AND length(portfolio_id) = 36 AND "
                "length(property_id) = 36), CHECK (date(service_start_date) = service_start_date "
                "AND date(service_end_date) = service_end_date AND service_end_date >= "
                "service_start_date), CHECK (override_version >= 1), CHECK ((override_version = 1 "
                "AND predecessor_id IS NULL) OR (override_version > 1 AND predecessor_id IS NOT "
                "NULL AND length(predecessor_id) = 36)), CHECK (override_state IN ('active', "
                "'ended')), CHECK ((override_state = 'active' AND override_night_count IS NOT "
                "NULL AND override_night_count BETWEEN 0 AND denominator_night_count) OR "
                "(override_state = 'ended' AND override_night_count IS NULL)), CHECK "
                "(length(trim(reason)) BETWEEN 1 AND 500), CHECK (professional_note IS NULL OR "
                "length(trim(professional_note)) BETWEEN 1 AND 500), CHECK "
                "(denominator_night_count >= 1 AND (derived_night_count IS NULL OR "
                "derived_night_count BETWEEN 0 AND denominator_night_count)), CHECK "
                "(length(calculation_version) BETWEEN 1 AND 80), CHECK "
                "(length(derivation_fingerprint) = 64 AND derivation_fingerprint = "
                "lower(derivation_fingerprint) AND length(idempotency_key_hash) = 64 AND "
                "idempotency_key_hash = lower(idempotency_key_hash) AND "
                "length(request_fingerprint) = 64 AND request_fingerprint = "
                "lower(request_fingerprint)), CHECK (length(correlation_id) = 36), ") +
                instantCheck({QStringLiteral("confirmed_at")}) + u')',
            QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS rented_night_override_scope_version "
                           "ON rented_night_override_versions(portfolio_id, property_id, "
                           "service_start_date, service_end_date, override_version)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS rented_night_override_scope_latest ON "
                           "rented_night_override_versions(portfolio_id, property_id, "
                           "service_start_date, service_end_date, override_version DESC)"),
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS rented_night_override_reject_update "
                           "BEFORE UPDATE ON rented_night_override_versions BEGIN SELECT "
                           "RAISE(ABORT, 'rented_night_override_immutable'); END"),
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS rented_night_override_reject_delete "
                           "BEFORE DELETE ON rented_night_override_versions BEGIN SELECT "
                           "RAISE(ABORT, 'rented_night_override_immutable'); END"),
        });
}

StepResult applyRentalUseStayDatesMigration(sqlite::Connection& connection) {
    auto notNull = columnNotNull(connection, QStringLiteral("rental_use_result_source_stays"),
                                 QStringLiteral("nightly_value_id"));
    if (!notNull) {
        return std::unexpected(notNull.error());
    }
    if (*notNull) {
        if (auto done = rebuildSourceStaysWithOptionalNight(connection); !done) {
            return done;
        }
    }
    if (auto done =
            execAll(connection,
                    {QStringLiteral("DROP TRIGGER IF EXISTS rental_use_sources_validate_insert"),
                     sourcesValidateInsert(completedLifecycle, false)});
        !done) {
        return done;
    }
    auto integrity = storedSql(connection, QStringLiteral("trigger"),
                               QStringLiteral("rental_use_results_commit_integrity"));
    if (!integrity) {
        return std::unexpected(integrity.error());
    }
    const bool dateBased = integrity->has_value() && (*integrity)->contains(dateMarker);
    if (!dateBased) {
        if (auto done =
                rewriteTrigger(connection, QStringLiteral("rental_use_results_commit_integrity"),
                               nightlyValueStaleness, dateStaleness(),
                               QStringLiteral("rental_use_date_commit_guard"));
            !done) {
            return done;
        }
    }
    return execAll(
        connection,
        {QStringLiteral("DROP TRIGGER IF EXISTS rental_use_results_stale_on_stay_update"),
         QString::fromLatin1(staleOnStayUpdate), QString::fromLatin1(staleOnStayLifecycle),
         QString::fromLatin1(staleOnExpensePeriod)});
}

StepResult createBuildingRentalUseProofs(sqlite::Connection& connection) {
    return execAll(
        connection,
        {
            QStringLiteral(
                "CREATE TABLE IF NOT EXISTS building_rental_use_proofs (result_id TEXT NOT NULL "
                "PRIMARY KEY REFERENCES rental_use_allocation_results(id) ON DELETE RESTRICT, "
                "payload_json TEXT NOT NULL CHECK(json_valid(payload_json) AND "
                "length(payload_json)<=4194304 AND json_extract(payload_json,'$.version') IS 1))"),
            QStringLiteral(R"sql(CREATE TRIGGER IF NOT EXISTS building_rental_proof_insert
BEFORE INSERT ON building_rental_use_proofs
WHEN json_valid(NEW.payload_json)
BEGIN
  SELECT RAISE(ABORT, 'building_rental_basis_invalid')
  WHERE NOT EXISTS (SELECT 1 FROM rental_use_allocation_results r JOIN expense_building_allocation_basis b ON b.expense_id = r.expense_id AND b.allocation_version = r.stage_a_allocation_version WHERE r.id = NEW.result_id AND r.lifecycle_state = 'draft' AND json_extract(b.payload_json, '$.calculation_fingerprint') = json_extract(NEW.payload_json, '$.building_fingerprint'));
END)sql"),
            QStringLiteral(R"sql(CREATE TRIGGER IF NOT EXISTS building_rental_proof_update
BEFORE UPDATE ON building_rental_use_proofs
BEGIN
  SELECT RAISE(ABORT, 'building_rental_proof_immutable');
END)sql"),
            QStringLiteral(R"sql(CREATE TRIGGER IF NOT EXISTS building_rental_proof_delete
BEFORE DELETE ON building_rental_use_proofs
WHEN EXISTS (SELECT 1 FROM rental_use_allocation_results r WHERE r.id = OLD.result_id AND r.lifecycle_state = 'committed')
BEGIN
  SELECT RAISE(ABORT, 'building_rental_proof_immutable');
END)sql"),
        });
}

StepResult applyRentalUseBookedNightsMigration(sqlite::Connection& connection, const QString& now) {
    for (const char* name :
         {"rental_use_sources_validate_insert", "rental_use_results_commit_integrity"}) {
        if (auto done = widenToBookedNights(connection, QString::fromLatin1(name)); !done) {
            return done;
        }
    }
    auto flagged = connection.run(
        "UPDATE rental_use_allocation_results SET review_state = 'stale', stale_at = ?, "
        "stale_reason_code = 'booked_night_policy_changed' WHERE lifecycle_state = 'committed' "
        "AND review_state = 'current' AND method IN ('rentedNightRatio', 'areaNight') AND EXISTS "
        "(SELECT 1 FROM stays s JOIN stay_record_extensions x ON x.stay_id = s.id WHERE "
        "s.property_id = rental_use_allocation_results.property_id AND s.review_state = "
        "'confirmed' AND s.archived_at IS NULL AND x.lifecycle_state = 'booked' AND "
        "s.check_in_date < rental_use_allocation_results.denominator_end_exclusive_date AND "
        "s.check_out_date > rental_use_allocation_results.denominator_start_date)",
        now);
    if (!flagged) {
        return std::unexpected(PersistenceError(std::move(flagged.error())));
    }
    return {};
}

StepResult createRentalUseSchema(sqlite::Connection& connection, const QString& now) {
    QStringList statements{rentalUseAllocationResultRows().createStatement(),
                           rentalUseResultSourceStayRows().createStatement()};
    statements << declaredIndexStatements();
    if (auto done = execAll(connection, statements); !done) {
        return done;
    }
    if (auto done = createRentalUseTriggers(connection); !done) {
        return done;
    }
    if (auto done = applyRentedNightOverridePersistenceMigration(connection); !done) {
        return done;
    }
    if (auto done = applyRentalUseStayDatesMigration(connection); !done) {
        return done;
    }
    return applyRentalUseBookedNightsMigration(connection, now);
}

}  // namespace corvel::data::rental_use_tables
