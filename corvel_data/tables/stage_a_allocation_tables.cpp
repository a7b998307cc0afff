#include "corvel_data/tables/stage_a_allocation_tables.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/schema_text.h"

namespace corvel::data::stage_a_allocation_tables {

namespace {

using namespace schema_steps;
using namespace schema_text;

const QString sourceKindCheck = QStringLiteral(
    "CHECK (source_target_kind IN ('selectedProperties', 'propertyGroup', 'portfolio'))");
const QString sourceIdCheck = QStringLiteral(
    "CHECK ((source_target_kind = 'propertyGroup' AND source_target_id IS NOT NULL) OR "
    "(source_target_kind <> 'propertyGroup' AND source_target_id IS NULL))");
const QString referenceLengths = QStringLiteral(
    "CHECK (length(portfolio_id) = 36 AND length(expense_id) = 36 AND length(property_id) = 36)");
const QString resolvedCreated =
    instantCheck({QStringLiteral("resolved_at"), QStringLiteral("created_at")});

const IndexShape indexShapes[] = {
    {"expense_property_allocations_expense_version", "expense_property_allocations",
     "expense_id, allocation_version, property_id", true},
    {"expense_property_allocations_property", "expense_property_allocations",
     "portfolio_id, property_id, lifecycle_state", false},
    {"expense_property_allocations_idempotency", "expense_property_allocations",
     "expense_id, idempotency_key, property_id", true},
    {"allocation_membership_snapshots_expense_version", "allocation_membership_snapshots",
     "expense_id, allocation_version, property_id", true},
    {"allocation_membership_snapshots_source", "allocation_membership_snapshots",
     "portfolio_id, source_target_kind, source_target_id", false},
};

// The membership alternative of a portfolio target; step 55 inserts the building-area
// alternative in front of it.
const QString portfolioMembershipFragment =
    QStringLiteral("OR (e.target_kind = 'portfolio' AND NEW.source_target_kind = 'portfolio' ");
const QString buildingMembershipAlternative = QStringLiteral(
    "OR (e.target_kind = 'propertyGroup' AND NEW.source_target_kind = 'propertyGroup' AND "
    "NEW.source_target_id = e.target_ref_id AND NEW.method_version = 'building-area/1.0.0' AND "
    "EXISTS (SELECT 1 FROM expense_building_allocation_basis b, json_each(b.payload_json, "
    "'$.review.slices') sl, json_each(sl.value, '$.properties') sp WHERE b.expense_id = "
    "NEW.expense_id AND b.portfolio_id = NEW.portfolio_id AND b.allocation_version = "
    "NEW.allocation_version AND b.authority_revision = NEW.authority_revision AND sp.value = "
    "NEW.property_id))\n    ");

// Instants are compared through their order keys: stored texts of three and six fraction digits
// do not sort in time order.
QString validateInsertTrigger() {
    return QStringLiteral(
               R"sql(CREATE TRIGGER IF NOT EXISTS expense_property_allocations_validate_insert
BEFORE INSERT ON expense_property_allocations
BEGIN
  SELECT RAISE(ABORT, 'allocation_expense_invalid')
  WHERE NOT EXISTS (SELECT 1 FROM expenses e WHERE e.id = NEW.expense_id AND e.portfolio_id = NEW.portfolio_id AND e.original_currency_code = NEW.currency_code AND e.authority_revision = NEW.authority_revision AND e.target_kind <> 'property' AND e.archived_at IS NULL);
  SELECT RAISE(ABORT, 'allocation_property_invalid')
  WHERE NOT EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.property_id AND p.portfolio_id = NEW.portfolio_id AND p.currency_code = NEW.currency_code AND %1 <= %2 AND (p.archived_at IS NULL OR %3 > %2));
  SELECT RAISE(ABORT, 'allocation_membership_invalid')
  WHERE NOT EXISTS (SELECT 1 FROM expenses e WHERE e.id = NEW.expense_id AND (
    (e.target_kind = 'selectedProperties' AND NEW.source_target_kind = 'selectedProperties' AND NEW.source_target_id IS NULL AND EXISTS (SELECT 1 FROM json_each(e.target_snapshot_json) s WHERE s.value = NEW.property_id))
    OR (e.target_kind = 'propertyGroup' AND NEW.source_target_kind = 'propertyGroup' AND NEW.source_target_id = e.target_ref_id AND EXISTS (SELECT 1 FROM property_group_memberships m WHERE m.property_group_id = e.target_ref_id AND m.property_id = NEW.property_id AND %4 <= %2 AND (m.effective_to IS NULL OR %5 > %2)))
    OR (e.target_kind = 'portfolio' AND NEW.source_target_kind = 'portfolio' AND NEW.source_target_id IS NULL)));
END)sql")
        .arg(instantOrderKey(QStringLiteral("p.created_at")),
             instantOrderKey(QStringLiteral("NEW.resolved_at")),
             instantOrderKey(QStringLiteral("p.archived_at")),
             instantOrderKey(QStringLiteral("m.effective_from")),
             instantOrderKey(QStringLiteral("m.effective_to")));
}

const char commitOnlyTrigger[] =
    R"sql(CREATE TRIGGER IF NOT EXISTS expense_property_allocations_commit_only
BEFORE UPDATE ON expense_property_allocations
WHEN OLD.lifecycle_state = 'committed' OR OLD.lifecycle_state <> 'draft' OR NEW.lifecycle_state <> 'committed' OR OLD.committed_at IS NOT NULL OR NEW.committed_at IS NULL
  OR NEW.id IS NOT OLD.id OR NEW.portfolio_id IS NOT OLD.portfolio_id OR NEW.expense_id IS NOT OLD.expense_id OR NEW.property_id IS NOT OLD.property_id
  OR NEW.allocation_version IS NOT OLD.allocation_version OR NEW.authority_revision IS NOT OLD.authority_revision OR NEW.method IS NOT OLD.method OR NEW.method_version IS NOT OLD.method_version
  OR NEW.share_minor IS NOT OLD.share_minor OR NEW.currency_code IS NOT OLD.currency_code OR NEW.percentage_basis_points IS NOT OLD.percentage_basis_points OR NEW.fixed_input_minor IS NOT OLD.fixed_input_minor
  OR NEW.rounding_remainder_minor IS NOT OLD.rounding_remainder_minor OR NEW.source_target_kind IS NOT OLD.source_target_kind OR NEW.source_target_id IS NOT OLD.source_target_id
  OR NEW.preview_fingerprint IS NOT OLD.preview_fingerprint OR NEW.idempotency_key IS NOT OLD.idempotency_key OR NEW.created_at IS NOT OLD.created_at
BEGIN
  SELECT RAISE(ABORT, 'allocation_history_immutable');
END)sql";

