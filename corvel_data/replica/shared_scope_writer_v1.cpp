#include "corvel_data/replica/shared_scope_writer_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/lifecycle/sql_lifecycle_repository.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_domain/contracts/lifecycle/lifecycle_contracts.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <QHash>

namespace corvel::data {

namespace {

using domain::DomainId;
using domain::Instant;
using sync::CanonicalMap;

QVariant scopeWriterText(const std::optional<QString>& text) {
    return text ? QVariant(*text) : QVariant();
}

QVariant scopeWriterInstant(const std::optional<Instant>& instant) {
    return instant ? QVariant(instant->toCanonicalText()) : QVariant();
}

QVariant scopeWriterDate(const std::optional<domain::LocalDate>& date) {
    return date ? QVariant(date->text()) : QVariant();
}

QVariant scopeWriterCounter(std::int64_t counter) {
    return QVariant(static_cast<qint64>(counter));
}

// contentDigest("scope_value", {"entity", "value": content}) of a value known to encode.
QString scopeWriterDigest(const SharedScopeValueV1& value) {
    auto digest = sync::contentDigest(
        u"scope_value", CanonicalMap{{"entity", value.entity()}, {"value", value.content()}});
    if (!digest) {
        throw std::move(digest).error();
    }
    return std::move(*digest);
}

// The statement that finds the owner of a key id in the value's table.
QString scopeWriterProbe(const SharedScopeValueV1& value) {
    return QStringLiteral("SELECT portfolio_id FROM %1 WHERE %2=?")
        .arg(value.entity(), value.keyField());
}

// True when a hard delete of the stored group would leave nothing referring to it. The preview
// runs in a savepoint that is always rolled back, so its own audit row never stays.
bool scopeWriterGroupUnreferenced(PortfolioPersistenceGateway& gateway,
                                  SyncTransaction& transaction, const DomainId& portfolioId,
                                  const domain::PropertyGroupRecord& group) {
    const auto command = domain::LifecyclePreviewCommand::create(
        portfolioId, domain::LifecycleEntityKind::propertyGroup, group.id,
        domain::LifecycleOperationKind::hardDelete, std::nullopt, group.id, group.updated_at);
    if (!command.isSuccess()) {
        return false;
    }
    sqlite::Savepoint savepoint = sqlValue(transaction.connection().savepoint());
    const auto preview = gateway.lifecycle().preview(command.value());
    sqlValue(savepoint.rollback());
    return preview.isSuccess() && !preview.value().isBlocked();
}

}  // namespace

void SharedScopeWriterV1::materialize(PortfolioPersistenceGateway& gateway,
                                      SyncTransaction& transaction, const DomainId& portfolioId,
                                      const SharedScopeSnapshotV1& target,
                                      const std::function<void()>& dependents,
                                      const QList<GroupScopeRemovalV1>& removals) const {
    requireSync(transaction.isActive(), "transaction_ended");
    transaction.requireDatabase(gateway.database());
    requireSync(target.portfolioId() == portfolioId, "wrong_scope_portfolio");

    const SharedScopeSnapshotV1 current = SharedScopeSnapshotV1::capture(gateway, portfolioId);

    // The removals the caller's changes carry must name exactly what the database holds.
    QHash<QString, const SharedScopeValueV1*> given;
    for (const GroupScopeRemovalV1& removal : removals) {
        const QString key = removal.removed().entityKey();
        requireSync(!given.contains(key), "duplicate_scope_removal");
        given.insert(key, &removal.removed());
    }
    for (const GroupScopeRemovalV1& removal : removals) {
        const SharedScopeValueV1& removed = removal.removed();
        const SharedScopeValueV1* stored = current.find(removed.entityKey());
        const auto* metadata = removed.as<SharedGroupMetadataFields>();
        const bool sound =
            removed.portfolioId() == portfolioId && target.find(removed.entityKey()) == nullptr &&
            (stored == nullptr || scopeWriterDigest(*stored) == scopeWriterDigest(removed)) &&
            (metadata == nullptr ||
             given.contains(QStringLiteral("property_groups:") + metadata->propertyGroupId.text()));
        requireSync(sound, "scope_removal_requires_rebase");
    }
    const auto required = target.groupRemovalsSince(current);
    if (!required) {
        throw required.error();
    }
    for (const GroupScopeRemovalV1& removal : *required) {
        const SharedScopeValueV1* match = given.value(removal.removed().entityKey());
        requireSync(
            match != nullptr && scopeWriterDigest(*match) == scopeWriterDigest(removal.removed()),
            "scope_removal_requires_tombstone");
    }

    for (const SharedScopeValueV1& stored : current.values()) {
        const SharedScopeValueV1* wanted = target.find(stored.entityKey());
        if (wanted == nullptr) {
            continue;
        }
        requireSync(stored.identityDigest() == wanted->identityDigest(), "scope_identity_changed");
        const auto* closed = stored.as<domain::PropertyGroupMembershipRecord>();
        if (closed != nullptr && closed->effective_to) {
            requireSync(wanted->as<domain::PropertyGroupMembershipRecord>()->effective_to ==
                            closed->effective_to,
                        "membership_history_requires_rebase");
        }
    }

    // A new id must not exist in another portfolio (in this one it would have been captured).
    for (const SharedScopeValueV1& value : target.values()) {
        if (current.find(value.entityKey()) == nullptr) {
            requireSync(
                transaction.select(scopeWriterProbe(value), {value.keyId().text()}).isEmpty(),
                "scope_identity_collision");
        }
    }

    // Listings and groups stay unarchived until the dependents have been written.
    for (const SharedScopeValueV1& value : target.values()) {
        const auto* listing = value.as<domain::PropertyRecord>();
        if (listing == nullptr) {
            continue;
        }
        if (current.find(value.entityKey()) == nullptr) {
            transaction.execute(
                QStringLiteral("INSERT INTO properties (id,portfolio_id,display_name,currency_code,"
                               "time_zone_id,source_listing_key,created_at,updated_at) VALUES "
                               "(?,?,?,?,?,?,?,?)"),
                {listing->id.text(), portfolioId.text(), listing->display_name,
                 listing->currency_code, listing->time_zone_id,
                 scopeWriterText(listing->source_listing_key),
                 listing->created_at.toCanonicalText(), listing->updated_at.toCanonicalText()});
        } else {
            transaction.execute(
                QStringLiteral("UPDATE properties SET display_name=?,time_zone_id=?,updated_at=?,"
                               "archived_at=NULL WHERE id=?"),
                {listing->display_name, listing->time_zone_id,
                 listing->updated_at.toCanonicalText(), listing->id.text()});
        }
    }
    for (const SharedScopeValueV1& value : target.values()) {
        const auto* group = value.as<domain::PropertyGroupRecord>();
        if (group == nullptr) {
            continue;
        }
        if (current.find(value.entityKey()) == nullptr) {
            transaction.execute(
                QStringLiteral("INSERT INTO property_groups (id,portfolio_id,display_name,"
                               "created_at,updated_at) VALUES (?,?,?,?,?)"),
                {group->id.text(), portfolioId.text(), group->display_name,
                 group->created_at.toCanonicalText(), group->updated_at.toCanonicalText()});
        } else {
            transaction.execute(
                QStringLiteral("UPDATE property_groups SET display_name=?,"
                               "updated_at=?,archived_at=NULL WHERE id=?"),
                {group->display_name, group->updated_at.toCanonicalText(), group->id.text()});
        }
    }
    for (const SharedScopeValueV1& value : target.values()) {
        const auto* membership = value.as<domain::PropertyGroupMembershipRecord>();
        const SharedScopeValueV1* stored = current.find(value.entityKey());
        if (membership != nullptr && stored != nullptr && membership->effective_to &&
            !stored->as<domain::PropertyGroupMembershipRecord>()->effective_to) {
            transaction.execute(
                QStringLiteral("UPDATE property_group_memberships SET effective_to=? WHERE id=?"),
                {membership->effective_to->toCanonicalText(), membership->id.text()});
        }
    }
    for (const SharedScopeValueV1& value : target.values()) {
        const auto* membership = value.as<domain::PropertyGroupMembershipRecord>();
        if (membership != nullptr && current.find(value.entityKey()) == nullptr) {
            transaction.execute(
                QStringLiteral("INSERT INTO property_group_memberships (id,portfolio_id,"
                               "property_group_id,property_id,effective_from,effective_to,"
                               "created_at) VALUES (?,?,?,?,?,?,?)"),
                {membership->id.text(), portfolioId.text(), membership->property_group_id.text(),
                 membership->property_id.text(), membership->effective_from.toCanonicalText(),
                 scopeWriterInstant(membership->effective_to),
                 membership->created_at.toCanonicalText()});
        }
    }
    for (const SharedScopeValueV1& value : target.values()) {
        if (const auto* listing = value.as<SharedPropertyMetadataFields>()) {
            transaction.execute(
                QStringLiteral(
                    "INSERT INTO property_lifecycle_extensions (property_id,portfolio_id,nickname,"
                    "partial_location,active_from,active_to,notes,display_order,version,"
                    "updated_at) VALUES (?,?,?,?,?,?,?,?,?,?) ON CONFLICT(property_id) DO UPDATE "
                    "SET nickname=excluded.nickname,partial_location=excluded.partial_location,"
                    "active_from=excluded.active_from,active_to=excluded.active_to,notes="
                    "excluded.notes,display_order=excluded.display_order,version=excluded."
                    "version,updated_at=excluded.updated_at"),
                {listing->propertyId.text(), portfolioId.text(), scopeWriterText(listing->nickname),
                 scopeWriterText(listing->partialLocation), scopeWriterDate(listing->activeFrom),
                 scopeWriterDate(listing->activeTo), scopeWriterText(listing->notes),
                 scopeWriterCounter(listing->displayOrder), scopeWriterCounter(listing->version),
                 listing->updatedAt.toCanonicalText()});
        } else if (const auto* group = value.as<SharedGroupMetadataFields>()) {
            transaction.execute(
                QStringLiteral(
                    "INSERT INTO property_group_lifecycle_extensions (property_group_id,"
                    "portfolio_id,display_order,version,updated_at,notes) VALUES (?,?,?,?,?,?) ON "
                    "CONFLICT(property_group_id) DO UPDATE SET display_order=excluded."
                    "display_order,version=excluded.version,updated_at=excluded.updated_at,notes="
                    "excluded.notes"),
                {group->propertyGroupId.text(), portfolioId.text(),
                 scopeWriterCounter(group->displayOrder), scopeWriterCounter(group->version),
                 group->updatedAt.toCanonicalText(), scopeWriterText(group->notes)});
        } else if (const auto* order = value.as<SharedMembershipOrderFields>()) {
            transaction.execute(
                QStringLiteral(
                    "INSERT INTO membership_order_extensions (membership_id,portfolio_id,"
                    "member_order,version,updated_at) VALUES (?,?,?,?,?) ON CONFLICT("
                    "membership_id) DO UPDATE SET member_order=excluded.member_order,version="
                    "excluded.version,updated_at=excluded.updated_at"),
                {order->membershipId.text(), portfolioId.text(),
                 scopeWriterCounter(order->memberOrder), scopeWriterCounter(order->version),
                 order->updatedAt.toCanonicalText()});
        }
    }

    if (dependents) {
        dependents();
    }

    // Groups go only now, so that the reference check sees what the dependents left.
    for (const GroupScopeRemovalV1& removal : removals) {
        const auto* group = removal.removed().as<domain::PropertyGroupRecord>();
        if (group == nullptr) {
            continue;
        }
        const SharedScopeValueV1* stored = current.find(removal.removed().entityKey());
        if (stored != nullptr) {
            requireSync(scopeWriterGroupUnreferenced(gateway, transaction, portfolioId,
                                                     *stored->as<domain::PropertyGroupRecord>()),
                        "scope_removal_references_remain");
        }
        transaction.execute(
            QStringLiteral("DELETE FROM property_groups WHERE portfolio_id=? AND id=?"),
            {portfolioId.text(), group->id.text()});
    }

    for (const SharedScopeValueV1& value : target.values()) {
        if (const auto* listing = value.as<domain::PropertyRecord>()) {
            transaction.execute(QStringLiteral("UPDATE properties SET archived_at=? WHERE id=?"),
                                {scopeWriterInstant(listing->archived_at), listing->id.text()});
        }
    }
    for (const SharedScopeValueV1& value : target.values()) {
        if (const auto* group = value.as<domain::PropertyGroupRecord>()) {
            transaction.execute(
                QStringLiteral("UPDATE property_groups SET archived_at=? WHERE id=?"),
                {scopeWriterInstant(group->archived_at), group->id.text()});
        }
    }

    requireSync(SharedScopeSnapshotV1::capture(gateway, portfolioId).digest() == target.digest(),
                "scope_materialization_mismatch");
}

}  // namespace corvel::data
