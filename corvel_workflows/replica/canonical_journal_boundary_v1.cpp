#include "corvel_workflows/replica/canonical_journal_boundary_v1.h"

#include "corvel_data/replica/replica_fields.h"
#include "corvel_data/sync_store/journal_view.h"
#include "corvel_sync_protocol/batches/atomic_commands.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/ops/unit_key.h"
#include "corvel_sync_protocol/wire/version_vector.h"
#include "corvel_workflows/replica/replica_families_v1.h"
#include "corvel_workflows/replica/replica_family_catalogue_v1.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace corvel::workflows {

namespace {

using BoundaryResult = std::expected<CanonicalJournalBoundaryV1, sync::SyncFailure>;

std::unexpected<sync::SyncFailure> boundaryFailure(QString code) {
    return std::unexpected(sync::SyncFailure{std::move(code)});
}

// The tables whose rows carry an archive instant that a tombstone entry stands for.
const QSet<QString>& boundaryArchivableTables() {
    static const QSet<QString> tables{QStringLiteral("attachment_metadata"),
                                      QStringLiteral("counterparty_directory_entries"),
                                      QStringLiteral("dashboard_definitions"),
                                      QStringLiteral("dashboard_widget_instances"),
                                      QStringLiteral("date_tag_assignments"),
                                      QStringLiteral("date_tags"),
                                      QStringLiteral("document_local_mappings"),
                                      QStringLiteral("expense_categories"),
                                      QStringLiteral("expenses"),
                                      QStringLiteral("import_listing_mappings"),
                                      QStringLiteral("income_transactions"),
                                      QStringLiteral("local_metric_targets"),
                                      QStringLiteral("mortgage_obligations"),
                                      QStringLiteral("portfolios"),
                                      QStringLiteral("properties"),
                                      QStringLiteral("property_groups"),
                                      QStringLiteral("property_listing_platforms"),
                                      QStringLiteral("property_use_profiles"),
                                      QStringLiteral("recurring_expense_templates"),
                                      QStringLiteral("saved_comparisons"),
                                      QStringLiteral("saved_rankings"),
                                      QStringLiteral("stays"),
                                      QStringLiteral("tax_allocation_reviews"),
                                      QStringLiteral("tax_checklist_items"),
                                      QStringLiteral("tax_organization_checklist_items"),
                                      QStringLiteral("tax_organization_notes"),
                                      QStringLiteral("tax_year_records"),
                                      QStringLiteral("weekend_configurations")};
    return tables;
}

// One revision the operations imply: {"unit", "operation", "change"} under "<operation>:<unit>".
struct BoundaryRevision {
    QString indexKey;
    QString operation;
    sync::CanonicalMap record;
};

// The retained list must hold exactly the records of the index, each once.
std::expected<void, sync::SyncFailure> boundaryRetained(
    const QList<sync::CanonicalMap>& retained, const QMap<QString, sync::CanonicalMap>& index) {
    QSet<QString> seen;
    for (const auto& record : retained) {
        if (auto keys = sync::exactKeys(record, u"unit operation change"); !keys) {
            return boundaryFailure(keys.error().code);
        }
        const auto* unit = replicaTextV1(record, QStringLiteral("unit"));
        const auto* operation = replicaTextV1(record, QStringLiteral("operation"));
        if (unit == nullptr || operation == nullptr) {
            return boundaryFailure(QStringLiteral("manifest_retained_content_mismatch"));
        }
        const QString key = *operation + u':' + *unit;
        const auto indexed = index.constFind(key);
        if (seen.contains(key) || indexed == index.cend()) {
            return boundaryFailure(QStringLiteral("manifest_retained_content_mismatch"));
        }
        auto mine = sync::contentDigest(u"canonical_original", record);
        auto theirs = sync::contentDigest(u"canonical_original", *indexed);
        if (!mine || !theirs || *mine != *theirs) {
            return boundaryFailure(QStringLiteral("manifest_retained_content_mismatch"));
        }
        seen.insert(key);
    }
    if (seen.size() != index.size()) {
        return boundaryFailure(QStringLiteral("manifest_retained_content_missing"));
    }
    return {};
}

// Whether a "set" change records an archive: its archive instant present, not null, and canonical.
std::expected<bool, sync::SyncFailure> boundaryArchives(const sync::CanonicalMap& change) {
    const auto* entity = replicaTextV1(change, QStringLiteral("entity"));
    const auto* unit = replicaTextV1(change, QStringLiteral("unit"));
    const auto* action = replicaTextV1(change, QStringLiteral("action"));
    if (entity == nullptr || unit == nullptr || action == nullptr || *action != u"set" ||
        *unit == u"removal" || !boundaryArchivableTables().contains(*entity)) {
        return false;
    }
    const auto* value = replicaObjectV1(change, QStringLiteral("value"));
    if (value == nullptr) {
        return boundaryFailure(QStringLiteral("expected_object"));
    }
    if (*entity == u"properties" || *entity == u"property_groups") {
        value = replicaObjectV1(*value, QStringLiteral("fields"));
        if (value == nullptr) {
            return boundaryFailure(QStringLiteral("expected_object"));
        }
    }
    const auto* archived = value->find(QStringLiteral("archived_at"));
    if (archived == nullptr || archived->isNull()) {
        return false;
    }
    if (!data::scopeInstant(*archived)) {
        return boundaryFailure(QStringLiteral("manifest_invalid_archive_proof"));
    }
    return true;
}

}  // namespace

