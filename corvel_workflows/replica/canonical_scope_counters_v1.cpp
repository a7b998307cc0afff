#include "corvel_workflows/replica/canonical_scope_counters_v1.h"

#include "corvel_data/replica/group_scope_removal_v1.h"
#include "corvel_data/replica/shared_scope_snapshot_v1.h"
#include "corvel_data/replica/shared_scope_value_v1.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_workflows/replica/canonical_field_history_v1.h"

#include <QMap>

#include <optional>

namespace corvel::workflows {

namespace {

using namespace Qt::StringLiterals;
using data::SharedScopeKind;
using data::SharedScopeSnapshotV1;
using data::SharedScopeValueV1;

std::unexpected<sync::SyncFailure> scopeCounterFailure(const char* code) {
    return std::unexpected(sync::SyncFailure{QString::fromLatin1(code)});
}

bool scopeCounterCounted(const SharedScopeValueV1& value) {
    return value.kind() == SharedScopeKind::propertyMetadata ||
           value.kind() == SharedScopeKind::groupMetadata ||
           value.kind() == SharedScopeKind::membershipOrder;
}

std::expected<std::uint64_t, sync::SyncFailure> scopeCounterVersion(
    const SharedScopeValueV1& value) {
    if (!scopeCounterCounted(value)) {
        return scopeCounterFailure("scope_counter_unsupported");
    }
    const auto version = sync::unsignedDecimal(value.content().value(u"version"_s));
    if (!version) {
        return std::unexpected(sync::SyncFailure{value.form().invalidCode});
    }
    return *version;
}

std::expected<SharedScopeValueV1, sync::SyncFailure> scopeCounterNumber(
    const SharedScopeValueV1& value, std::uint64_t version) {
    if (!scopeCounterCounted(value)) {
        return scopeCounterFailure("scope_counter_unsupported");
    }
    sync::CanonicalMap content = value.content();
    content.insert(u"version"_s, QString::number(version));
    return SharedScopeValueV1::decode(value.kind(), content);
}

QString scopeCounterDigest(const SharedScopeValueV1& value) {
    auto digest = sync::contentDigest(
        u"scope_value",
        sync::CanonicalMap{{u"entity"_s, value.entity()}, {u"value"_s, value.content()}});
    if (!digest) {
        throw digest.error();
    }
    return *digest;
}

QMap<QString, SharedScopeValueV1> scopeCounterIndex(const SharedScopeSnapshotV1& snapshot) {
    QMap<QString, SharedScopeValueV1> index;
    for (const SharedScopeValueV1& value : snapshot.values()) {
        index.insert(value.entityKey(), value);
    }
    return index;
}

}  // namespace

std::expected<SharedScopeSnapshotV1, ConflictFailure> CanonicalScopeCountersV1::resolve(
    const domain::DomainId& portfolio, const QList<sync::ProtocolOperation>& operations) const {
    static const QStringList scopeTables{
        u"properties"_s,
        u"property_groups"_s,
        u"property_group_memberships"_s,
        u"property_lifecycle_extensions"_s,
        u"property_group_lifecycle_extensions"_s,
        u"membership_order_extensions"_s,
    };
    auto resolved = CanonicalFieldHistoryV1::resolveTables(portfolio, operations, scopeTables);
    if (!resolved) {
        return std::unexpected(resolved.error());
    }
    QStringList order;
    QMap<QString, sync::CanonicalList> groups;
    for (const sync::CanonicalValue& entry : resolved->changes) {
        const sync::CanonicalMap& change = *entry.toObject();
        auto key = sync::contentDigest(u"scope_counter_identity",
                                       sync::CanonicalMap{{u"entity"_s, change.value(u"entity"_s)},
                                                          {u"key"_s, change.value(u"key"_s)}});
        if (!key) {
            return std::unexpected(ConflictFailure(key.error()));
        }
        if (!groups.contains(*key)) {
            order.append(*key);
        }
        groups[*key].append(entry);
    }
    QList<SharedScopeValueV1> values;
    for (const QString& key : order) {
        auto value = SharedScopeValueV1::apply(std::nullopt, groups.value(key));
        if (!value) {
            return std::unexpected(ConflictFailure(value.error()));
        }
        values.append(std::move(*value));
    }
    auto snapshot = SharedScopeSnapshotV1::create(portfolio, values);
    if (!snapshot) {
        return std::unexpected(ConflictFailure(snapshot.error()));
    }
    return std::move(*snapshot);
}

std::expected<SharedScopeSnapshotV1, sync::SyncFailure> CanonicalScopeCountersV1::normalize(
    const SharedScopeSnapshotV1& native, const SharedScopeSnapshotV1& resolved) const {
    if (native.portfolioId() != resolved.portfolioId()) {
        return scopeCounterFailure("scope_counter_wrong_portfolio");
    }
    QList<SharedScopeValueV1> values;
    for (const SharedScopeValueV1& value : native.values()) {
        const SharedScopeValueV1* journaled = resolved.find(value.entityKey());
        if (!scopeCounterCounted(value) || journaled == nullptr) {
            values.append(value);
            continue;
        }
        const auto version = scopeCounterVersion(*journaled);
        if (!version) {
            return scopeCounterFailure("scope_native_content_not_journaled");
        }
        auto renumbered = scopeCounterNumber(value, *version);
        if (!renumbered) {
            return std::unexpected(renumbered.error());
        }
        values.append(std::move(*renumbered));
    }
    const auto renumbered = SharedScopeSnapshotV1::create(native.portfolioId(), values);
    if (!renumbered) {
        return std::unexpected(renumbered.error());
    }
    if (renumbered->digest() != resolved.digest()) {
        return scopeCounterFailure("scope_native_content_not_journaled");
    }
    return resolved;
}

std::expected<sync::CanonicalList, sync::SyncFailure> CanonicalScopeCountersV1::changesAfter(
    const SharedScopeSnapshotV1& before, const SharedScopeSnapshotV1& after,
    const SharedScopeSnapshotV1& resolved) const {
    if (auto normalized = normalize(before, resolved); !normalized) {
        return std::unexpected(normalized.error());
    }
    const QMap<QString, SharedScopeValueV1> old = scopeCounterIndex(before);
    const QMap<QString, SharedScopeValueV1> journaled = scopeCounterIndex(resolved);
    if (before.portfolioId() != after.portfolioId()) {
        return scopeCounterFailure("scope_counter_invalid_native_transition");
    }

    sync::CanonicalList emitted;
    const auto removals = after.groupRemovalsSince(before);
    if (!removals) {
        return std::unexpected(removals.error());
    }
    for (const data::GroupScopeRemovalV1& removal : *removals) {
        if (removal.removed().kind() != SharedScopeKind::groupMetadata) {
            continue;
        }
        const auto journal = journaled.constFind(removal.removed().entityKey());
        if (journal == journaled.cend() || (journal->kind() != SharedScopeKind::groupRoot &&
                                            journal->kind() != SharedScopeKind::groupMetadata)) {
            return scopeCounterFailure("unsupported_scope_removal");
        }
        emitted.append(data::GroupScopeRemovalV1(*journal).changes());
    }

    for (const SharedScopeValueV1& row : after.values()) {
        if (!scopeCounterCounted(row)) {
            continue;
        }
        const auto previous = old.constFind(row.entityKey());
        if (previous == old.cend()) {
            auto units = row.changesSince(std::nullopt);
            if (!units) {
                return std::unexpected(units.error());
            }
            emitted.append(*units);
            continue;
        }
        const auto rowVersion = scopeCounterVersion(row);
        const auto previousVersion = scopeCounterVersion(*previous);
        if (!rowVersion || !previousVersion) {
            return std::unexpected(!rowVersion ? rowVersion.error() : previousVersion.error());
        }
        if (*rowVersion < *previousVersion ||
            (*rowVersion == *previousVersion &&
             scopeCounterDigest(row) != scopeCounterDigest(*previous))) {
            return scopeCounterFailure("scope_counter_invalid_native_transition");
        }
        const auto journal = journaled.constFind(row.entityKey());
        if (journal == journaled.cend()) {
            return scopeCounterFailure("scope_native_content_not_journaled");
        }
        const auto journalVersion = scopeCounterVersion(*journal);
        if (!journalVersion) {
            return std::unexpected(journalVersion.error());
        }
        const auto renumbered =
            scopeCounterNumber(row, *journalVersion + (*rowVersion - *previousVersion));
        if (!renumbered) {
            return std::unexpected(renumbered.error());
        }
        auto units = renumbered->changesSince(*journal);
        if (!units) {
            return std::unexpected(units.error());
        }
        emitted.append(*units);
    }
    return emitted;
}

std::expected<SharedScopeSnapshotV1, sync::SyncFailure> CanonicalScopeCountersV1::project(
    const SharedScopeSnapshotV1& native, const SharedScopeSnapshotV1& logical) const {
    if (native.portfolioId() != logical.portfolioId()) {
        return scopeCounterFailure("scope_counter_wrong_portfolio");
    }
    QList<SharedScopeValueV1> values;
    for (const SharedScopeValueV1& target : logical.values()) {
        const SharedScopeValueV1* row = native.find(target.entityKey());
        if (!scopeCounterCounted(target) || row == nullptr) {
            values.append(target);
            continue;
        }
        if (row->identityDigest() != target.identityDigest()) {
            return scopeCounterFailure("scope_counter_identity_changed");
        }
        const auto version = scopeCounterVersion(*row);
        if (!version) {
            return std::unexpected(version.error());
        }
        auto kept = scopeCounterNumber(target, *version);
        if (!kept) {
            return std::unexpected(kept.error());
        }
        if (scopeCounterDigest(*kept) == scopeCounterDigest(*row)) {
            values.append(std::move(*kept));
            continue;
        }
        auto raised = scopeCounterNumber(target, *version + 1);
        if (!raised) {
            return std::unexpected(raised.error());
        }
        values.append(std::move(*raised));
    }
    return SharedScopeSnapshotV1::create(logical.portfolioId(), values);
}

}  // namespace corvel::workflows