const char rejectCommittedDeleteTrigger[] =
    R"sql(CREATE TRIGGER IF NOT EXISTS expense_property_allocations_reject_committed_delete
BEFORE DELETE ON expense_property_allocations
WHEN OLD.lifecycle_state = 'committed'
BEGIN
  SELECT RAISE(ABORT, 'allocation_history_immutable');
END)sql";

QString snapshotValidateInsert(bool retainedShared) {
    const QString committedRow = QStringLiteral(
        "NOT EXISTS (SELECT 1 FROM expense_property_allocations a WHERE a.portfolio_id = "
        "NEW.portfolio_id AND a.expense_id = NEW.expense_id AND a.allocation_version = "
        "NEW.allocation_version AND a.property_id = NEW.property_id AND a.lifecycle_state = "
        "'committed' AND a.source_target_kind = NEW.source_target_kind AND a.source_target_id IS "
        "NEW.source_target_id AND a.preview_fingerprint = NEW.preview_fingerprint AND "
        "a.resolved_at = NEW.resolved_at AND a.correlation_id = NEW.correlation_id)");
    const QString retained =
        retainedShared
            ? QStringLiteral(
                  "\n    AND NOT EXISTS (SELECT 1 FROM expenses e JOIN properties p ON p.id = "
                  "NEW.property_id AND p.portfolio_id = NEW.portfolio_id WHERE e.id = "
                  "NEW.expense_id AND e.portfolio_id = NEW.portfolio_id AND e.archived_at IS NULL "
                  "AND e.allocation_state IN ('required', 'retainedShared') AND e.target_kind = "
                  "NEW.source_target_kind AND e.target_ref_id IS NEW.source_target_id)")
            : QString();
    return QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS allocation_membership_snapshots_validate_insert\n"
               "BEFORE INSERT ON allocation_membership_snapshots\nBEGIN\n  SELECT RAISE(ABORT, "
               "'allocation_snapshot_invalid')\n  WHERE %1%2;\nEND")
        .arg(committedRow, retained);
}

