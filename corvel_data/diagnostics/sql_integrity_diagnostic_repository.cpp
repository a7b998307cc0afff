#include "corvel_data/diagnostics/sql_integrity_diagnostic_repository.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/database/migration_registry.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/schema_text.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace corvel::data {

namespace {

using domain::IntegrityRuleDefinition;
using domain::IntegritySeverity;
using domain::IntegrityViolation;

std::unexpected<PersistenceError> diagnosticFailed(sqlite::SqliteError error) {
    return std::unexpected(PersistenceError(std::move(error)));
}

// Stored instants of three and six fraction digits do not sort in time order as text.
using schema_text::instantOrderKey;

// A JSON text that json_each can always read: malformed input is judged by the caller with
// json_valid and must not make the whole query fail.
QString safeJson(const QString& column) {
    return QStringLiteral("(CASE WHEN json_valid(%1) THEN %1 ELSE '[]' END)").arg(column);
}

// ASCII case is ignored by lower-casing; instr, unlike LIKE, gives '_' no meaning.
QString containsAny(const QString& expression, const QStringList& needles) {
    QStringList terms;
    for (const QString& needle : needles) {
        QString literal = needle;
        literal.replace(u'\'', QStringLiteral("''"));
        terms << QStringLiteral("instr(lower(%1), '%2') > 0").arg(expression, literal);
    }
    return u'(' + terms.join(QStringLiteral(" OR ")) + u')';
}

QString int002() {
    const QString from = instantOrderKey(QStringLiteral("effective_from"));
    const QString to = instantOrderKey(QStringLiteral("effective_to"));
    const QString far = schema_text::instantOrderKeyAfterAll();
    return QStringLiteral(
               "SELECT portfolio_id, property_id, id AS entity_id, 'membership_period_invalid' AS "
               "evidence_code FROM property_group_memberships WHERE effective_to IS NOT NULL AND "
               "%1 <= %2 "
               "UNION ALL "
               "SELECT portfolio_id, property_id, min(id), 'membership_current_duplicate' FROM "
               "property_group_memberships WHERE effective_to IS NULL GROUP BY portfolio_id, "
               "property_group_id, property_id HAVING count(*) > 1 "
               "UNION ALL "
               "SELECT a.portfolio_id, a.property_id, a.id, 'membership_period_overlap' FROM "
               "property_group_memberships a JOIN property_group_memberships b ON "
               "b.property_group_id = a.property_group_id AND b.property_id = a.property_id AND "
               "b.id > a.id WHERE %3 < coalesce(%4, %5) AND %6 < coalesce(%7, %5)")
        .arg(to, from, instantOrderKey(QStringLiteral("a.effective_from")),
             instantOrderKey(QStringLiteral("b.effective_to")), far,
             instantOrderKey(QStringLiteral("b.effective_from")),
             instantOrderKey(QStringLiteral("a.effective_to")));
}

QString int003() {
    return QStringLiteral(
               "SELECT p.portfolio_id, NULL, p.portfolio_id, 'active_scope_unresolvable' FROM "
               "active_scope_preferences p WHERE "
               "(p.scope_kind = 'portfolio' AND (p.target_id IS NOT NULL OR "
               "p.selected_property_ids_json <> '[]')) OR "
               "(p.scope_kind = 'property' AND NOT EXISTS (SELECT 1 FROM properties r WHERE r.id "
               "= p.target_id AND r.portfolio_id = p.portfolio_id AND r.archived_at IS NULL)) OR "
               "(p.scope_kind = 'propertyGroup' AND NOT EXISTS (SELECT 1 FROM property_groups g "
               "WHERE g.id = p.target_id AND g.portfolio_id = p.portfolio_id AND g.archived_at IS "
               "NULL)) OR "
               "(p.scope_kind = 'selectedProperties' AND (NOT "
               "json_valid(p.selected_property_ids_json) "
               "OR json_type(%1) <> 'array' OR p.selected_property_ids_json = '[]' OR EXISTS "
               "(SELECT 1 FROM json_each(%1) e WHERE NOT EXISTS (SELECT 1 FROM properties r WHERE "
               "r.id = e.value AND e.type = 'text' AND r.portfolio_id = p.portfolio_id AND "
               "r.archived_at IS NULL))))")
        .arg(safeJson(QStringLiteral("p.selected_property_ids_json")));
}

QString int004() {
    const QString overlap = QStringLiteral(
        "a.effective_from < coalesce(b.effective_to, '9999-12-31') AND b.effective_from < "
        "coalesce(a.effective_to, '9999-12-31')");
    return QStringLiteral(
               "SELECT a.portfolio_id, a.property_id, a.id, 'property_use_period_overlap' FROM "
               "property_use_profiles a JOIN property_use_profiles b ON b.property_id = "
               "a.property_id AND b.id > a.id AND b.archived_at IS NULL WHERE a.archived_at IS "
               "NULL AND %1 "
               "UNION ALL "
               "SELECT a.portfolio_id, a.property_id, a.id, 'weekend_period_overlap' FROM "
               "weekend_configurations a JOIN weekend_configurations b ON b.property_id = "
               "a.property_id AND b.id > a.id AND b.archived_at IS NULL WHERE a.archived_at IS "
               "NULL AND %1 "
               "UNION ALL "
               "SELECT a.portfolio_id, CASE WHEN a.scope_kind = 'property' THEN a.target_id END, "
               "a.id, 'metric_target_period_overlap' FROM local_metric_targets a JOIN "
               "local_metric_targets b ON b.portfolio_id = a.portfolio_id AND b.metric_id = "
               "a.metric_id AND b.scope_kind = a.scope_kind AND coalesce(b.target_id, '') = "
               "coalesce(a.target_id, '') AND b.dimension_kind = a.dimension_kind AND "
               "coalesce(b.dimension_key, '') = coalesce(a.dimension_key, '') AND b.id > a.id AND "
               "b.archived_at IS NULL WHERE a.archived_at IS NULL AND %1")
        .arg(overlap);
}

QString int005() {
    return QStringLiteral(
        "SELECT portfolio_id, property_id, id, 'stay_period_invalid' FROM stays WHERE "
        "check_out_date <= check_in_date "
        "UNION ALL "
        "SELECT s.portfolio_id, v.property_id, v.id, 'night_outside_stay' FROM "
        "stay_nightly_values v JOIN stays s ON s.id = v.stay_id WHERE v.property_id <> "
        "s.property_id OR v.local_date < s.check_in_date OR v.local_date >= s.check_out_date "
        "UNION ALL "
        "SELECT s.portfolio_id, s.property_id, s.id, 'complete_nightly_coverage_invalid' FROM "
        "stays s WHERE s.nightly_breakdown_state = 'complete' AND (SELECT count(DISTINCT "
        "v.local_date) FROM stay_nightly_values v WHERE v.stay_id = s.id AND "
        "v.provenance_version = s.active_nightly_version) IS NOT CAST(round(julianday("
        "s.check_out_date) - julianday(s.check_in_date)) AS INTEGER)");
}

QString int006() {
    return QStringLiteral(
        "SELECT s.portfolio_id, s.property_id, s.id, 'complete_nightly_sum_mismatch' FROM stays "
        "s WHERE s.nightly_breakdown_state = 'complete' AND coalesce((SELECT sum(v.amount_minor) "
        "FROM stay_nightly_values v WHERE v.stay_id = s.id AND v.provenance_version = "
        "s.active_nightly_version), 0) <> s.accommodation_amount_minor");
}

QString int007() {
    return QStringLiteral(
        "SELECT e.portfolio_id, CASE WHEN e.target_kind = 'property' THEN e.target_ref_id END, "
        "e.id, 'expense_authority_separation_invalid' FROM expenses e WHERE "
        "e.original_amount_minor <= 0 OR length(e.original_currency_code) <> 3 OR "
        "(e.target_kind = 'property' AND e.allocation_state <> 'notRequired') OR "
        "(e.target_kind <> 'property' AND e.allocation_state = 'notRequired') OR EXISTS (SELECT 1 "
        "FROM expense_property_allocations a WHERE a.expense_id = e.id AND a.currency_code <> "
        "e.original_currency_code)");
}

QString int008() {
    return QStringLiteral(
        "SELECT DISTINCT e.portfolio_id, NULL, e.id, 'stage_a_reconciliation_mismatch' FROM "
        "expenses e JOIN (SELECT a.expense_id, a.allocation_version, sum(a.share_minor) AS "
        "shares, count(DISTINCT a.currency_code) AS currencies, min(a.currency_code) AS currency "
        "FROM expense_property_allocations a JOIN expenses x ON x.id = a.expense_id WHERE "
        "a.lifecycle_state = 'committed' AND a.authority_revision = x.authority_revision GROUP "
        "BY a.expense_id, a.allocation_version) v ON v.expense_id = e.id LEFT JOIN "
        "expense_building_allocation_basis b ON b.expense_id = v.expense_id AND "
        "b.allocation_version = v.allocation_version WHERE e.allocation_state = 'committed' AND "
        "(v.shares + coalesce(b.excluded_minor, 0) <> e.original_amount_minor OR v.currencies <> "
        "1 OR v.currency <> e.original_currency_code)");
}

QString int009() {
    const QString same = QStringLiteral(
        "s.expense_id = a.expense_id AND s.allocation_version = a.allocation_version AND "
        "s.property_id = a.property_id AND s.preview_fingerprint = a.preview_fingerprint AND "
        "s.portfolio_id = a.portfolio_id AND s.source_target_kind = a.source_target_kind AND "
        "s.source_target_id IS a.source_target_id");
    return QStringLiteral(
               "SELECT a.portfolio_id, a.property_id, a.id, 'allocation_snapshot_missing' FROM "
               "expense_property_allocations a WHERE a.lifecycle_state = 'committed' AND NOT "
               "EXISTS (SELECT 1 FROM allocation_membership_snapshots s WHERE %1) "
               "UNION ALL "
               "SELECT s.portfolio_id, s.property_id, s.id, 'allocation_snapshot_orphan' FROM "
               "allocation_membership_snapshots s WHERE NOT EXISTS (SELECT 1 FROM "
               "expense_property_allocations a WHERE %1)")
        .arg(same);
}

QString int010() {
    return QStringLiteral(
        "SELECT r.portfolio_id, r.property_id, r.id, 'stage_b_envelope_invalid' FROM "
        "rental_use_allocation_results r LEFT JOIN expenses e ON e.id = r.expense_id WHERE "
        "r.lifecycle_state = 'committed' AND ("
        "r.envelope_contract_version <> 'section05.rental-use-result.v1' OR "
        "r.result_minor < 0 OR r.remainder_minor < 0 OR "
        "r.result_minor + r.remainder_minor <> r.basis_minor OR "
        "e.id IS NULL OR r.currency_code <> e.original_currency_code OR "
        "r.selected_percentage_basis_points < 0 OR r.selected_percentage_basis_points > 10000 OR "
        "NOT EXISTS (SELECT 1 FROM property_use_profiles u WHERE u.id = r.use_profile_id AND "
        "u.portfolio_id = r.portfolio_id AND u.property_id = r.property_id AND "
        "u.total_area_milliunits = r.total_area_milliunits AND u.rental_area_milliunits = "
        "r.rental_area_milliunits AND u.area_unit = r.area_unit AND u.dedicated_rental = "
        "r.dedicated_rental) OR "
        "(r.stage_a_allocation_id IS NULL AND NOT (e.target_kind = 'property' AND "
        "e.target_ref_id = r.property_id AND e.original_amount_minor = r.basis_minor)) OR "
        "(r.stage_a_allocation_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
        "expense_property_allocations a WHERE a.id = r.stage_a_allocation_id AND a.expense_id "
        "= r.expense_id AND a.property_id = r.property_id AND a.allocation_version IS "
        "r.stage_a_allocation_version AND a.lifecycle_state = 'committed' AND a.share_minor = "
        "r.basis_minor AND a.currency_code = r.currency_code)) OR "
        "(SELECT count(*) FROM rental_use_result_source_stays t WHERE t.result_id = r.id) IS NOT "
        "(CASE WHEN r.method IN ('rentedNightRatio', 'areaNight') THEN "
        "r.derived_unique_rented_nights ELSE 0 END))");
}

QString int011() {
    const QString members = QStringLiteral("o.membership_property_ids_json");
    const QString readable = safeJson(members);
    return QStringLiteral(
               "SELECT o.portfolio_id, NULL, o.id, 'recurring_snapshot_invalid' FROM "
               "recurring_expense_occurrences o WHERE "
               "NOT json_valid(%1) OR json_type(%2) <> 'array' OR "
               "(json_array_length(%2) = 0 AND o.status NOT IN ('blockedReview', 'skipped', "
               "'cancelled')) OR "
               "(SELECT count(*) FROM json_each(%2)) <> (SELECT count(DISTINCT value) FROM "
               "json_each(%2)) OR "
               "(o.status = 'confirmed' AND NOT EXISTS (SELECT 1 FROM "
               "recurring_expense_occurrence_drafts d JOIN expenses e ON e.id = o.expense_id "
               "WHERE d.occurrence_id = o.id AND d.portfolio_id = o.portfolio_id AND "
               "d.finalized_at = o.confirmed_at AND d.amount_minor = o.confirmed_amount_minor AND "
               "e.portfolio_id = o.portfolio_id AND e.category_id = d.category_id AND "
               "e.expense_date = d.expense_date AND e.original_amount_minor = d.amount_minor AND "
               "d.currency_code = o.currency_code AND e.original_currency_code = o.currency_code "
               "AND e.source_fingerprint = d.fingerprint AND e.source_key = 'recurring:' || "
               "o.id)) OR "
               "(o.status <> 'confirmed' AND o.expense_id IS NOT NULL)")
        .arg(members, readable);
}

QString int012() {
    return QStringLiteral(
        "SELECT portfolio_id, NULL, id, 'attachment_metadata_invalid' FROM attachment_metadata "
        "WHERE length(content_hash) <> 64 OR byte_count <= 0 OR substr(relative_token, 1, 1) = "
        "'/' OR instr(relative_token, '\\') > 0 OR instr(relative_token, '..') > 0 OR "
        "instr(relative_token, ':') > 0 "
        "UNION ALL "
        "SELECT l.portfolio_id, NULL, l.id, 'document_link_invalid' FROM document_record_links "
        "l LEFT JOIN document_confirmations c ON c.id = l.confirmation_id WHERE c.id IS NULL OR "
        "c.portfolio_id <> l.portfolio_id OR c.attachment_id <> l.attachment_id OR c.state <> "
        "'posted' OR c.posted_at IS NULL "
        "UNION ALL "
        // One receipt may be posted to several records; only a second attachment with the same
        // bytes posted again is a double posting.
        "SELECT l.portfolio_id, NULL, min(l.id), 'attachment_double_posted' FROM "
        "document_record_links l JOIN attachment_metadata a ON a.id = l.attachment_id GROUP BY "
        "l.portfolio_id, a.content_hash HAVING count(DISTINCT l.attachment_id) > 1");
}

QString int013() {
    return QStringLiteral(
        "SELECT j.portfolio_id, NULL, f.id, 'candidate_confirmation_state_invalid' FROM "
        "document_candidate_fields f LEFT JOIN document_extraction_jobs j ON j.id = f.job_id "
        "WHERE (f.review_state = 'confirmed') <> EXISTS (SELECT 1 FROM document_confirmations c "
        "WHERE c.candidate_id = f.id) "
        "UNION ALL "
        "SELECT c.portfolio_id, NULL, c.id, 'confirmation_source_invalid' FROM "
        "document_confirmations c LEFT JOIN document_candidate_fields f ON f.id = c.candidate_id "
        "LEFT JOIN document_extraction_jobs j ON j.id = f.job_id WHERE "
        "c.explicit_user_confirmed IS NOT 1 OR f.id IS NULL OR j.id IS NULL OR c.job_id <> "
        "f.job_id OR c.attachment_id <> j.attachment_id OR c.portfolio_id <> j.portfolio_id OR "
        "j.status <> 'succeeded' "
        "UNION ALL "
        "SELECT c.portfolio_id, NULL, c.id, 'confirmation_post_state_invalid' FROM "
        "document_confirmations c WHERE (c.state = 'posted' AND NOT EXISTS (SELECT 1 FROM "
        "document_record_links l WHERE l.confirmation_id = c.id)) OR (c.state = 'confirmed' AND "
        "EXISTS (SELECT 1 FROM document_record_links l WHERE l.confirmation_id = c.id))");
}

QString int014() {
    return QStringLiteral(
        "SELECT b.portfolio_id, NULL, b.id, 'import_batch_atomicity_invalid' FROM import_batches "
        "b WHERE (b.commit_status = 'committed' AND b.committed_at IS NULL) OR "
        "(b.rollback_status = 'rolledBack' AND (b.rolled_back_at IS NULL OR EXISTS (SELECT 1 "
        "FROM import_record_links l WHERE l.batch_id = b.id AND l.rolled_back_at IS NULL))) "
        "UNION ALL "
        "SELECT b.portfolio_id, r.property_id, r.id, 'import_row_link_state_invalid' FROM "
        "import_rows r LEFT JOIN import_batches b ON b.id = r.batch_id WHERE (r.status = "
        "'committed' AND NOT EXISTS (SELECT 1 FROM import_record_links l WHERE l.row_id = "
        "r.id)) OR (r.status = 'rolledBack' AND EXISTS (SELECT 1 FROM import_record_links l "
        "WHERE l.row_id = r.id AND l.rolled_back_at IS NULL)) "
        "UNION ALL "
        "SELECT portfolio_id, NULL, min(id), 'import_file_duplicate_committed' FROM "
        "import_batches WHERE commit_status = 'committed' AND rollback_status <> 'rolledBack' "
        "GROUP BY portfolio_id, file_hash HAVING count(*) > 1 "
        "UNION ALL "
        "SELECT b.portfolio_id, NULL, min(r.id), 'import_row_duplicate_committed' FROM "
        "import_rows r JOIN import_batches b ON b.id = r.batch_id WHERE r.status = 'committed' "
        "AND b.rollback_status <> 'rolledBack' GROUP BY b.portfolio_id, r.row_fingerprint "
        "HAVING count(*) > 1");
}

QString int015() {
    const QStringList authority{
        QStringLiteral("calculated_total"), QStringLiteral("authoritative_total"),
        QStringLiteral("\"formula\""),      QStringLiteral("\"script\""),
        QStringLiteral("\"sql\""),          QStringLiteral("http://"),
        QStringLiteral("https://")};
    const QStringList sensitive{QStringLiteral("passphrase"), QStringLiteral("password"),
                                QStringLiteral("secret"), QStringLiteral("http://"),
                                QStringLiteral("https://")};
    const QString comparison = QStringLiteral(
        "(c.selection_json || ' ' || c.metric_ids_json || ' ' || c.category_ids_json || ' ' || "
        "c.provenance_filters_json || ' ' || c.date_tag_ids_json)");
    return QStringLiteral(
               "SELECT d.portfolio_id, NULL, w.id, 'configuration_contains_authority_or_code' "
               "FROM dashboard_widget_instances w LEFT JOIN dashboard_definitions d ON d.id = "
               "w.dashboard_id WHERE %1 "
               "UNION ALL "
               "SELECT c.portfolio_id, NULL, c.id, 'configuration_contains_authority_or_code' "
               "FROM saved_comparisons c WHERE %2 "
               "UNION ALL "
               "SELECT r.portfolio_id, NULL, r.id, 'configuration_contains_authority_or_code' "
               "FROM saved_rankings r WHERE %3 "
               "UNION ALL "
               "SELECT m.portfolio_id, NULL, m.id, 'configuration_contains_authority_or_code' "
               "FROM html_export_manifests m WHERE %4 "
               "UNION ALL "
               "SELECT h.portfolio_id, NULL, h.id, 'history_contains_sensitive_destination' FROM "
               "backup_history h WHERE %5")
        .arg(containsAny(QStringLiteral("w.configuration_json"), authority),
             containsAny(comparison, authority),
             containsAny(QStringLiteral("r.overlap_disclosure_json"), authority),
             containsAny(QStringLiteral("m.selection_json"), authority),
             containsAny(QStringLiteral("h.destination_provider_label"), sensitive));
}

QString int016() {
    return QStringLiteral(
               "SELECT d.portfolio_id, CASE WHEN d.binding_kind = 'property' THEN "
               "d.scope_target_id END, d.id, 'dashboard_definition_invalid' FROM "
               "dashboard_definitions d WHERE d.configuration_version < 1 OR "
               "d.configuration_schema_version < 1 OR NOT json_valid(d.selected_property_ids_json) "
               "OR json_type(%1) <> 'array' OR "
               "(d.binding_kind = 'property' AND NOT EXISTS (SELECT 1 FROM properties r WHERE r.id "
               "= d.scope_target_id AND r.portfolio_id = d.portfolio_id)) OR "
               "(d.binding_kind = 'propertyGroup' AND NOT EXISTS (SELECT 1 FROM property_groups g "
               "WHERE g.id = d.scope_target_id AND g.portfolio_id = d.portfolio_id)) OR "
               "(d.binding_kind = 'selectedProperties' AND EXISTS (SELECT 1 FROM json_each(%1) e "
               "WHERE NOT EXISTS (SELECT 1 FROM properties r WHERE r.id = e.value AND e.type = "
               "'text' AND r.portfolio_id = d.portfolio_id))) "
               "UNION ALL "
               "SELECT d.portfolio_id, NULL, w.id, 'dashboard_widget_invalid' FROM "
               "dashboard_widget_instances w LEFT JOIN dashboard_definitions d ON d.id = "
               "w.dashboard_id WHERE w.configuration_version < 1 OR w.order_key < 0 OR NOT "
               "json_valid(w.configuration_json) OR json_type(%2) <> 'object' "
               "UNION ALL "
               "SELECT d.portfolio_id, NULL, min(w.id), 'dashboard_widget_order_duplicate' FROM "
               "dashboard_widget_instances w JOIN dashboard_definitions d ON d.id = w.dashboard_id "
               "WHERE w.archived_at IS NULL GROUP BY d.portfolio_id, w.dashboard_id, w.order_key "
               "HAVING count(*) > 1")
        .arg(safeJson(QStringLiteral("d.selected_property_ids_json")),
             safeJson(QStringLiteral("w.configuration_json")));
}

QString int017() {
    return QStringLiteral(
        "SELECT portfolio_id, NULL, entity_id, 'lifecycle_commit_provenance_invalid' FROM "
        "audit_events WHERE action_kind = 'lifecycleCommitSucceeded' AND (CASE WHEN "
        "json_valid(metadata_json) THEN json_type(metadata_json, '$.fingerprint') IS NOT 'text' "
        "OR length(json_extract(metadata_json, '$.fingerprint')) <> 64 OR "
        "json_type(metadata_json, '$.idempotency_hash') IS NOT 'text' ELSE 1 END)");
}

QString int020() {
    const QStringList sensitive{QStringLiteral("absolute_path"), QStringLiteral("raw_ocr"),
                                QStringLiteral("password"),      QStringLiteral("credential"),
                                QStringLiteral("passphrase"),    QStringLiteral("private_key"),
                                QStringLiteral("secret"),        QStringLiteral(":\\")};
    return QStringLiteral(
               "SELECT portfolio_id, NULL, entity_id, 'audit_metadata_sensitive' FROM "
               "audit_events WHERE %1 "
               "UNION ALL "
               "SELECT j.portfolio_id, NULL, f.id, 'document_region_not_geometric' FROM "
               "document_candidate_fields f LEFT JOIN document_extraction_jobs j ON j.id = "
               "f.job_id WHERE f.source_region_json IS NOT NULL AND (NOT "
               "json_valid(f.source_region_json) OR json_type(%2) <> 'object' OR EXISTS (SELECT 1 "
               "FROM json_each(%2) e WHERE e.key NOT IN ('x', 'y', 'width', 'height') OR e.type "
               "NOT IN ('integer', 'real')))")
        .arg(containsAny(QStringLiteral("metadata_json"), sensitive),
             safeJson(QStringLiteral("f.source_region_json")));
}

IntegrityRuleDefinition rule(const char* id, const char* assertion, IntegritySeverity severity,
                             const char* owner) {
    return IntegrityRuleDefinition{QString::fromUtf8(id), QString::fromUtf8(assertion), severity,
                                   QString::fromUtf8(owner)};
}

// Rules that this build has nothing to evaluate with: they are reported as not evaluated.
bool hasNoCheck(const QString& ruleId) {
    return ruleId == u"INT-019" || ruleId == u"INT-021";
}

// --- retained membership history (the exemption of INT-009) ---

struct SnapshotMember {
    QString id;
    QString portfolioId;
    QString propertyId;
    std::int64_t memberOrdinal = 0;
    QString sourceTargetKind;
    std::optional<QString> sourceTargetId;
    QString previewFingerprint;
    QString correlationId;
    QString resolvedAt;
    QString createdAt;
    std::optional<QString> propertyPortfolioId;
    std::optional<QString> groupPortfolioId;
};

struct SnapshotGroup {
    QString expenseId;
    std::int64_t allocationVersion = 0;
    std::optional<QString> expensePortfolioId;
    std::int64_t authorityRevision = 0;
    std::int64_t replacementCount = 0;
    QList<SnapshotMember> members;
};

std::optional<QString> optionalText(const sqlite::Statement& row, int column) {
    if (row.isNull(column)) {
        return std::nullopt;
    }
    return row.columnText(column);
}

QString membershipFingerprint(const SnapshotGroup& group, std::int64_t revision) {
    QStringList parts{group.expenseId, QString::number(revision),
                      QString::number(group.allocationVersion),
                      group.members.first().sourceTargetKind,
                      group.members.first().sourceTargetId.value_or(QString())};
    for (const SnapshotMember& member : group.members) {
        parts << member.propertyId;
    }
    return base::Sha256::hexDigest(parts.join(u'|').toUtf8());
}

bool isRetainedHistory(const SnapshotGroup& group) {
    if (group.members.isEmpty() || !group.expensePortfolioId) {
        return false;
    }
    const SnapshotMember& first = group.members.first();
    const QString& portfolio = *group.expensePortfolioId;
    for (qsizetype i = 0; i < group.members.size(); ++i) {
        const SnapshotMember& member = group.members.at(i);
        if (member.memberOrdinal != i) {
            return false;
        }
        if (i > 0 && !(group.members.at(i - 1).propertyId < member.propertyId)) {
            return false;
        }
        if (member.portfolioId != portfolio || member.propertyPortfolioId != portfolio ||
            member.sourceTargetKind != first.sourceTargetKind ||
            member.sourceTargetId != first.sourceTargetId ||
            member.previewFingerprint != first.previewFingerprint ||
            member.correlationId != first.correlationId || member.resolvedAt != first.resolvedAt ||
            member.createdAt != first.createdAt) {
            return false;
        }
    }
    if (first.sourceTargetKind == u"propertyGroup") {
        if (!first.sourceTargetId || first.groupPortfolioId != portfolio) {
            return false;
        }
    } else if (first.sourceTargetKind == u"portfolio" ||
               first.sourceTargetKind == u"selectedProperties") {
        if (first.sourceTargetId) {
            return false;
        }
    } else {
        return false;
    }
    QList<std::int64_t> candidates{group.authorityRevision};
    const std::int64_t last = std::min(group.authorityRevision, group.replacementCount + 1);
    for (std::int64_t revision = 1; revision <= last; ++revision) {
        if (!candidates.contains(revision)) {
            candidates << revision;
        }
    }
    for (const std::int64_t revision : candidates) {
        if (revision >= 1 && membershipFingerprint(group, revision) == first.previewFingerprint) {
            return true;
        }
    }
    return false;
}

std::expected<QSet<QString>, sqlite::SqliteError> retainedMembershipHistory(
    sqlite::Connection& connection) {
    auto statement = connection.prepare(
        "SELECT s.id, s.expense_id, s.allocation_version, s.portfolio_id, s.property_id, "
        "s.member_ordinal, s.source_target_kind, s.source_target_id, s.preview_fingerprint, "
        "s.correlation_id, s.resolved_at, s.created_at, e.portfolio_id, e.authority_revision, "
        "(SELECT r.portfolio_id FROM properties r WHERE r.id = s.property_id), (SELECT "
        "g.portfolio_id FROM property_groups g WHERE g.id = s.source_target_id), (SELECT "
        "count(*) FROM audit_events v WHERE v.entity_id = s.expense_id AND v.action_kind = "
        "'expenseAuthorityReplaced') FROM allocation_membership_snapshots s LEFT JOIN expenses e "
        "ON e.id = s.expense_id WHERE NOT EXISTS (SELECT 1 FROM expense_property_allocations a "
        "WHERE a.expense_id = s.expense_id AND a.allocation_version = s.allocation_version) "
        "ORDER BY s.expense_id, s.allocation_version, s.member_ordinal, s.id");
    if (!statement) {
        return std::unexpected(std::move(statement.error()));
    }
    QList<SnapshotGroup> groups;
    auto read = statement->forEach([&groups](const sqlite::Statement& row) {
        const QString expenseId = row.columnText(1);
        const std::int64_t version = row.columnInt64(2);
        if (groups.isEmpty() || groups.last().expenseId != expenseId ||
            groups.last().allocationVersion != version) {
            SnapshotGroup group;
            group.expenseId = expenseId;
            group.allocationVersion = version;
            group.expensePortfolioId = optionalText(row, 12);
            group.authorityRevision = row.columnInt64(13);
            group.replacementCount = row.columnInt64(16);
            groups.append(group);
        }
        groups.last().members.append(SnapshotMember{
            row.columnText(0), row.columnText(3), row.columnText(4), row.columnInt64(5),
            row.columnText(6), optionalText(row, 7), row.columnText(8), row.columnText(9),
            row.columnText(10), row.columnText(11), optionalText(row, 14), optionalText(row, 15)});
    });
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    QSet<QString> retained;
    for (const SnapshotGroup& group : groups) {
        if (isRetainedHistory(group)) {
            for (const SnapshotMember& member : group.members) {
                retained.insert(member.id);
            }
        }
    }
    return retained;
}

struct Violation {
    QString entity;  // empty when there is none
    QString evidence;
    std::optional<domain::DomainId> entityId;
};

// Runs one rule query; nullopt when the database refused it or a row could not be read.
std::optional<QList<std::pair<std::optional<QString>, QString>>> runQuery(
    sqlite::Connection& connection, const QString& sql) {
    auto statement = connection.prepare(sql.toUtf8());
    if (!statement) {
        return std::nullopt;
    }
    if (statement->columnCount() != 4) {
        return std::nullopt;
    }
    QList<std::pair<std::optional<QString>, QString>> rows;
    bool readable = true;
    auto read = statement->forEach([&rows, &readable](const sqlite::Statement& row) {
        if (row.columnType(3) != sqlite::ColumnType::Text) {
            readable = false;
            return false;
        }
        std::optional<QString> entity;
        if (!row.isNull(2)) {
            entity = row.columnText(2);
        }
        rows.append({entity, row.columnText(3)});
        return true;
    });
    if (!read || !readable) {
        return std::nullopt;
    }
    return rows;
}

std::expected<std::int64_t, sqlite::SqliteError> count(sqlite::Connection& connection,
                                                       QByteArrayView sql) {
    auto value = connection.scalar<std::int64_t>(sql);
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    return value->value_or(0);
}

std::expected<QSet<QString>, sqlite::SqliteError> names(sqlite::Connection& connection,
                                                        QByteArrayView sql) {
    auto statement = connection.prepare(sql);
    if (!statement) {
        return std::unexpected(std::move(statement.error()));
    }
    QSet<QString> found;
    auto read = statement->forEach(
        [&found](const sqlite::Statement& row) { found.insert(row.columnText(0)); });
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return found;
}

std::expected<QSet<QString>, sqlite::SqliteError> tableNames(sqlite::Connection& connection) {
    return names(
        connection,
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
}

// The tables that the foreign-key check reads: each table that declares a foreign key, and each
// table that one references.
std::expected<QSet<QString>, sqlite::SqliteError> foreignKeyTables(sqlite::Connection& connection) {
    return names(connection,
                 "SELECT m.name FROM sqlite_master m JOIN pragma_foreign_key_list(m.name) f "
                 "WHERE m.type = 'table' UNION SELECT f.\"table\" FROM sqlite_master m "
                 "JOIN pragma_foreign_key_list(m.name) f WHERE m.type = 'table'");
}

}  // namespace

const QList<IntegrityRuleDefinition>& SqlIntegrityDiagnosticRepository::ruleCatalog() {
    using enum IntegritySeverity;
    static const QList<IntegrityRuleDefinition> rules{
        rule("INT-001", "Foreign keys pass on every open/migration verification", critical,
             "section04.database"),
        rule("INT-002",
             "One current duplicate-free property/group membership; effective periods valid", error,
             "section04.scope"),
        rule("INT-003", "Active-scope target resolves or deterministically falls back to portfolio",
             error, "section04.scope"),
        rule("INT-004",
             "Effective-dated use/weekend/target records do not overlap for the same owner/key",
             error, "section04.effective-configuration"),
        rule("INT-005",
             "Stay check-out is after check-in and derived/exact nightly rows cover valid nights "
             "only",
             error, "section04.income"),
        rule("INT-006",
             "Nightly minor-unit values exactly sum to accommodation revenue when complete",
             critical, "section04.income"),
        rule("INT-007", "Expense original amount/currency is not overwritten by allocation results",
             critical, "section04.expenses"),
        rule("INT-008",
             "Committed Stage A allocations use one currency and exactly sum to original expense",
             critical, "section04.allocations"),
        rule("INT-009",
             "Committed group/portfolio membership snapshots are immutable and historical",
             critical, "section04.allocations"),
        rule("INT-010",
             "Stage B result retains method inputs, version, result, remainder, override/source "
             "provenance",
             critical, "section04.rental-use"),
        rule("INT-011", "Recurring occurrence retains its own effective scope/allocation snapshot",
             critical, "section04.recurring-expenses"),
        rule("INT-012",
             "Attachment bytes are outside SQLite; metadata/hash/link cannot orphan or double-link",
             critical, "section04.documents"),
        rule("INT-013", "Extraction candidates remain draft until explicit confirmation/posting",
             critical, "section04.documents"),
        rule("INT-014",
             "Import batch commit/rollback is atomic and row/file duplicates are idempotent",
             critical, "section04.imports"),
        rule("INT-015",
             "Dashboard/saved-analysis configuration contains no authoritative calculated totals",
             critical, "section04.configuration-history"),
        rule("INT-016", "Dashboard widget order/config versions and references are valid", error,
             "section04.configuration-history"),
        rule("INT-017",
             "Archive/delete/remap/reassignment commit matches a fresh preview fingerprint",
             critical, "section04.lifecycle"),
        rule("INT-018",
             "Migration IDs/checksums are immutable; failure preserves original database", critical,
             "section04.migrations"),
        rule("INT-019", "Dev/test fixture loader is unavailable in production builds", critical,
             "release.production-boundary"),
        rule("INT-020",
             "Audit/event/log data excludes source document text, credentials, secrets, and raw "
             "paths",
             critical, "section04.audit"),
        rule("INT-021", "Android gate dependency closure excludes all ios-mac tasks", error,
             "release.task-graph"),
    };
    return rules;
}

const QList<IntegrityQuery>& SqlIntegrityDiagnosticRepository::queries() {
    static const QList<IntegrityQuery> list{
        {QStringLiteral("INT-001"),
         QStringLiteral("SELECT NULL AS portfolio_id, NULL AS property_id, NULL AS entity_id, "
                        "'foreign_key_violation' AS evidence_code FROM pragma_foreign_key_check"),
         {}},
        {QStringLiteral("INT-002"), int002(), {QStringLiteral("property_group_memberships")}},
        {QStringLiteral("INT-003"),
         int003(),
         {QStringLiteral("active_scope_preferences"), QStringLiteral("properties"),
          QStringLiteral("property_groups")}},
        {QStringLiteral("INT-004"),
         int004(),
         {QStringLiteral("property_use_profiles"), QStringLiteral("weekend_configurations"),
          QStringLiteral("local_metric_targets")}},
        {QStringLiteral("INT-005"),
         int005(),
         {QStringLiteral("stays"), QStringLiteral("stay_nightly_values")}},
        {QStringLiteral("INT-006"),
         int006(),
         {QStringLiteral("stays"), QStringLiteral("stay_nightly_values")}},
        {QStringLiteral("INT-007"),
         int007(),
         {QStringLiteral("expenses"), QStringLiteral("expense_property_allocations")}},
        {QStringLiteral("INT-008"),
         int008(),
         {QStringLiteral("expenses"), QStringLiteral("expense_property_allocations"),
          QStringLiteral("expense_building_allocation_basis")}},
        {QStringLiteral("INT-009"),
         int009(),
         {QStringLiteral("expense_property_allocations"),
          QStringLiteral("allocation_membership_snapshots")}},
        {QStringLiteral("INT-010"),
         int010(),
         {QStringLiteral("rental_use_allocation_results"), QStringLiteral("expenses"),
          QStringLiteral("property_use_profiles"), QStringLiteral("expense_property_allocations"),
          QStringLiteral("rental_use_result_source_stays")}},
        {QStringLiteral("INT-011"),
         int011(),
         {QStringLiteral("recurring_expense_occurrences"),
          QStringLiteral("recurring_expense_occurrence_drafts"), QStringLiteral("expenses")}},
        {QStringLiteral("INT-012"),
         int012(),
         {QStringLiteral("attachment_metadata"), QStringLiteral("document_record_links"),
          QStringLiteral("document_confirmations")}},
        {QStringLiteral("INT-013"),
         int013(),
         {QStringLiteral("document_candidate_fields"), QStringLiteral("document_confirmations"),
          QStringLiteral("document_extraction_jobs"), QStringLiteral("document_record_links")}},
        {QStringLiteral("INT-014"),
         int014(),
         {QStringLiteral("import_batches"), QStringLiteral("import_rows"),
          QStringLiteral("import_record_links")}},
        {QStringLiteral("INT-015"),
         int015(),
         {QStringLiteral("dashboard_widget_instances"), QStringLiteral("saved_comparisons"),
          QStringLiteral("saved_rankings"), QStringLiteral("html_export_manifests"),
          QStringLiteral("backup_history")}},
        {QStringLiteral("INT-016"),
         int016(),
         {QStringLiteral("dashboard_definitions"), QStringLiteral("dashboard_widget_instances"),
          QStringLiteral("properties"), QStringLiteral("property_groups")}},
        {QStringLiteral("INT-017"), int017(), {QStringLiteral("audit_events")}},
        {QStringLiteral("INT-020"),
         int020(),
         {QStringLiteral("audit_events"), QStringLiteral("document_candidate_fields")}},
    };
    return list;
}

std::expected<domain::IntegrityDiagnosticReport, PersistenceError>
SqlIntegrityDiagnosticRepository::diagnose() const {
    const QList<IntegrityRuleDefinition>& rules = ruleCatalog();
    QMap<QString, QList<Violation>> violations;
    for (const IntegrityRuleDefinition& definition : rules) {
        violations.insert(definition.ruleId, {});
    }

    auto savepoint = connection_.savepoint();
    if (!savepoint) {
        return diagnosticFailed(std::move(savepoint.error()));
    }

    const auto add = [&violations](const QString& ruleId, const std::optional<QString>& entity,
                                   const QString& evidence) {
        std::optional<domain::DomainId> id;
        if (entity) {
            id = domain::DomainId::tryParse(*entity);
        }
        violations[ruleId].append(Violation{id ? id->text() : QString(), evidence, id});
    };

    QSet<QString> run;
    QSet<QString> readTables;
    for (const IntegrityQuery& query : queries_) {
        run.insert(query.ruleId);
        auto rows = runQuery(connection_, query.sql);
        if (!rows) {
            add(query.ruleId, std::nullopt, QStringLiteral("diagnostic_query_failed"));
            continue;
        }
        if (query.tables.isEmpty()) {
            auto related = foreignKeyTables(connection_);
            if (!related) {
                return diagnosticFailed(std::move(related.error()));
            }
            readTables.unite(*related);
        } else {
            for (const QString& table : query.tables) {
                readTables.insert(table);
            }
        }
        std::optional<QSet<QString>> retained;
        if (query.ruleId == u"INT-009" && !rows->isEmpty()) {
            auto history = retainedMembershipHistory(connection_);
            if (!history) {
                add(query.ruleId, std::nullopt, QStringLiteral("diagnostic_query_failed"));
                continue;
            }
            retained = std::move(*history);
        }
        for (const auto& [entity, evidence] : *rows) {
            if (retained && evidence == u"allocation_snapshot_orphan" && entity &&
                retained->contains(*entity)) {
                continue;
            }
            add(query.ruleId, entity, evidence);
        }
    }

    // The stored history against the registry, by id.
    auto history =
        connection_.prepare("SELECT migration_id, predecessor_id, checksum FROM migration_history");
    if (!history) {
        return diagnosticFailed(std::move(history.error()));
    }
    QHash<QString, std::pair<std::optional<QString>, QString>> stored;
    auto read = history->forEach([&stored](const sqlite::Statement& row) {
        stored.insert(row.columnText(0), {optionalText(row, 1), row.columnText(2)});
    });
    if (!read) {
        return diagnosticFailed(std::move(read.error()));
    }
    for (const PortfolioMigrationDescriptor& descriptor : portfolioMigrationRegistry()) {
        const auto found = stored.constFind(descriptor.migrationId());
        if (found == stored.cend() || found->first != descriptor.predecessorId() ||
            found->second != descriptor.checksum()) {
            add(QStringLiteral("INT-018"), std::nullopt,
                QStringLiteral("migration_catalog_mismatch"));
        }
        if (found != stored.cend()) {
            stored.erase(found);
        }
    }
    for (qsizetype i = 0; i < stored.size(); ++i) {
        add(QStringLiteral("INT-018"), std::nullopt,
            QStringLiteral("migration_catalog_unexpected"));
    }

    domain::IntegritySchemaCoverage coverage;
    auto tables = count(connection_,
                        "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                        "'sqlite_%'");
    auto columns = count(connection_,
                         "SELECT count(*) FROM sqlite_master m JOIN pragma_table_info(m.name) c "
                         "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%'");
    auto indexes = count(connection_,
                         "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name NOT "
                         "LIKE 'sqlite_%'");
    auto triggers = count(connection_, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'");
    for (auto* counted : {&tables, &columns, &indexes, &triggers}) {
        if (!*counted) {
            return diagnosticFailed(std::move(counted->error()));
        }
    }
    coverage.tableCount = static_cast<int>(*tables);
    coverage.columnCount = static_cast<int>(*columns);
    coverage.indexCount = static_cast<int>(*indexes);
    coverage.triggerCount = static_cast<int>(*triggers);
    auto existing = tableNames(connection_);
    if (!existing) {
        return diagnosticFailed(std::move(existing.error()));
    }
    coverage.coveredTableCount = static_cast<int>(existing->intersect(readTables).size());
    (void)savepoint->rollback();

    QList<domain::IntegrityRuleResult> results;
    for (const IntegrityRuleDefinition& definition : rules) {
        QList<Violation> found = violations.value(definition.ruleId);
        std::stable_sort(found.begin(), found.end(), [](const Violation& a, const Violation& b) {
            if (a.entity != b.entity) {
                return a.entity < b.entity;
            }
            return a.evidence < b.evidence;
        });
        QList<IntegrityViolation> list;
        for (const Violation& violation : found) {
            list.append(IntegrityViolation(definition.ruleId, definition.severity,
                                           definition.remediationOwner, violation.entityId,
                                           violation.evidence));
        }
        // INT-018 is checked by code above, every other rule only by its query.
        const bool evaluated = !hasNoCheck(definition.ruleId) &&
                               (definition.ruleId == u"INT-018" || run.contains(definition.ruleId));
        results.append(domain::IntegrityRuleResult(definition, list, evaluated));
    }
    std::sort(results.begin(), results.end(),
              [](const domain::IntegrityRuleResult& a, const domain::IntegrityRuleResult& b) {
                  return a.rule().ruleId < b.rule().ruleId;
              });
    return domain::IntegrityDiagnosticReport(results, coverage);
}

}  // namespace corvel::data
