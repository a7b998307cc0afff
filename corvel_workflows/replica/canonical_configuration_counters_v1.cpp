#include "corvel_workflows/replica/canonical_configuration_counters_v1.h"

#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/ops/unit_key.h"
#include "corvel_workflows/replica/canonical_field_history_v1.h"

#include <QSet>

#include <optional>

namespace corvel::workflows {

namespace {

using namespace Qt::StringLiterals;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;

std::unexpected<ConflictFailure> configurationCounterFailure(const char* code) {
    return std::unexpected(ConflictFailure(sync::SyncFailure{QString::fromLatin1(code)}));
}

DomainResult<QString> configurationCounterColumn(const QString& table) {
    if (table == u"dashboard_definitions") {
        return u"configuration_version"_s;
    }
    if (CanonicalConfigurationCountersV1::tables().contains(table)) {
        return u"version"_s;
    }
    return configurationCounterFailure("configuration_counter_unknown_table");
}

DomainResult<QString> configurationCounterKey(const ConfigurationValueV1& value) {
    auto key = sync::changeUnitKey(value.change());
    if (!key) {
        return std::unexpected(ConflictFailure(key.error()));
    }
    return *key;
}

DomainResult<std::uint64_t> configurationCounterToken(const ConfigurationValueV1& value) {
    const auto column = configurationCounterColumn(value.table());
    if (!column) {
        return std::unexpected(column.error());
    }
    const auto token = sync::unsignedDecimal(value.content().value(*column));
    if (!token) {
        return invalidAggregate();
    }
    return *token;
}

// The value with its counter set to n, decoded again so that it passes every check of a row.
DomainResult<ConfigurationValueV1> configurationCounterNumber(const ConfigurationValueV1& value,
                                                              std::uint64_t n) {
    const auto column = configurationCounterColumn(value.table());
    if (!column) {
        return std::unexpected(column.error());
    }
    CanonicalMap content = value.content();
    content.insert(*column, QString::number(n));
    CanonicalMap change = value.change();
    change.insert(u"value"_s, std::move(content));
    return ConfigurationValueV1::decode(change);
}

DomainResult<QString> configurationCounterDigest(const ConfigurationValueV1& value) {
    auto digest = sync::contentDigest(u"configuration_counter", value.change());
    if (!digest) {
        return std::unexpected(ConflictFailure(digest.error()));
    }
    return *digest;
}

// Whether the row may leave the database: listing platforms and document mappings stay for good,
// and only a custom dashboard may go.
bool configurationCounterMayDisappear(const ConfigurationValueV1& value) {
    if (value.table() == u"property_listing_platforms" ||
        value.table() == u"document_local_mappings") {
        return false;
    }
    if (value.table() == u"dashboard_definitions") {
        return value.content().value(u"kind"_s) == CanonicalValue(u"custom"_s);
    }
    return true;
}

struct ConfigurationCounterIndex {
    QList<QString> keys;
    QMap<QString, ConfigurationValueV1> byKey;
};

DomainResult<ConfigurationCounterIndex> configurationCounterIndex(
    const QList<ConfigurationValueV1>& values) {
    ConfigurationCounterIndex index;
    for (const ConfigurationValueV1& value : values) {
        auto key = configurationCounterKey(value);
        if (!key) {
            return std::unexpected(key.error());
        }
        index.keys.append(*key);
        index.byKey.insert(*key, value);
    }
    return index;
}

// The resolved changes as values of the counted tables of the portfolio, each row once.
DomainResult<QList<ConfigurationValueV1>> configurationCounterChecked(
    const domain::DomainId& portfolio, const CanonicalList& changes) {
    QList<ConfigurationValueV1> values;
    QSet<QString> keys;
    for (const CanonicalValue& entry : changes) {
        const auto change = sync::object(entry);
        if (!change) {
            return std::unexpected(ConflictFailure(change.error()));
        }
        auto value = ConfigurationValueV1::decode(*change);
        if (!value) {
            return std::unexpected(value.error());
        }
        auto key = configurationCounterKey(*value);
        if (!key) {
            return std::unexpected(key.error());
        }
        if (!CanonicalConfigurationCountersV1::tables().contains(value->table()) ||
            value->portfolio() != portfolio || keys.contains(*key)) {
            return configurationCounterFailure("configuration_counter_invalid_identity");
        }
        keys.insert(*key);
        values.append(std::move(*value));
    }
    return values;
}

// Whether the row equals the journaled value once renumbered to the journaled counter.
DomainResult<bool> configurationCounterSameContent(const ConfigurationValueV1& row,
                                                   const ConfigurationValueV1& journaled) {
    const auto counter = configurationCounterToken(journaled);
    if (!counter) {
        return std::unexpected(counter.error());
    }
    const auto renumbered = configurationCounterNumber(row, *counter);
    if (!renumbered) {
        return std::unexpected(renumbered.error());
    }
    const auto rowDigest = configurationCounterDigest(*renumbered);
    const auto journaledDigest = configurationCounterDigest(journaled);
    if (!rowDigest || !journaledDigest) {
        return std::unexpected(!rowDigest ? rowDigest.error() : journaledDigest.error());
    }
    return *rowDigest == *journaledDigest;
}

CanonicalMap configurationCounterRemoval(const CanonicalMap& previous) {
    CanonicalMap removal = previous;
    removal.insert(u"unit"_s, u"removal"_s);
    removal.insert(u"value"_s,
                   CanonicalMap{{u"codec_version"_s, u"1"_s}, {u"previous"_s, previous}});
    return removal;
}

CanonicalMap configurationCounterDeletion(const CanonicalMap& previous) {
    CanonicalMap deletion = previous;
    deletion.insert(u"action"_s, u"delete"_s);
    deletion.insert(u"value"_s, CanonicalValue());
    return deletion;
}

}  // namespace

const QStringList& CanonicalConfigurationCountersV1::tables() {
    static const QStringList counted{
        u"counterparty_directory_entries"_s, u"property_listing_platforms"_s,
        u"document_local_mappings"_s,        u"dashboard_definitions"_s,
        u"dashboard_scope_defaults"_s,       u"property_cover_associations"_s,
    };
    return counted;
}

DomainResult<CanonicalList> CanonicalConfigurationCountersV1::resolve(
    const domain::DomainId& portfolio, const QList<sync::ProtocolOperation>& operations) const {
    auto resolved = CanonicalFieldHistoryV1::resolveTables(portfolio, operations, tables());
    if (!resolved) {
        return std::unexpected(resolved.error());
    }
    return resolved->changes;
}

DomainResult<CanonicalList> CanonicalConfigurationCountersV1::normalize(
    const ConfigurationCounterRowsV1& rows, const CanonicalList& resolved) const {
    const auto journaled = configurationCounterChecked(rows.portfolio, resolved);
    if (!journaled) {
        return std::unexpected(journaled.error());
    }
    const auto index = configurationCounterIndex(*journaled);
    if (!index) {
        return std::unexpected(index.error());
    }
    if (rows.values.size() != journaled->size()) {
        return configurationCounterFailure("configuration_native_content_not_journaled");
    }
    for (const ConfigurationValueV1& row : rows.values) {
        const auto key = configurationCounterKey(row);
        if (!key) {
            return std::unexpected(key.error());
        }
        const auto found = index->byKey.constFind(*key);
        if (found == index->byKey.cend()) {
            return configurationCounterFailure("configuration_native_content_not_journaled");
        }
        const auto same = configurationCounterSameContent(row, *found);
        if (!same) {
            return std::unexpected(same.error());
        }
        if (!*same) {
            return configurationCounterFailure("configuration_native_content_not_journaled");
        }
    }
    CanonicalList changes;
    for (const ConfigurationValueV1& value : *journaled) {
        changes.append(value.change());
    }
    return changes;
}

DomainResult<CanonicalList> CanonicalConfigurationCountersV1::changesAfter(
    const ConfigurationCounterRowsV1& before, const ConfigurationCounterRowsV1& after,
    const CanonicalList& resolved) const {
    const auto normalized = normalize(before, resolved);
    if (!normalized) {
        return std::unexpected(normalized.error());
    }
    const auto journaledValues = configurationCounterChecked(before.portfolio, *normalized);
    if (!journaledValues) {
        return std::unexpected(journaledValues.error());
    }
    const auto journaled = configurationCounterIndex(*journaledValues);
    const auto old = configurationCounterIndex(before.values);
    const auto fresh = configurationCounterIndex(after.values);
    if (!journaled || !old || !fresh) {
        return std::unexpected(!journaled ? journaled.error()
                                          : (!old ? old.error() : fresh.error()));
    }
    if (before.portfolio != after.portfolio) {
        return configurationCounterFailure("configuration_counter_invalid_native_transition");
    }

    CanonicalList emitted;
    for (const QString& key : old->keys) {
        if (fresh->byKey.contains(key)) {
            continue;
        }
        if (!configurationCounterMayDisappear(*old->byKey.constFind(key))) {
            return configurationCounterFailure("configuration_counter_invalid_native_transition");
        }
    }
    for (const QString& key : old->keys) {
        if (fresh->byKey.contains(key)) {
            continue;
        }
        const CanonicalMap& previous = journaled->byKey.find(key)->change();
        emitted.append(configurationCounterDeletion(previous));
        emitted.append(configurationCounterRemoval(previous));
    }

    for (qsizetype i = 0; i < after.values.size(); ++i) {
        const ConfigurationValueV1& row = after.values.at(i);
        const QString& key = fresh->keys.at(i);
        const auto previous = old->byKey.constFind(key);
        if (previous == old->byKey.cend()) {
            emitted.append(row.change());
            continue;
        }
        const auto rowCounter = configurationCounterToken(row);
        const auto previousCounter = configurationCounterToken(*previous);
        if (!rowCounter || !previousCounter) {
            return std::unexpected(!rowCounter ? rowCounter.error() : previousCounter.error());
        }
        bool valid =
            row.identityDigest() == previous->identityDigest() && *rowCounter >= *previousCounter;
        if (valid && *rowCounter == *previousCounter) {
            const auto rowDigest = configurationCounterDigest(row);
            const auto previousDigest = configurationCounterDigest(*previous);
            if (!rowDigest || !previousDigest) {
                return std::unexpected(!rowDigest ? rowDigest.error() : previousDigest.error());
            }
            valid = *rowDigest == *previousDigest;
        }
        if (!valid) {
            return configurationCounterFailure("configuration_counter_invalid_native_transition");
        }
        const ConfigurationValueV1& journal = *journaled->byKey.constFind(key);
        const auto journalCounter = configurationCounterToken(journal);
        if (!journalCounter) {
            return std::unexpected(journalCounter.error());
        }
        const auto renumbered =
            configurationCounterNumber(row, *journalCounter + (*rowCounter - *previousCounter));
        if (!renumbered) {
            return std::unexpected(renumbered.error());
        }
        auto changes = renumbered->changesSince(&journal);
        if (!changes) {
            return std::unexpected(changes.error());
        }
        emitted.append(*changes);
    }
    return emitted;
}

DomainResult<CanonicalList> CanonicalConfigurationCountersV1::project(
    const ConfigurationCounterRowsV1& native, const ConfigurationCounterRowsV1& logical) const {
    if (native.portfolio != logical.portfolio) {
        return configurationCounterFailure("configuration_counter_wrong_portfolio");
    }
    const auto rows = configurationCounterIndex(native.values);
    const auto targets = configurationCounterIndex(logical.values);
    if (!rows || !targets) {
        return std::unexpected(!rows ? rows.error() : targets.error());
    }
    for (const QString& key : rows->keys) {
        if (!targets->byKey.contains(key) &&
            !configurationCounterMayDisappear(*rows->byKey.constFind(key))) {
            return configurationCounterFailure("configuration_counter_history_missing");
        }
    }

    CanonicalList projected;
    for (qsizetype i = 0; i < logical.values.size(); ++i) {
        const ConfigurationValueV1& target = logical.values.at(i);
        const QString& key = targets->keys.at(i);
        const auto row = rows->byKey.constFind(key);
        if (row == rows->byKey.cend()) {
            projected.append(target.change());
            continue;
        }
        if (row->identityDigest() != target.identityDigest()) {
            const bool replaceable = row->table() == target.table() &&
                                     (target.table() == u"dashboard_scope_defaults" ||
                                      target.table() == u"property_cover_associations");
            if (!replaceable) {
                return configurationCounterFailure("configuration_counter_identity_changed");
            }
            projected.append(target.change());
            continue;
        }
        const bool childrenChanged =
            (target.table() == u"dashboard_definitions" ||
             target.table() == u"counterparty_directory_entries") &&
            native.childrenLocks.value(key) != logical.childrenLocks.value(key);
        const auto counter = configurationCounterToken(*row);
        if (!counter) {
            return std::unexpected(counter.error());
        }
        const auto kept = configurationCounterNumber(target, *counter);
        if (!kept) {
            return std::unexpected(kept.error());
        }
        const auto keptDigest = configurationCounterDigest(*kept);
        const auto rowDigest = configurationCounterDigest(*row);
        if (!keptDigest || !rowDigest) {
            return std::unexpected(!keptDigest ? keptDigest.error() : rowDigest.error());
        }
        if (!childrenChanged && *keptDigest == *rowDigest) {
            projected.append(kept->change());
            continue;
        }
        const auto raised = configurationCounterNumber(target, *counter + 1);
        if (!raised) {
            return std::unexpected(raised.error());
        }
        projected.append(raised->change());
    }
    return projected;
}

}  // namespace corvel::workflows
