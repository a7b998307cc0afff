#include "corvel_workflows/replica/canonical_replica_references_v1.h"

#include "corvel_base/json/json.h"
#include "corvel_data/replica/shared_reimbursements_v1.h"
#include "corvel_data/replica/shared_workspace_v1.h"
#include "corvel_domain/properties/property_listing_platform_catalog.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_workflows/replica/canonical_physical_reference_v1.h"
#include "corvel_workflows/replica/canonical_replica_snapshot_v1.h"
#include "corvel_workflows/replica/replica_families_v1.h"
#include "corvel_workflows/replica/replica_family_catalogue_v1.h"
#include "corvel_workflows/replica/replica_family_registry_v1.h"

#include <QHash>

#include <optional>

namespace corvel::workflows {

namespace {

using ReferenceCheck = std::expected<void, sync::SyncFailure>;

std::unexpected<sync::SyncFailure> referencesFailure(QString code) {
    return std::unexpected(sync::SyncFailure{std::move(code)});
}

// The records of the replica grouped by table, in record order.
using ReferencesByTable = QHash<QString, QList<const ReplicaReferenceRecordV1*>>;

// The tuple of a record over a column list: nullopt when a column holds null, else the digest of
// the columns' values in order.
std::expected<std::optional<QString>, sync::SyncFailure> referencesTuple(
    const ReplicaReferenceRecordV1& record, const QStringList& columns, const QString& written) {
    sync::CanonicalList values;
    for (const auto& column : columns) {
        const auto* value = record.value.find(column);
        if (value == nullptr) {
            return referencesFailure(QStringLiteral("replica_reference_column_missing:") +
                                     record.entity + u':' + written);
        }
        if (value->isNull()) {
            return std::optional<QString>();
        }
        values.append(*value);
    }
    auto digest = sync::contentDigest(u"canonical_reference_tuple", values);
    if (!digest) {
        return referencesFailure(digest.error().code);
    }
    return std::optional<QString>(std::move(*digest));
}

// A stay's authority revision as its record carries it; 0 when the text is no counter, which
// the family decoders already refuse.
qint64 referencesCounter(const ReplicaReferenceRecordV1& record, const char* column) {
    const auto* text = replicaTextV1(record.value, QString::fromLatin1(column));
    bool ok = false;
    const qint64 counter = text == nullptr ? 0 : text->toLongLong(&ok);
    return ok ? counter : 0;
}

ReferenceCheck referencesSettingsComparison(const CanonicalReplicaSnapshotV1& replica,
                                            const ReferencesByTable& byTable) {
    if (replica.registry().find(QStringLiteral("workspace")) == nullptr) {
        return {};
    }
    const auto& workspace =
        replica.family(QStringLiteral("workspace")).as<data::SharedWorkspaceV1>();
    const auto& comparison = workspace.settings().settings().defaultSavedComparisonId;
    if (!comparison) {
        return {};
    }
    for (const auto* record : byTable.value(QStringLiteral("saved_comparisons"))) {
        const auto* id = replicaTextV1(record->value, QStringLiteral("id"));
        if (id != nullptr && *id == comparison->text()) {
            return {};
        }
    }
    return referencesFailure(QStringLiteral("replica_settings_comparison_missing"));
}

ReferenceCheck referencesObservedStays(const ReferencesByTable& byTable) {
    QHash<QString, qint64> revisions;
    for (const auto* extension : byTable.value(QStringLiteral("stay_record_extensions"))) {
        const auto* stay = replicaTextV1(extension->value, QStringLiteral("stay_id"));
        if (stay != nullptr) {
            revisions.insert(*stay, referencesCounter(*extension, "authority_revision"));
        }
    }
    for (const auto* link : byTable.value(QStringLiteral("expense_stay_links"))) {
        const auto* stay = replicaTextV1(link->value, QStringLiteral("stay_id"));
        const qint64 observed = stay == nullptr ? 1 : revisions.value(*stay, 1);
        if (referencesCounter(*link, "source_stay_authority_revision") > observed) {
            return referencesFailure(QStringLiteral("expense_link_source_not_observed"));
        }
    }
    return {};
}

ReferenceCheck referencesPhysical(const ReferencesByTable& byTable) {
    QHash<QString, QSet<QString>> indexes;
    for (const auto& reference : canonicalPhysicalReferencesV1()) {
        const QString target = reference.targetTable + u'|' + reference.targetColumns;
        auto index = indexes.find(target);
        if (index == indexes.end()) {
            const QStringList columns = reference.targetColumns.split(u' ');
            QSet<QString> tuples;
            for (const auto* record : byTable.value(reference.targetTable)) {
                auto tuple = referencesTuple(*record, columns, reference.targetColumns);
                if (!tuple) {
                    return std::unexpected(tuple.error());
                }
                if (!*tuple) {
                    continue;
                }
                if (tuples.contains(**tuple)) {
                    return referencesFailure(QStringLiteral("replica_reference_target_collision"));
                }
                tuples.insert(**tuple);
            }
            index = indexes.insert(target, tuples);
        }
        const QStringList columns = reference.sourceColumns.split(u' ');
        for (const auto* record : byTable.value(reference.sourceTable)) {
            auto tuple = referencesTuple(*record, columns, reference.sourceColumns);
            if (!tuple) {
                return std::unexpected(tuple.error());
            }
            if (*tuple && !index->contains(**tuple)) {
                return referencesFailure(QStringLiteral("replica_reference_missing:") +
                                         reference.sourceTable + u':' + reference.sourceColumns);
            }
        }
    }
    return {};
}

// Whether exactly one record of the table has the id and the portfolio.
bool referencesSingle(const ReferencesByTable& byTable, const QString& table, const QString& id,
                      const QString& portfolio) {
    qsizetype found = 0;
    for (const auto* record : byTable.value(table)) {
        const auto* recordId = replicaTextV1(record->value, QStringLiteral("id"));
        const auto* owner = replicaTextV1(record->value, QStringLiteral("portfolio_id"));
        if (recordId != nullptr && owner != nullptr && *recordId == id && *owner == portfolio) {
            ++found;
        }
    }
    return found == 1;
}

// A reimbursed cost and its listing are rows of this replica's portfolio: expenses for an
// expense share, mortgage records for the other kinds.
ReferenceCheck referencesReimbursementSource(const domain::ReimbursementSourceKey& key,
                                             const CanonicalReplicaSnapshotV1& replica,
                                             const ReferencesByTable& byTable) {
    if (key.portfolioId() != replica.portfolioId()) {
        return referencesFailure(QStringLiteral("replica_reimbursement_source_scope"));
    }
    const QString portfolio = key.portfolioId().text();
    const QString table = key.kind() == domain::ReimbursementSourceKind::expense
                              ? QStringLiteral("expenses")
                              : QStringLiteral("mortgage_records");
    if (!referencesSingle(byTable, table, key.sourceId().text(), portfolio) ||
        !referencesSingle(byTable, QStringLiteral("properties"), key.propertyId().text(),
                          portfolio)) {
        return referencesFailure(QStringLiteral("replica_reimbursement_source_missing"));
    }
    return {};
}

ReferenceCheck referencesReimbursementSources(const CanonicalReplicaSnapshotV1& replica,
                                              const ReferencesByTable& byTable) {
    if (replica.registry().find(QStringLiteral("reimbursements")) == nullptr) {
        return {};
    }
    const auto& family =
        replica.family(QStringLiteral("reimbursements")).as<data::SharedReimbursementsV1>();
    for (const auto& value : family.values()) {
        if (const auto* claim = value.claim()) {
            if (auto checked = referencesReimbursementSource(claim->claim.key(), replica, byTable);
                !checked) {
                return checked;
            }
        } else if (const auto* yearEnd = value.yearEnd()) {
            for (const auto& text : yearEnd->check.coveredKeys()) {
                if (text.count(u'/') != 4) {
                    return referencesFailure(QStringLiteral("replica_reimbursement_source_key"));
                }
                auto key = data::reimbursementSourceKey(text);
                if (!key) {
                    return referencesFailure(key.error().code);
                }
                if (auto checked = referencesReimbursementSource(*key, replica, byTable);
                    !checked) {
                    return checked;
                }
            }
        }
    }
    return {};
}

ReferenceCheck referencesPlatformSlots(const CanonicalReplicaSnapshotV1& replica) {
    if (replica.registry().find(QStringLiteral("workspace")) == nullptr) {
        return {};
    }
    const auto& workspace =
        replica.family(QStringLiteral("workspace")).as<data::SharedWorkspaceV1>();
    QStringList order;
    QHash<QString, QList<domain::PropertyListingPlatformDefinition>> byProperty;
    for (const auto& platform : workspace.platforms()) {
        if (!platform.isCurrent()) {
            continue;
        }
        const QString& property = platform.propertyId().text();
        if (!byProperty.contains(property)) {
            order.append(property);
        }
        byProperty[property].append(platform.definition());
    }
    for (const auto& property : order) {
        if (!domain::PropertyListingPlatformCatalog::validateDistinct(byProperty.value(property))
                 .isSuccess()) {
            return referencesFailure(QStringLiteral("replica_listing_platform_slot_conflict"));
        }
    }
    return {};
}

// Whether a value names one of the groups, looking into JSON texts when `json` is set.
bool referencesMention(const base::JsonValue& value, const QSet<QString>& groups, bool json) {
    if (const auto* text = value.toString()) {
        if (groups.contains(*text)) {
            return true;
        }
        if (json) {
            auto parsed = base::readJson(text->toUtf8());
            return parsed && referencesMention(*parsed, groups, false);
        }
        return false;
    }
    if (const auto* list = value.toArray()) {
        for (const auto& element : *list) {
            if (referencesMention(element, groups, false)) {
                return true;
            }
        }
    }
    if (const auto* map = value.toObject()) {
        for (const auto& member : map->members()) {
            if (referencesMention(member.second, groups, false)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::expected<QList<ReplicaReferenceRecordV1>, sync::SyncFailure>
CanonicalReplicaReferencesV1::records(const CanonicalReplicaSnapshotV1& replica) {
    QList<ReplicaReferenceRecordV1> all;
    for (const auto& family : replica.registry().families()) {
        auto records = family.referenceRecords(replica.family(family.name));
        if (!records) {
            return std::unexpected(records.error());
        }
        all.append(*records);
    }
    const auto counts = replica.tableRecordCounts();
    if (!counts) {
        return std::unexpected(counts.error());
    }
    qint64 total = 0;
    for (const auto& count : *counts) {
        total += count.records;
    }
    if (total != all.size()) {
        return referencesFailure(QStringLiteral("replica_reference_record_coverage"));
    }
    return all;
}

std::expected<void, sync::SyncFailure> CanonicalReplicaReferencesV1::validate(
    const CanonicalReplicaSnapshotV1& replica) {
    auto records = CanonicalReplicaReferencesV1::records(replica);
    if (!records) {
        return std::unexpected(records.error());
    }
    ReferencesByTable byTable;
    for (const auto& record : *records) {
        byTable[record.entity].append(&record);
    }
    if (auto checked = referencesSettingsComparison(replica, byTable); !checked) {
        return checked;
    }
    if (auto checked = referencesObservedStays(byTable); !checked) {
        return checked;
    }
    QSet<QString> identities;
    for (const auto& record : *records) {
        if (replicaFamilyOfTableV1(record.entity).isEmpty()) {
            return referencesFailure(QStringLiteral("replica_reference_identity_collision"));
        }
        auto identity =
            sync::contentDigest(u"canonical_record_identity",
                                sync::CanonicalMap{{QStringLiteral("entity"), record.entity},
                                                   {QStringLiteral("key"), record.key}});
        if (!identity) {
            return referencesFailure(identity.error().code);
        }
        if (identities.contains(*identity)) {
            return referencesFailure(QStringLiteral("replica_reference_identity_collision"));
        }
        identities.insert(*identity);
    }
    if (auto checked = referencesPhysical(byTable); !checked) {
        return checked;
    }
    if (auto checked = referencesReimbursementSources(replica, byTable); !checked) {
        return checked;
    }
    return referencesPlatformSlots(replica);
}

std::expected<void, sync::SyncFailure> CanonicalReplicaReferencesV1::requireUnreferencedGroups(
    const CanonicalReplicaSnapshotV1& replica, const QSet<QString>& groupIds) {
    if (groupIds.isEmpty()) {
        return {};
    }
    auto records = CanonicalReplicaReferencesV1::records(replica);
    if (!records) {
        return std::unexpected(records.error());
    }
    for (const auto& record : *records) {
        if (record.entity == u"audit_events") {
            continue;
        }
        for (const auto& member : record.value.members()) {
            const QString& column = member.first;
            if (column == u"id" || column == u"portfolio_id") {
                continue;
            }
            const bool json = column.endsWith(u"_json");
            if ((json || column.endsWith(u"_id")) &&
                referencesMention(member.second, groupIds, json)) {
                return referencesFailure(QStringLiteral("scope_removal_references_remain"));
            }
        }
    }
    return {};
}

}  // namespace corvel::workflows
