#include "corvel_data/lifecycle/lifecycle_apply.h"

#include "corvel_base/json/json.h"
#include "corvel_data/lifecycle/lifecycle_scan.h"
#include "corvel_data/persistence/persistence_raise.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <QStringList>

#include <algorithm>

namespace corvel::data::lifecycle_apply {

namespace {

using base::JsonArray;
using base::JsonObject;
using base::JsonValue;
using domain::LifecycleEntityKind;
using domain::LifecycleOperationKind;
using persistence_raise::need;

struct ApplyContext {
    sqlite::Connection& connection;
    domain::DomainIdGenerator& ids;
    QString portfolio;
    QString entity;
    QString now;
};

// Runs one statement and returns the rows it changed.
template <class... Args>
std::int64_t changed(sqlite::Connection& connection, QByteArrayView sql, const Args&... values) {
    need(connection.run(sql, values...));
    return connection.changes();
}

// A stored list of ids; anything but a JSON list of texts is corrupt.
QStringList stringList(const QString& text) {
    const auto value = base::readJson(text.toUtf8());
    const JsonArray* list = value ? value->toArray() : nullptr;
    if (list == nullptr) {
        persistence_raise::raiseCorrupt("lifecycle_json_invalid");
    }
    QStringList texts;
    for (const JsonValue& item : *list) {
        const QString* text = item.toString();
        if (text == nullptr) {
            persistence_raise::raiseCorrupt("lifecycle_json_invalid");
        }
        texts << *text;
    }
    return texts;
}

QString listJson(const QStringList& texts) {
    JsonArray list;
    for (const QString& text : texts) {
        list.append(text);
    }
    return QString::fromUtf8(base::writeCompactJson(list));
}

// The selection with the entity's first occurrence replaced by R: R added, duplicates dropped,
// sorted ascending. Unchanged (and nullopt) when the entity is not selected.
std::optional<QStringList> reassignedSelection(QStringList selection, const QString& entity,
                                               const QString& replacement) {
    const qsizetype at = selection.indexOf(entity);
    if (at < 0) {
        return std::nullopt;
    }
    selection.removeAt(at);
    selection << replacement;
    selection.removeDuplicates();
    std::ranges::sort(selection);
    return selection;
}

std::int64_t fallbackScope(ApplyContext& c, bool countSelection) {
    auto preference = need(c.connection.query(
        "SELECT scope_kind, target_id, selected_property_ids_json, default_dashboard_id FROM "
        "active_scope_preferences WHERE portfolio_id = ?",
        c.portfolio));
    std::optional<QString> target;
    std::optional<QString> selection;
    std::optional<QString> dashboard;
    bool found = false;
    need(preference.forEach([&](const sqlite::Statement& row) {
        found = true;
        target = row.column<std::optional<QString>>(1);
        selection = row.columnText(2);
        dashboard = row.column<std::optional<QString>>(3);
    }));
    if (!found) {
        return 0;
    }
    const auto hits = [&](const std::optional<QString>& targetId, const QString& selected) {
        return (targetId && *targetId == c.entity) ||
               (countSelection && stringList(selected).contains(c.entity));
    };
    const bool preferenceHit = hits(target, *selection);
    bool dashboardHit = false;
    if (dashboard) {
        auto row = need(c.connection.query(
            "SELECT scope_target_id, selected_property_ids_json FROM dashboard_definitions WHERE "
            "id = ? AND portfolio_id = ?",
            *dashboard, c.portfolio));
        need(row.forEach([&](const sqlite::Statement& r) {
            dashboardHit = hits(r.column<std::optional<QString>>(0), r.columnText(1));
        }));
    }
    if (!preferenceHit && !dashboardHit) {
        return 0;
    }
    return changed(c.connection,
                   "UPDATE active_scope_preferences SET default_dashboard_id = ?, fallback_reason "
                   "= 'archivedTarget', updated_at = ? WHERE portfolio_id = ?",
                   dashboardHit ? std::optional<QString>() : dashboard, c.now, c.portfolio);
}

std::int64_t setArchived(ApplyContext& c, LifecycleEntityKind kind, bool archive) {
    const std::optional<QString> stamp = archive ? std::optional(c.now) : std::nullopt;
    const QString state = archive ? QStringLiteral("archived") : QStringLiteral("active");
    std::int64_t count = 0;
    switch (kind) {
        case LifecycleEntityKind::property:
            if (archive) {
                count += changed(c.connection,
                                 "UPDATE property_group_memberships SET effective_to = ? WHERE "
                                 "portfolio_id = ? AND property_id = ? AND effective_to IS NULL",
                                 c.now, c.portfolio, c.entity);
                count += fallbackScope(c, true);
            }
            count += changed(c.connection,
                             "UPDATE properties SET archived_at = ?, updated_at = ? WHERE "
                             "portfolio_id = ? AND id = ?",
                             stamp, c.now, c.portfolio, c.entity);
            break;
        case LifecycleEntityKind::propertyGroup: {
            const std::int64_t raised =
                changed(c.connection,
                        "UPDATE property_group_lifecycle_extensions SET version = version + 1, "
                        "updated_at = ? WHERE portfolio_id = ? AND property_group_id = ?",
                        c.now, c.portfolio, c.entity);
            if (raised != 1) {
                persistence_raise::raiseCorrupt("property_group_lifecycle_extension_missing");
            }
            count += raised;
            if (archive) {
                count +=
                    changed(c.connection,
                            "UPDATE property_group_memberships SET effective_to = ? WHERE "
                            "portfolio_id = ? AND property_group_id = ? AND effective_to IS NULL",
                            c.now, c.portfolio, c.entity);
                count += fallbackScope(c, false);
            }
            count += changed(c.connection,
                             "UPDATE property_groups SET archived_at = ?, updated_at = ? WHERE "
                             "portfolio_id = ? AND id = ?",
                             stamp, c.now, c.portfolio, c.entity);
            break;
        }
        case LifecycleEntityKind::expenseCategory:
            count += changed(c.connection,
                             "UPDATE expense_categories SET archived_at = ?, updated_at = ? WHERE "
                             "portfolio_id = ? AND id = ?",
                             stamp, c.now, c.portfolio, c.entity);
            break;
        case LifecycleEntityKind::dashboard:
            count +=
                changed(c.connection,
                        "UPDATE dashboard_definitions SET lifecycle_state = ?, archived_at = ?, "
                        "configuration_version = configuration_version + 1, updated_at = ? WHERE "
                        "portfolio_id = ? AND id = ?",
                        state, stamp, c.now, c.portfolio, c.entity);
            if (archive) {
                count +=
                    changed(c.connection,
                            "UPDATE active_scope_preferences SET default_dashboard_id = NULL, "
                            "updated_at = ? WHERE portfolio_id = ? AND default_dashboard_id = ?",
                            c.now, c.portfolio, c.entity);
            }
            break;
        case LifecycleEntityKind::dateTag:
            count +=
                changed(c.connection,
                        "UPDATE date_tags SET archived_at = ?, updated_at = ? WHERE portfolio_id "
                        "= ? AND id = ?",
                        stamp, c.now, c.portfolio, c.entity);
            break;
        case LifecycleEntityKind::localMetricTarget:
            count +=
                changed(c.connection,
                        "UPDATE local_metric_targets SET archived_at = ? WHERE portfolio_id = ? "
                        "AND id = ?",
                        stamp, c.portfolio, c.entity);
            break;
        case LifecycleEntityKind::documentMapping:
            count +=
                changed(c.connection,
                        "UPDATE document_local_mappings SET status = ?, archived_at = ?, version "
                        "= version + 1, updated_at = ? WHERE portfolio_id = ? AND id = ?",
                        state, stamp, c.now, c.portfolio, c.entity);
            break;
    }
    return count;
}

std::int64_t hardDelete(ApplyContext& c, LifecycleEntityKind kind) {
    std::int64_t removed = 0;
    switch (kind) {
        case LifecycleEntityKind::expenseCategory:
            removed =
                changed(c.connection,
                        "DELETE FROM expense_categories WHERE portfolio_id = ? AND id = ? AND "
                        "origin = 'custom'",
                        c.portfolio, c.entity);
            break;
        case LifecycleEntityKind::dashboard:
            removed = changed(c.connection,
                              "DELETE FROM dashboard_definitions WHERE portfolio_id = ? AND id = ?",
                              c.portfolio, c.entity);
            break;
        case LifecycleEntityKind::propertyGroup:
            removed = changed(c.connection,
                              "DELETE FROM property_groups WHERE portfolio_id = ? AND id = ?",
                              c.portfolio, c.entity);
            break;
        default:
            throw lifecycle_scan::RuleViolation{
                domain::LifecycleFailure(domain::LifecycleFailureKind::invalidInput,
                                         QStringLiteral("hard_delete_policy_denied"), false)};
    }
    if (removed != 1) {
        persistence_raise::raiseCorrupt("lifecycle_hard_delete_cardinality_invalid");
    }
    return 1;
}

std::int64_t remapCategory(ApplyContext& c, const QString& replacement) {
    std::int64_t count = changed(c.connection,
                                 "UPDATE expenses SET category_id = ?, updated_at = ? WHERE "
                                 "portfolio_id = ? AND category_id = ?",
                                 replacement, c.now, c.portfolio, c.entity);
    struct Template {
        QString id;
        std::int64_t version;
        JsonObject fingerprintMembers;
    };
    QList<Template> templates;
    {
        auto rows = need(c.connection.query(
            "SELECT id, version, allocation_inputs_json, allocation_method, "
            "allocation_method_version, allocation_state, amount_minor, cadence, cadence_interval, "
            "confirmation_mode, currency_code, end_date, next_due_date, notes, "
            "schedule_semantics_version, start_date, target_kind, target_ref_id, "
            "target_snapshot_json, timezone_id, vendor_label FROM recurring_expense_templates "
            "WHERE "
            "portfolio_id = ? AND category_id = ? AND archived_at IS NULL ORDER BY id",
            c.portfolio, c.entity));
        need(rows.forEach([&](const sqlite::Statement& row) {
            const auto text = [&](int column) {
                return row.isNull(column) ? JsonValue() : JsonValue(row.columnText(column));
            };
            const auto integer = [&](int column) {
                return row.isNull(column) ? JsonValue() : JsonValue(row.columnInt64(column));
            };
            const std::int64_t version = row.columnInt64(1);
            templates.append({row.columnText(0), version,
                              JsonObject{
                                  {QStringLiteral("allocation_inputs"), text(2)},
                                  {QStringLiteral("allocation_method"), text(3)},
                                  {QStringLiteral("allocation_method_version"), text(4)},
                                  {QStringLiteral("allocation_state"), text(5)},
                                  {QStringLiteral("amount_minor"), integer(6)},
                                  {QStringLiteral("cadence"), text(7)},
                                  {QStringLiteral("cadence_interval"), integer(8)},
                                  {QStringLiteral("category_id"), replacement},
                                  {QStringLiteral("confirmation_mode"), text(9)},
                                  {QStringLiteral("currency_code"), text(10)},
                                  {QStringLiteral("end_date"), text(11)},
                                  {QStringLiteral("next_due_date"), text(12)},
                                  {QStringLiteral("notes"), text(13)},
                                  {QStringLiteral("schedule_semantics_version"), text(14)},
                                  {QStringLiteral("start_date"), text(15)},
                                  {QStringLiteral("target_kind"), text(16)},
                                  {QStringLiteral("target_ref_id"), text(17)},
                                  {QStringLiteral("target_snapshot"), text(18)},
                                  {QStringLiteral("timezone_id"), text(19)},
                                  {QStringLiteral("vendor_label"), text(20)},
                                  {QStringLiteral("version"), version + 1},
                              }});
        }));
    }
    for (const Template& row : templates) {
        count +=
            changed(c.connection,
                    "UPDATE recurring_expense_templates SET category_id = ?, version = ?, "
                    "fingerprint = ?, updated_at = ? WHERE id = ? AND version = ?",
                    replacement, row.version + 1, lifecycle_scan::hashOf(row.fingerprintMembers),
                    c.now, row.id, row.version);
    }
    count += changed(c.connection,
                     "UPDATE expense_categories SET archived_at = ?, updated_at = ? WHERE "
                     "portfolio_id = ? AND id = ?",
                     c.now, c.now, c.portfolio, c.entity);
    return count;
}

// Opens a membership of `property` in `group` with its order row, unless one is open already.
std::int64_t openMembership(ApplyContext& c, const QString& group, const QString& property) {
    auto open = need(c.connection.scalar<std::int64_t>(
        "SELECT count(*) AS count FROM property_group_memberships WHERE property_group_id = ? AND "
        "property_id = ? AND effective_to IS NULL",
        group, property));
    if (open.value_or(0) > 0) {
        return 0;
    }
    const auto order = need(c.connection.scalar<std::int64_t>(
        "SELECT count(*) FROM property_group_memberships WHERE property_group_id = ? AND "
        "effective_to IS NULL",
        group));
    const QString membership = c.ids.next().text();
    std::int64_t count = changed(
        c.connection,
        "INSERT INTO property_group_memberships (id, portfolio_id, property_group_id, property_id, "
        "effective_from, effective_to, created_at) VALUES (?, ?, ?, ?, ?, NULL, ?)",
        membership, c.portfolio, group, property, c.now, c.now);
    need(c.connection.run(
        "INSERT INTO membership_order_extensions (membership_id, portfolio_id, member_order, "
        "version, updated_at) VALUES (?, ?, ?, 1, ?)",
        membership, c.portfolio, order.value_or(0), c.now));
    return count;
}

std::int64_t reassignScopeEntity(ApplyContext& c, LifecycleEntityKind kind,
                                 const QString& replacement) {
    const bool property = kind == LifecycleEntityKind::property;
    std::int64_t count = 0;

    // The active scope preference.
    {
        std::optional<QString> target;
        QString selection;
        bool found = false;
        auto row =
            need(c.connection.query("SELECT scope_kind, target_id, selected_property_ids_json FROM "
                                    "active_scope_preferences WHERE portfolio_id = ?",
                                    c.portfolio));
        need(row.forEach([&](const sqlite::Statement& r) {
            found = true;
            target = r.column<std::optional<QString>>(1);
            selection = r.columnText(2);
        }));
        if (found) {
            bool moved = false;
            if (target && *target == c.entity) {
                target = replacement;
                moved = true;
            }
            QStringList selected = stringList(selection);
            if (property) {
                if (auto next = reassignedSelection(selected, c.entity, replacement)) {
                    selected = *next;
                    moved = true;
                }
            }
            if (moved) {
                count += changed(c.connection,
                                 "UPDATE active_scope_preferences SET target_id = ?, "
                                 "selected_property_ids_json = ?, fallback_reason = NULL, "
                                 "updated_at = ? WHERE portfolio_id = ?",
                                 target, listJson(selected), c.now, c.portfolio);
            }
        }
    }

    // Active dashboards scoped to the entity.
    {
        struct Dashboard {
            QString id;
            std::optional<QString> target;
            QString selection;
        };
        QList<Dashboard> dashboards;
        auto rows = need(c.connection.query(
            "SELECT id, scope_target_id, selected_property_ids_json FROM dashboard_definitions "
            "WHERE portfolio_id = ? AND lifecycle_state = 'active' AND (scope_target_id = ? OR (? "
            "= 1 AND EXISTS (SELECT 1 FROM json_each(selected_property_ids_json) WHERE value = "
            "?))) ORDER BY id",
            c.portfolio, c.entity, property ? 1 : 0, c.entity));
        need(rows.forEach([&](const sqlite::Statement& r) {
            dashboards.append(
                {r.columnText(0), r.column<std::optional<QString>>(1), r.columnText(2)});
        }));
        for (Dashboard& dashboard : dashboards) {
            if (dashboard.target && *dashboard.target == c.entity) {
                dashboard.target = replacement;
            }
            QStringList selected = stringList(dashboard.selection);
            if (property) {
                if (auto next = reassignedSelection(selected, c.entity, replacement)) {
                    selected = *next;
                }
            }
            count += changed(c.connection,
                             "UPDATE dashboard_definitions SET scope_target_id = ?, "
                             "selected_property_ids_json = ?, configuration_version = "
                             "configuration_version + 1, updated_at = ? WHERE id = ?",
                             dashboard.target, listJson(selected), c.now, dashboard.id);
        }
    }

    // Open memberships move to the replacement.
    {
        QStringList others;
        auto rows = need(c.connection.query(
            property
                ? "SELECT property_group_id FROM property_group_memberships WHERE portfolio_id "
                  "= ? AND property_id = ? AND effective_to IS NULL ORDER BY property_group_id"
                : "SELECT property_id FROM property_group_memberships WHERE portfolio_id = ? "
                  "AND property_group_id = ? AND effective_to IS NULL ORDER BY property_id",
            c.portfolio, c.entity));
        need(rows.forEach([&](const sqlite::Statement& r) { others << r.columnText(0); }));
        count += changed(c.connection,
                         property ? "UPDATE property_group_memberships SET effective_to = ? WHERE "
                                    "portfolio_id = ? AND property_id = ? AND effective_to IS NULL"
                                  : "UPDATE property_group_memberships SET effective_to = ? WHERE "
                                    "portfolio_id = ? AND property_group_id = ? AND effective_to "
                                    "IS NULL",
                         c.now, c.portfolio, c.entity);
        for (const QString& other : others) {
            count += property ? openMembership(c, other, replacement)
                              : openMembership(c, replacement, other);
        }
    }

    // The entity itself is archived as an archive commit does; the memberships ended above
    // have no open row left to end.
    count += setArchived(c, kind, true);
    return count;
}

}  // namespace

std::int64_t apply(sqlite::Connection& connection, domain::DomainIdGenerator& ids,
                   const domain::LifecycleImpactPreview& preview, const domain::Instant& now) {
    const auto& fields = preview.fields();
    ApplyContext context{connection, ids, fields.portfolioId.text(), fields.entityId.text(),
                         now.toCanonicalText()};
    switch (fields.operation) {
        case LifecycleOperationKind::archive:
            return setArchived(context, fields.entityKind, true);
        case LifecycleOperationKind::restore:
            return setArchived(context, fields.entityKind, false);
        case LifecycleOperationKind::hardDelete:
            return hardDelete(context, fields.entityKind);
        case LifecycleOperationKind::remap:
            return remapCategory(context, fields.replacementId->text());
        case LifecycleOperationKind::reassign:
            return reassignScopeEntity(context, fields.entityKind, fields.replacementId->text());
    }
    Q_UNREACHABLE();
}

}  // namespace corvel::data::lifecycle_apply