const char snapshotRejectUpdate[] =
    R"sql(CREATE TRIGGER IF NOT EXISTS allocation_membership_snapshots_reject_update
BEFORE UPDATE ON allocation_membership_snapshots
BEGIN
  SELECT RAISE(ABORT, 'allocation_snapshot_immutable');
END)sql";

const char snapshotRejectDelete[] =
    R"sql(CREATE TRIGGER IF NOT EXISTS allocation_membership_snapshots_reject_delete
BEFORE DELETE ON allocation_membership_snapshots
BEGIN
  SELECT RAISE(ABORT, 'allocation_snapshot_immutable');
END)sql";

// The committed rows of the expense's current revision at its highest committed version.
const char currentSplit[] =
    "a.expense_id = NEW.id AND a.authority_revision = NEW.authority_revision AND "
    "a.lifecycle_state = 'committed' AND a.allocation_version = (SELECT max(m.allocation_version) "
    "FROM expense_property_allocations m WHERE m.expense_id = NEW.id AND m.authority_revision = "
    "NEW.authority_revision AND m.lifecycle_state = 'committed')";

QString committedAllocationTrigger() {
    const QString split = QString::fromLatin1(currentSplit);
    return QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS expenses_validate_committed_allocation\n"
               "BEFORE UPDATE OF allocation_state ON expenses\n"
               "WHEN NEW.allocation_state = 'committed'\n"
               "BEGIN\n"
               "  SELECT CASE\n"
               "    WHEN NOT EXISTS (SELECT 1 FROM expense_property_allocations a WHERE "
               "a.expense_id = NEW.id AND a.authority_revision = NEW.authority_revision AND "
               "a.lifecycle_state = 'committed') THEN RAISE(ABORT, 'allocation_commit_missing')\n"
               "    WHEN EXISTS (SELECT 1 FROM expense_property_allocations a WHERE %1 AND "
               "a.currency_code <> NEW.original_currency_code) THEN RAISE(ABORT, "
               "'allocation_currency_mismatch')\n"
               "    WHEN (SELECT ifnull(sum(a.share_minor), 0) FROM expense_property_allocations a "
               "WHERE %1) <> NEW.original_amount_minor THEN RAISE(ABORT, "
               "'allocation_sum_mismatch')\n"
               "    WHEN EXISTS (SELECT 1 FROM expense_property_allocations a WHERE %1 AND NOT "
               "EXISTS (SELECT 1 FROM allocation_membership_snapshots s WHERE s.expense_id = "
               "a.expense_id AND s.allocation_version = a.allocation_version AND s.property_id = "
               "a.property_id)) THEN RAISE(ABORT, 'allocation_snapshot_missing')\n"
               "  END;\n"
               "END")
        .arg(split);
}

const QString sumFragment =
    QStringLiteral(") <> NEW.original_amount_minor THEN RAISE(ABORT, 'allocation_sum_mismatch')");

// The sum with the part of a building split that no property receives.
QString sumWithExclusion() {
    return QStringLiteral(
               ") + ifnull((SELECT b.excluded_minor FROM expense_building_allocation_basis b "
               "WHERE b.expense_id = NEW.id AND b.authority_revision = NEW.authority_revision "
               "AND b.allocation_version = (SELECT max(m.allocation_version) FROM "
               "expense_property_allocations m WHERE m.expense_id = NEW.id AND "
               "m.authority_revision = NEW.authority_revision AND m.lifecycle_state = "
               "'committed')), 0)") +
           sumFragment.mid(1);
}

}  // namespace