BoundaryResult CanonicalJournalBoundaryV1::capture(const data::JournalView& view,
                                                   const sync::CanonicalList& boundary) {
    auto limits = sync::readVector(boundary);
    if (!limits) {
        return boundaryFailure(limits.error().code);
    }
    auto applied = sync::readVector(view.applied);
    if (!applied) {
        return boundaryFailure(applied.error().code);
    }
    for (auto it = limits->cbegin(); it != limits->cend(); ++it) {
        if (applied->value(it.key(), 0) < it.value()) {
            return boundaryFailure(QStringLiteral("manifest_boundary_not_applied"));
        }
    }

    const auto& committed = view.committed;
    QHash<QString, qsizetype> byId;
    QHash<QString, QMap<std::uint64_t, qsizetype>> byOrigin;
    for (qsizetype i = 0; i < committed.size(); ++i) {
        const auto& operation = committed.at(i);
        auto& chain = byOrigin[operation.origin()];
        if (byId.contains(operation.id()) || chain.contains(operation.sequence())) {
            return boundaryFailure(QStringLiteral("manifest_duplicate_origin"));
        }
        byId.insert(operation.id(), i);
        chain.insert(operation.sequence(), i);
        if (operation.environment() != committed.front().environment() ||
            operation.channel() != committed.front().channel()) {
            return boundaryFailure(QStringLiteral("manifest_wrong_scope"));
        }
    }

    for (const auto& operation : committed) {
        const auto prev = operation.value().value(QStringLiteral("prev"));
        if (operation.sequence() == 1) {
            if (!prev.isNull()) {
                return boundaryFailure(QStringLiteral("manifest_origin_chain_missing"));
            }
        } else {
            const auto& chain = byOrigin.value(operation.origin());
            const auto before = chain.constFind(operation.sequence() - 1);
            const auto* prevId = prev.toString();
            if (before == chain.cend() || prevId == nullptr ||
                committed.at(*before).id() != *prevId) {
                return boundaryFailure(QStringLiteral("manifest_origin_chain_missing"));
            }
        }
        const auto& context = operation.context();
        for (auto point = context.cbegin(); point != context.cend(); ++point) {
            const auto chain = byOrigin.value(point.key());
            qsizetype seen = 0;
            for (auto member = chain.cbegin();
                 member != chain.cend() && member.key() <= point.value(); ++member) {
                ++seen;
                const auto& earlier = committed.at(*member);
                if (earlier.observes(operation)) {
                    return boundaryFailure(QStringLiteral("manifest_causal_history_missing"));
                }
                const auto& earlierContext = earlier.context();
                for (auto p = earlierContext.cbegin(); p != earlierContext.cend(); ++p) {
                    if (p.value() > context.value(p.key(), 0)) {
                        return boundaryFailure(QStringLiteral("manifest_causal_history_missing"));
                    }
                }
            }
            if (static_cast<std::uint64_t>(seen) != point.value()) {
                return boundaryFailure(QStringLiteral("manifest_causal_history_missing"));
            }
        }
    }

    for (auto it = limits->cbegin(); it != limits->cend(); ++it) {
        if (!byOrigin.value(it.key()).contains(it.value())) {
            return boundaryFailure(QStringLiteral("manifest_boundary_missing"));
        }
    }
    QList<sync::ProtocolOperation> inside;
    for (const auto& operation : committed) {
        if (operation.sequence() <= limits->value(operation.origin(), 0)) {
            inside.append(operation);
        }
    }
    std::sort(inside.begin(), inside.end(),
              [](const auto& a, const auto& b) { return a.id() < b.id(); });
    QSet<QString> insideIds;
    for (const auto& operation : inside) {
        insideIds.insert(operation.id());
        const auto& context = operation.context();
        for (auto point = context.cbegin(); point != context.cend(); ++point) {
            if (point.value() > limits->value(point.key(), 0)) {
                return boundaryFailure(QStringLiteral("manifest_boundary_not_closed"));
            }
        }
    }
    if (auto coalesced = sync::coalesceAtomicCommands(inside); !coalesced) {
        return boundaryFailure(coalesced.error().code);
    }

    QMap<QString, sync::CanonicalMap> revisions;
    QMap<QString, sync::CanonicalMap> tombstones;
    for (const auto& operation : committed) {
        for (const auto& element : operation.changes()) {
            auto change = sync::object(element);
            if (!change) {
                return boundaryFailure(change.error().code);
            }
            const auto* entity = replicaTextV1(*change, QStringLiteral("entity"));
            if (entity == nullptr || replicaFamilyOfTableV1(*entity).isEmpty()) {
                return boundaryFailure(QStringLiteral("manifest_unknown_shared_table"));
            }
            auto unit = sync::changeUnitKey(*change);
            if (!unit) {
                return boundaryFailure(unit.error().code);
            }
            const sync::CanonicalMap record{{QStringLiteral("unit"), *unit},
                                            {QStringLiteral("operation"), operation.id()},
                                            {QStringLiteral("change"), *change}};
            const QString key = operation.id() + u':' + *unit;
            revisions.insert(key, record);
            const auto* action = replicaTextV1(*change, QStringLiteral("action"));
            if (action != nullptr && *action == u"delete") {
                tombstones.insert(key, record);
            }
        }
    }
    if (auto checked = boundaryRetained(view.revisions, revisions); !checked) {
        return std::unexpected(checked.error());
    }
    if (auto checked = boundaryRetained(view.tombstones, tombstones); !checked) {
        return std::unexpected(checked.error());
    }

    QList<std::pair<QString, sync::CanonicalMap>> entries;
    for (auto it = revisions.cbegin(); it != revisions.cend(); ++it) {
        const auto& record = it.value();
        if (!insideIds.contains(*replicaTextV1(record, QStringLiteral("operation")))) {
            continue;
        }
        auto key = sync::contentDigest(
            u"canonical_original_key",
            sync::CanonicalMap{
                {QStringLiteral("operation"), record.value(QStringLiteral("operation"))},
                {QStringLiteral("unit"), record.value(QStringLiteral("unit"))}});
        auto hash = sync::contentDigest(u"canonical_original", record);
        if (!key || !hash) {
            return boundaryFailure(!key ? key.error().code : hash.error().code);
        }
        const auto entry = [&](const char* contentClass) {
            entries.append({QString::fromLatin1(contentClass) + u':' + *key,
                            sync::CanonicalMap{{QStringLiteral("content_class"),
                                                QString::fromLatin1(contentClass)},
                                               {QStringLiteral("key"), *key},
                                               {QStringLiteral("hash"), *hash}}});
        };
        entry("retained_revisions");
        const auto* change = replicaObjectV1(record, QStringLiteral("change"));
        if (change == nullptr) {
            return boundaryFailure(QStringLiteral("expected_object"));
        }
        const auto* action = replicaTextV1(*change, QStringLiteral("action"));
        if (action != nullptr && *action == u"delete") {
            entry("tombstones");
            continue;
        }
        auto archives = boundaryArchives(*change);
        if (!archives) {
            return std::unexpected(archives.error());
        }
        if (*archives) {
            entry("tombstones");
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<sync::CanonicalMap> frozen;
    frozen.reserve(entries.size());
    for (const auto& [key, entry] : entries) {
        auto held = sync::freezeCanonical(entry);
        if (!held) {
            return boundaryFailure(held.error().code);
        }
        frozen.append(*held->toObject());
    }
    return CanonicalJournalBoundaryV1(std::move(inside), std::move(frozen));
}

}  // namespace corvel::workflows
