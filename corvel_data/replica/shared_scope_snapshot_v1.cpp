#include "corvel_data/replica/shared_scope_snapshot_v1.h"

#include "corvel_base/text/utf16.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/replica/replica_fields.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <utility>

namespace corvel::data {

namespace {

using domain::DomainId;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::SyncFailure;

std::unexpected<SyncFailure> scopeSnapshotFailure(const char* code) {
    return std::unexpected(SyncFailure{QString::fromLatin1(code)});
}

// The memberships of one group and listing, with the instants that order them.
struct ScopeSnapshotMembershipSpan {
    domain::Instant from;
    std::optional<domain::Instant> to;
};

// A stored column as canonical content: texts and nulls as they are; anything else keeps its
// kind, so that the value decoder refuses it (a blob has no text form and reads as a list).
CanonicalValue scopeSnapshotColumn(const QVariant& value) {
    if (value.isNull()) {
        return CanonicalValue();
    }
    switch (value.typeId()) {
        case QMetaType::QString:
            return CanonicalValue(value.toString());
        case QMetaType::LongLong:
            return CanonicalValue(static_cast<std::int64_t>(value.toLongLong()));
        case QMetaType::Double:
            return CanonicalValue(value.toDouble());
        default:
            return CanonicalList{};
    }
}

// A stored counter as decimal text when it is not text already.
CanonicalValue scopeSnapshotCounter(const QVariant& value) {
    if (value.typeId() == QMetaType::LongLong) {
        return CanonicalValue(QString::number(value.toLongLong()));
    }
    if (value.typeId() == QMetaType::Double) {
        return CanonicalValue(QString::number(value.toDouble()));
    }
    return scopeSnapshotColumn(value);
}

// A root row's id column must hold a canonical record id.
void scopeSnapshotRequireId(const SqlRow& row, const char* column) {
    const QVariant& value = row.value(QString::fromLatin1(column));
    const QString text = value.typeId() == QMetaType::QString ? value.toString() : QString();
    if (!DomainId::tryParse(text)) {
        throw sync::ProtocolFormatError{QStringLiteral("Invalid canonical UUIDv7 domain ID.")};
    }
}

// A root row's instant column must hold a canonical instant text (or null where allowed).
void scopeSnapshotRequireInstant(const SqlRow& row, const char* column, bool nullable) {
    const QVariant& value = row.value(QString::fromLatin1(column));
    if (nullable && value.isNull()) {
        return;
    }
    if (!scopeInstant(scopeSnapshotColumn(value))) {
        throw sync::ProtocolFormatError{QString()};
    }
}

SharedScopeValueV1 scopeSnapshotDecode(SharedScopeKind kind, const SqlRow& row,
                                       const QStringList& counters) {
    CanonicalMap content{{"codec_version", "1"}};
    for (qsizetype index = 0; index < row.columns.size(); ++index) {
        const QString& column = row.columns.at(index);
        const QVariant& value = row.values.at(index);
        content.insert(column, counters.contains(column) ? scopeSnapshotCounter(value)
                                                         : scopeSnapshotColumn(value));
    }
    auto decoded = SharedScopeValueV1::decode(kind, content);
    if (!decoded) {
        throw std::move(decoded).error();
    }
    return std::move(*decoded);
}

QList<SqlRow> scopeSnapshotRows(sqlite::Connection& connection, const char* sql,
                                const DomainId& portfolioId) {
    return selectRows(connection, sql, {portfolioId.text()});
}

}  // namespace

SharedScopeSnapshotV1::SharedScopeSnapshotV1(DomainId portfolioId, QList<SharedScopeValueV1> values)
    : portfolioId_(std::move(portfolioId)), values_(std::move(values)) {
    for (qsizetype index = 0; index < values_.size(); ++index) {
        index_.insert(values_.at(index).entityKey(), index);
    }
}

std::expected<SharedScopeSnapshotV1, SyncFailure> SharedScopeSnapshotV1::create(
    DomainId portfolioId, QList<SharedScopeValueV1> values) {
    std::stable_sort(values.begin(), values.end(),
                     [](const SharedScopeValueV1& a, const SharedScopeValueV1& b) {
                         return base::compareUtf16(a.entityKey(), b.entityKey()) < 0;
                     });
    for (const SharedScopeValueV1& value : values) {
        if (value.portfolioId() != portfolioId) {
            return scopeSnapshotFailure("wrong_scope_portfolio");
        }
    }
    QSet<QString> keys;
    for (const SharedScopeValueV1& value : values) {
        if (keys.contains(value.entityKey())) {
            return scopeSnapshotFailure("duplicate_scope_identity");
        }
        keys.insert(value.entityKey());
    }
    auto holds = [&keys](const char* entity, const DomainId& id) {
        return keys.contains(QLatin1String(entity) + u':' + id.text());
    };
    QSet<QString> sourceKeys;
    QMap<std::pair<QString, QString>, QList<ScopeSnapshotMembershipSpan>> histories;
    for (const SharedScopeValueV1& value : values) {
        if (const auto* order = value.as<SharedMembershipOrderFields>()) {
            if (!holds("property_group_memberships", order->membershipId)) {
                return scopeSnapshotFailure("missing_membership_order_parent");
            }
        } else if (const auto* group = value.as<SharedGroupMetadataFields>()) {
            if (!holds("property_groups", group->propertyGroupId)) {
                return scopeSnapshotFailure("missing_group_metadata_parent");
            }
        } else if (const auto* listing = value.as<SharedPropertyMetadataFields>()) {
            if (!holds("properties", listing->propertyId)) {
                return scopeSnapshotFailure("missing_property_metadata_parent");
            }
        } else if (const auto* membership = value.as<domain::PropertyGroupMembershipRecord>()) {
            if (!holds("properties", membership->property_id) ||
                !holds("property_groups", membership->property_group_id)) {
                return scopeSnapshotFailure("missing_membership_parent");
            }
            histories[{membership->property_group_id.text(), membership->property_id.text()}]
                .append({membership->effective_from, membership->effective_to});
        } else if (const auto* property = value.as<domain::PropertyRecord>()) {
            if (property->source_listing_key) {
                if (sourceKeys.contains(*property->source_listing_key)) {
                    return scopeSnapshotFailure("duplicate_source_listing");
                }
                sourceKeys.insert(*property->source_listing_key);
            }
        }
    }
    for (auto history = histories.begin(); history != histories.end(); ++history) {
        QList<ScopeSnapshotMembershipSpan>& spans = history.value();
        std::stable_sort(spans.begin(), spans.end(),
                         [](const auto& a, const auto& b) { return a.from < b.from; });
        for (qsizetype index = 1; index < spans.size(); ++index) {
            const ScopeSnapshotMembershipSpan& earlier = spans.at(index - 1);
            if (!earlier.to || spans.at(index).from < *earlier.to) {
                return scopeSnapshotFailure("overlapping_membership_history");
            }
        }
    }
    return SharedScopeSnapshotV1(std::move(portfolioId), std::move(values));
}

SharedScopeSnapshotV1 SharedScopeSnapshotV1::capture(PortfolioPersistenceGateway& gateway,
                                                     const DomainId& portfolioId) {
    sqlite::Connection& connection = gateway.database().connection();
    const QList<SqlRow> properties = scopeSnapshotRows(
        connection,
        "SELECT id,portfolio_id,display_name,currency_code,time_zone_id,source_listing_key,"
        "created_at,updated_at,archived_at FROM properties WHERE portfolio_id=?",
        portfolioId);
    const QList<SqlRow> groups = scopeSnapshotRows(
        connection,
        "SELECT id,portfolio_id,display_name,created_at,updated_at,archived_at FROM "
        "property_groups WHERE portfolio_id=?",
        portfolioId);
    const QList<SqlRow> memberships = scopeSnapshotRows(
        connection,
        "SELECT id,portfolio_id,property_group_id,property_id,effective_from,effective_to,"
        "created_at FROM property_group_memberships WHERE portfolio_id=?",
        portfolioId);
    const QList<SqlRow> listingMetadata = scopeSnapshotRows(
        connection,
        "SELECT property_id,portfolio_id,nickname,partial_location,active_from,active_to,notes,"
        "display_order,version,updated_at FROM property_lifecycle_extensions WHERE portfolio_id=?",
        portfolioId);
    const QList<SqlRow> groupMetadata = scopeSnapshotRows(
        connection,
        "SELECT property_group_id,portfolio_id,display_order,version,updated_at,notes FROM "
        "property_group_lifecycle_extensions WHERE portfolio_id=?",
        portfolioId);
    const QList<SqlRow> orders =
        scopeSnapshotRows(connection,
                          "SELECT membership_id,portfolio_id,member_order,version,updated_at FROM "
                          "membership_order_extensions WHERE portfolio_id=?",
                          portfolioId);

    QList<SharedScopeValueV1> values;
    for (const SqlRow& row : properties) {
        scopeSnapshotRequireId(row, "id");
        scopeSnapshotRequireId(row, "portfolio_id");
        scopeSnapshotRequireInstant(row, "created_at", false);
        scopeSnapshotRequireInstant(row, "updated_at", false);
        scopeSnapshotRequireInstant(row, "archived_at", true);
        values.append(scopeSnapshotDecode(SharedScopeKind::propertyRoot, row, {}));
    }
    for (const SqlRow& row : groups) {
        scopeSnapshotRequireId(row, "id");
        scopeSnapshotRequireId(row, "portfolio_id");
        scopeSnapshotRequireInstant(row, "created_at", false);
        scopeSnapshotRequireInstant(row, "updated_at", false);
        scopeSnapshotRequireInstant(row, "archived_at", true);
        values.append(scopeSnapshotDecode(SharedScopeKind::groupRoot, row, {}));
    }
    for (const SqlRow& row : memberships) {
        for (const char* column : {"id", "portfolio_id", "property_group_id", "property_id"}) {
            scopeSnapshotRequireId(row, column);
        }
        scopeSnapshotRequireInstant(row, "effective_from", false);
        scopeSnapshotRequireInstant(row, "effective_to", true);
        scopeSnapshotRequireInstant(row, "created_at", false);
        values.append(scopeSnapshotDecode(SharedScopeKind::membership, row, {}));
    }
    const QStringList counters{QStringLiteral("display_order"), QStringLiteral("member_order"),
                               QStringLiteral("version")};
    for (const SqlRow& row : listingMetadata) {
        values.append(scopeSnapshotDecode(SharedScopeKind::propertyMetadata, row, counters));
    }
    for (const SqlRow& row : groupMetadata) {
        values.append(scopeSnapshotDecode(SharedScopeKind::groupMetadata, row, counters));
    }
    for (const SqlRow& row : orders) {
        values.append(scopeSnapshotDecode(SharedScopeKind::membershipOrder, row, counters));
    }
    auto snapshot = create(portfolioId, std::move(values));
    if (!snapshot) {
        throw std::move(snapshot).error();
    }
    return std::move(*snapshot);
}

const SharedScopeValueV1* SharedScopeSnapshotV1::find(const QString& entityKey) const {
    const auto found = index_.constFind(entityKey);
    return found != index_.cend() ? &values_.at(*found) : nullptr;
}

QString SharedScopeSnapshotV1::digest() const {
    CanonicalList values;
    values.reserve(values_.size());
    for (const SharedScopeValueV1& value : values_) {
        values.append(CanonicalMap{{"entity", value.entity()}, {"value", value.content()}});
    }
    auto digest = sync::contentDigest(
        u"scope_snapshot", CanonicalMap{{"portfolio_id", portfolioId_.text()}, {"values", values}});
    if (!digest) {
        throw std::move(digest).error();
    }
    return std::move(*digest);
}

std::expected<QList<GroupScopeRemovalV1>, SyncFailure> SharedScopeSnapshotV1::groupRemovalsSince(
    const SharedScopeSnapshotV1& previous) const {
    if (previous.portfolioId_ != portfolioId_) {
        return scopeSnapshotFailure("wrong_scope_portfolio");
    }
    QList<const SharedScopeValueV1*> removed;
    QSet<QString> removedGroups;
    for (const SharedScopeValueV1& value : previous.values_) {
        if (!index_.contains(value.entityKey())) {
            removed.append(&value);
            if (value.kind() == SharedScopeKind::groupRoot) {
                removedGroups.insert(value.keyId().text());
            }
        }
    }
    for (const SharedScopeValueV1* value : removed) {
        const auto* metadata = value->as<SharedGroupMetadataFields>();
        const bool allowed =
            value->kind() == SharedScopeKind::groupRoot ||
            (metadata != nullptr && removedGroups.contains(metadata->propertyGroupId.text()));
        if (!allowed) {
            return scopeSnapshotFailure("scope_removal_requires_tombstone");
        }
    }
    for (const SharedScopeValueV1& value : previous.values_) {
        const auto* membership = value.as<domain::PropertyGroupMembershipRecord>();
        if (membership != nullptr && removedGroups.contains(membership->property_group_id.text())) {
            return scopeSnapshotFailure("scope_removal_requires_tombstone");
        }
    }
    QList<GroupScopeRemovalV1> removals;
    for (const SharedScopeValueV1* value : removed) {
        removals.append(GroupScopeRemovalV1(*value));
    }
    return removals;
}

std::expected<CanonicalList, SyncFailure> SharedScopeSnapshotV1::changesSince(
    const SharedScopeSnapshotV1& previous) const {
    auto removals = groupRemovalsSince(previous);
    if (!removals) {
        return std::unexpected(std::move(removals).error());
    }
    CanonicalList changes;
    for (const GroupScopeRemovalV1& removal : *removals) {
        changes.append(removal.changes());
    }
    for (const SharedScopeValueV1& value : values_) {
        const SharedScopeValueV1* before = previous.find(value.entityKey());
        auto unitChanges =
            value.changesSince(before != nullptr ? std::optional(*before) : std::nullopt);
        if (!unitChanges) {
            return std::unexpected(std::move(unitChanges).error());
        }
        changes.append(*unitChanges);
    }
    return changes;
}

}  // namespace corvel::data