const TableDescriptor& expensePropertyAllocationRows() {
    static const TableDescriptor table(
        QStringLiteral("expense_property_allocations"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("expense_id", "TEXT", references("expenses")),
            notNull("property_id", "TEXT", references("properties")),
            notNull("allocation_version", "INTEGER"),
            notNull("authority_revision", "INTEGER"),
            notNull("lifecycle_state", "TEXT"),
            notNull("method", "TEXT"),
            notNull("method_version", "TEXT"),
            notNull("share_minor", "INTEGER"),
            notNull("currency_code", "TEXT"),
            nullable("percentage_basis_points", "INTEGER"),
            nullable("fixed_input_minor", "INTEGER"),
            notNull("rounding_remainder_minor", "INTEGER"),
            notNull("source_target_kind", "TEXT"),
            nullable("source_target_id", "TEXT"),
            notNull("preview_fingerprint", "TEXT"),
            notNull("idempotency_key", "TEXT"),
            notNull("resolved_at", "TEXT"),
            nullable("committed_at", "TEXT"),
            notNull("correlation_id", "TEXT"),
            notNull("created_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            referenceLengths,
            QStringLiteral("CHECK (allocation_version >= 1 AND authority_revision >= 1)"),
            QStringLiteral("CHECK (lifecycle_state IN ('draft', 'committed'))"),
            QStringLiteral("CHECK (method IN ('equal', 'percentage', 'fixedAmount'))"),
            lengthCheck("method_version", 1, 40),
            QStringLiteral("CHECK (share_minor >= 0)"),
            check(currencyRule(QStringLiteral("currency_code"))),
            QStringLiteral(
                "CHECK ((method = 'equal' AND percentage_basis_points IS NULL AND "
                "fixed_input_minor IS NULL) OR (method = 'percentage' AND percentage_basis_points "
                "IS NOT NULL AND percentage_basis_points BETWEEN 0 AND 10000 AND "
                "fixed_input_minor IS NULL) OR (method = 'fixedAmount' AND fixed_input_minor IS "
                "NOT NULL AND fixed_input_minor >= 0 AND percentage_basis_points IS NULL))"),
            sourceKindCheck,
            sourceIdCheck,
            check(fingerprintRule(QStringLiteral("preview_fingerprint"))),
            lengthCheck("idempotency_key", 1, 128),
            resolvedCreated,
            QStringLiteral("CHECK ((lifecycle_state = 'draft' AND committed_at IS NULL) OR "
                           "(lifecycle_state = 'committed' AND committed_at IS NOT NULL AND (%1)))")
                .arg(instantRule(QStringLiteral("committed_at"))),
            lengthCheck("correlation_id", 36),
        });
    return table;
}

const TableDescriptor& allocationMembershipSnapshotRows() {
    static const TableDescriptor table(
        QStringLiteral("allocation_membership_snapshots"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("expense_id", "TEXT", references("expenses")),
            notNull("allocation_version", "INTEGER"),
            notNull("property_id", "TEXT", references("properties")),
            notNull("member_ordinal", "INTEGER"),
            notNull("source_target_kind", "TEXT"),
            nullable("source_target_id", "TEXT"),
            notNull("preview_fingerprint", "TEXT"),
            notNull("resolved_at", "TEXT"),
            notNull("correlation_id", "TEXT"),
            notNull("created_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            referenceLengths,
            QStringLiteral("CHECK (allocation_version >= 1 AND member_ordinal >= 0)"),
            sourceKindCheck,
            sourceIdCheck,
            check(fingerprintRule(QStringLiteral("preview_fingerprint"))),
            resolvedCreated,
            lengthCheck("correlation_id", 36),
        });
    return table;
}

QStringList declaredIndexStatements() {
    return indexStatements(indexShapes, true);
}

StepResult createStageAAllocationIndexes(sqlite::Connection& connection) {
    return execAll(connection, indexStatements(indexShapes, false));
}

StepResult createStageAAllocationTriggers(sqlite::Connection& connection) {
    return execAll(connection, {
                                   validateInsertTrigger(),
                                   QString::fromLatin1(commitOnlyTrigger),
                                   QString::fromLatin1(rejectCommittedDeleteTrigger),
                                   snapshotValidateInsert(false),
                                   QString::fromLatin1(snapshotRejectUpdate),
                                   QString::fromLatin1(snapshotRejectDelete),
                                   committedAllocationTrigger(),
                               });
}

StepResult applySharedTargetSnapshotMigration(sqlite::Connection& connection) {
    return execAll(connection, {QStringLiteral("DROP TRIGGER IF EXISTS "
                                               "allocation_membership_snapshots_validate_insert"),
                                snapshotValidateInsert(true)});
}

StepResult createBuildingAllocationBasis(sqlite::Connection& connection) {
    return execAll(
        connection,
        {
            QStringLiteral(
                "CREATE TABLE IF NOT EXISTS expense_building_allocation_basis (portfolio_id TEXT "
                "NOT NULL REFERENCES portfolios(id) ON DELETE RESTRICT, expense_id TEXT NOT NULL "
                "REFERENCES expenses(id) ON DELETE RESTRICT, allocation_version INTEGER NOT NULL "
                "CHECK(allocation_version>0), authority_revision INTEGER NOT NULL "
                "CHECK(authority_revision>0), excluded_minor INTEGER NOT NULL "
                "CHECK(excluded_minor>=0), payload_json TEXT NOT NULL "
                "CHECK(json_valid(payload_json) "
                "AND length(payload_json)<=4194304 AND "
                "json_extract(payload_json,'$.schema_version') "
                "IS 1 AND json_extract(payload_json,'$.review.source_id') IS expense_id AND "
                "json_extract(payload_json,'$.review.source_revision') IS authority_revision AND "
                "json_extract(payload_json,'$.configuration.portfolio_id') IS portfolio_id AND "
                "CAST(json_extract(payload_json,'$.excluded_minor') AS TEXT) IS "
                "CAST(excluded_minor "
                "AS TEXT)), PRIMARY KEY(expense_id,allocation_version))"),
            QStringLiteral(R"sql(CREATE TRIGGER IF NOT EXISTS expense_building_basis_insert
BEFORE INSERT ON expense_building_allocation_basis
WHEN json_valid(NEW.payload_json)
BEGIN
  SELECT RAISE(ABORT, 'building_allocation_source_invalid')
  WHERE NOT EXISTS (SELECT 1 FROM expenses e WHERE e.id = NEW.expense_id AND e.portfolio_id = NEW.portfolio_id AND e.authority_revision = NEW.authority_revision AND e.target_kind = 'propertyGroup' AND e.archived_at IS NULL AND e.target_ref_id = json_extract(NEW.payload_json, '$.review.group_id'))
    OR NOT EXISTS (SELECT 1 FROM shared_building_versions v WHERE v.portfolio_id = NEW.portfolio_id AND v.group_id = json_extract(NEW.payload_json, '$.review.group_id') AND v.version = json_extract(NEW.payload_json, '$.review.configuration_version') AND json(v.payload_json) = json_extract(NEW.payload_json, '$.configuration'));
END)sql"),
            QStringLiteral(R"sql(CREATE TRIGGER IF NOT EXISTS expense_building_basis_update
BEFORE UPDATE ON expense_building_allocation_basis
BEGIN
  SELECT RAISE(ABORT, 'building_allocation_immutable');
END)sql"),
            QStringLiteral(R"sql(CREATE TRIGGER IF NOT EXISTS expense_building_basis_delete
BEFORE DELETE ON expense_building_allocation_basis
WHEN EXISTS (SELECT 1 FROM expense_property_allocations a WHERE a.expense_id = OLD.expense_id AND a.allocation_version = OLD.allocation_version AND a.lifecycle_state = 'committed')
BEGIN
  SELECT RAISE(ABORT, 'building_allocation_immutable');
END)sql"),
        });
}

StepResult rewriteTriggersForBuildingBasis(sqlite::Connection& connection) {
    auto sum = storedSql(connection, QStringLiteral("trigger"),
                         QStringLiteral("expenses_validate_committed_allocation"));
    if (!sum) {
        return std::unexpected(sum.error());
    }
    // Already rewritten: the step leaves it (a new database and an upgraded one meet here).
    if (!(sum->has_value() &&
          (*sum)->contains(QStringLiteral("expense_building_allocation_basis")))) {
        if (auto done = rewriteTrigger(
                connection, QStringLiteral("expenses_validate_committed_allocation"), sumFragment,
                sumWithExclusion(), QStringLiteral("building_allocation_trigger_shape"));
            !done) {
            return done;
        }
    }
    auto membership = storedSql(connection, QStringLiteral("trigger"),
                                QStringLiteral("expense_property_allocations_validate_insert"));
    if (!membership) {
        return std::unexpected(membership.error());
    }
    if (membership->has_value() &&
        (*membership)->contains(QStringLiteral("expense_building_allocation_basis"))) {
        return {};
    }
    return rewriteTrigger(
        connection, QStringLiteral("expense_property_allocations_validate_insert"),
        portfolioMembershipFragment, buildingMembershipAlternative + portfolioMembershipFragment,
        QStringLiteral("building_membership_trigger_shape"));
}

StepResult createStageAAllocationSchema(sqlite::Connection& connection) {
    QStringList statements{expensePropertyAllocationRows().createStatement(),
                           allocationMembershipSnapshotRows().createStatement()};
    statements << declaredIndexStatements();
    if (auto done = execAll(connection, statements); !done) {
        return done;
    }
    if (auto done = createStageAAllocationTriggers(connection); !done) {
        return done;
    }
    return applySharedTargetSnapshotMigration(connection);
}

}  // namespace corvel::data::stage_a_allocation_tables
