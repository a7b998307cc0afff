#include "corvel_workflows/replica/canonical_field_history_v1.h"

#include "corvel_data/replica/group_scope_removal_v1.h"
#include "corvel_data/replica/shared_expense_category_v1.h"
#include "corvel_data/replica/shared_portfolio_v1.h"
#include "corvel_data/replica/shared_scope_value_v1.h"
#include "corvel_data/replica/shared_settings_v1.h"
#include "corvel_sync_protocol/batches/atomic_commands.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/ops/unit_key.h"
#include "corvel_workflows/conflicts/conflict_resolver.h"
#include "corvel_workflows/replica/configuration_value_v1.h"
#include "corvel_workflows/replica/import_mapping_slots_v1.h"
#include "corvel_workflows/replica/same_changes.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <optional>
#include <variant>

namespace corvel::workflows {

namespace {

using namespace Qt::StringLiterals;
using data::SharedExpenseCategoryV1;
using data::SharedPortfolioV1;
using data::SharedScopeKind;
using data::SharedScopeValueV1;
using data::SharedSettingsV1;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;

template <typename T>
std::unexpected<ConflictFailure> fieldHistoryFailure(T failure) {
    return std::unexpected(ConflictFailure(std::move(failure)));
}

const QStringList& fieldHistoryScopeTables() {
    static const QStringList scope{
        u"properties"_s,
        u"property_groups"_s,
        u"property_group_memberships"_s,
        u"property_lifecycle_extensions"_s,
        u"property_group_lifecycle_extensions"_s,
        u"membership_order_extensions"_s,
    };
    return scope;
}

const QString* fieldHistoryText(const CanonicalMap& map, const QString& key) {
    const CanonicalValue* value = map.find(key);
    return value == nullptr ? nullptr : value->toString();
}

// One field row's value: exactly one value of its table's kind.
class FieldValue {
public:
    using Held = std::variant<SharedPortfolioV1, SharedSettingsV1, SharedExpenseCategoryV1,
                              SharedScopeValueV1, ConfigurationValueV1>;

    explicit FieldValue(Held held) : held_(std::move(held)) {}

    // The value of the changes' table built over `base`; every family refusal passes through.
    static DomainResult<FieldValue> apply(const FieldValue* base, const CanonicalList& changes) {
        if (changes.isEmpty()) {
            return invalidAggregate();
        }
        const auto first = sync::object(changes.front());
        if (!first) {
            return fieldHistoryFailure(first.error());
        }
        const QString* table = fieldHistoryText(*first, u"entity"_s);
        if (table == nullptr) {
            return invalidAggregate();
        }
        for (const CanonicalValue& change : changes) {
            const CanonicalMap* map = change.toObject();
            const QString* entity = map == nullptr ? nullptr : fieldHistoryText(*map, u"entity"_s);
            if (entity == nullptr || *entity != *table) {
                return invalidAggregate();
            }
        }
        if (*table == u"portfolios") {
            return build<SharedPortfolioV1>(base, changes);
        }
        if (*table == u"portfolio_settings") {
            return build<SharedSettingsV1>(base, changes);
        }
        if (*table == u"expense_categories") {
            return build<SharedExpenseCategoryV1>(base, changes);
        }
        if (fieldHistoryScopeTables().contains(*table)) {
            return build<SharedScopeValueV1>(base, changes);
        }
        const ConfigurationValueV1* previous =
            base == nullptr ? nullptr : std::get_if<ConfigurationValueV1>(&base->held_);
        if (base != nullptr && previous == nullptr) {
            return invalidAggregate();
        }
        auto value = ConfigurationValueV1::apply(previous, changes);
        if (!value) {
            return std::unexpected(value.error());
        }
        return FieldValue(std::move(*value));
    }

    const Held& held() const { return held_; }
    template <typename T>
    const T* as() const {
        return std::get_if<T>(&held_);
    }

    // The change list relative to `other`, or the complete list without one.
    DomainResult<CanonicalList> changesSince(const FieldValue* other) const {
        return std::visit(
            [&](const auto& value) -> DomainResult<CanonicalList> {
                using T = std::decay_t<decltype(value)>;
                const T* previous = other == nullptr ? nullptr : other->as<T>();
                if (other != nullptr && previous == nullptr) {
                    return invalidAggregate();
                }
                if constexpr (std::is_same_v<T, ConfigurationValueV1>) {
                    return value.changesSince(previous);
                } else {
                    auto changes = value.changesSince(
                        previous == nullptr ? std::optional<T>() : std::optional<T>(*previous));
                    if (!changes) {
                        return fieldHistoryFailure(changes.error());
                    }
                    return *changes;
                }
            },
            held_);
    }

    DomainResult<QString> identityDigest() const {
        if (const auto* portfolio = as<SharedPortfolioV1>()) {
            return digest(
                u"canonical_portfolio_identity",
                CanonicalMap{{u"id"_s, portfolio->content().value(u"id"_s)},
                             {u"created_at"_s, portfolio->content().value(u"created_at"_s)}});
        }
        if (const auto* settings = as<SharedSettingsV1>()) {
            const CanonicalMap content = settings->content();
            return digest(u"canonical_settings_identity",
                          CanonicalMap{{u"id"_s, content.value(u"portfolio_id"_s)},
                                       {u"created_at"_s, content.value(u"created_at"_s)}});
        }
        if (const auto* category = as<SharedExpenseCategoryV1>()) {
            return category->identityDigest();
        }
        if (const auto* scope = as<SharedScopeValueV1>()) {
            return scope->identityDigest();
        }
        return as<ConfigurationValueV1>()->identityDigest();
    }

    bool archived() const {
        if (const auto* portfolio = as<SharedPortfolioV1>()) {
            return portfolio->archivedAt().has_value();
        }
        if (const auto* category = as<SharedExpenseCategoryV1>()) {
            return !category->content().value(u"archived_at"_s).isNull();
        }
        if (const auto* scope = as<SharedScopeValueV1>()) {
            return (scope->kind() == SharedScopeKind::propertyRoot ||
                    scope->kind() == SharedScopeKind::groupRoot) &&
                   !scope->content().value(u"archived_at"_s).isNull();
        }
        if (const auto* configuration = as<ConfigurationValueV1>()) {
            return configuration->archived();
        }
        return false;
    }

    // None only for a dashboard widget.
    std::optional<domain::DomainId> portfolio() const {
        if (const auto* portfolio = as<SharedPortfolioV1>()) {
            return portfolio->id();
        }
        if (const auto* settings = as<SharedSettingsV1>()) {
            const QString* id = fieldHistoryText(settings->content(), u"portfolio_id"_s);
            return id == nullptr ? std::nullopt : domain::DomainId::tryParse(*id);
        }
        if (const auto* category = as<SharedExpenseCategoryV1>()) {
            return category->portfolioId();
        }
        if (const auto* scope = as<SharedScopeValueV1>()) {
            return scope->portfolioId();
        }
        return as<ConfigurationValueV1>()->portfolio();
    }

private:
    template <typename T>
    static DomainResult<FieldValue> build(const FieldValue* base, const CanonicalList& changes) {
        const T* previous = base == nullptr ? nullptr : base->as<T>();
        if (base != nullptr && previous == nullptr) {
            return invalidAggregate();
        }
        auto value = T::apply(
            previous == nullptr ? std::optional<T>() : std::optional<T>(*previous), changes);
        if (!value) {
            return fieldHistoryFailure(value.error());
        }
        return FieldValue(std::move(*value));
    }

    static DomainResult<QString> digest(QStringView purpose, const CanonicalMap& value) {
        auto result = sync::contentDigest(purpose, value);
        if (!result) {
            return fieldHistoryFailure(result.error());
        }
        return *result;
    }

    Held held_;
};

using FieldHandle = std::shared_ptr<const FieldValue>;

// A sync failure inside a revision is the domain's refusal of it.
template <typename T>
DomainResult<T> fieldHistoryRefusing(DomainResult<T> result) {
    if (!result && std::holds_alternative<sync::SyncFailure>(result.error()) &&
        !std::get<sync::SyncFailure>(result.error())
             .code.startsWith(u"replica_family_unregistered:")) {
        return invalidAggregate();
    }
    return result;
}

DomainResult<QString> fieldHistoryEntityKey(const CanonicalMap& change) {
    const QString* table = fieldHistoryText(change, u"entity"_s);
    if (table == nullptr || !CanonicalFieldHistoryV1::tables().contains(*table)) {
        return invalidAggregate();
    }
    if (ConfigurationValueV1::tables().contains(*table) && !ConfigurationValueV1::carried(*table)) {
        return fieldHistoryFailure(sync::SyncFailure{u"replica_family_unregistered:"_s +
                                                     ConfigurationValueV1::familyOf(*table)});
    }
    auto key = sync::contentDigest(
        u"canonical_field_identity",
        CanonicalMap{{u"entity"_s, *table}, {u"key"_s, change.value(u"key"_s)}});
    if (!key) {
        return fieldHistoryFailure(key.error());
    }
    return *key;
}

CanonicalList fieldHistoryList(const QList<CanonicalMap>& changes) {
    CanonicalList list;
    for (const CanonicalMap& change : changes) {
        list.append(change);
    }
    return list;
}

class FieldDomain final : public ConflictDomain<FieldValue>,
                          public SemanticConflictDomain<FieldValue>,
                          public DependencyConflictDomain<FieldValue> {
public:
    using Value = ConflictDomain<FieldValue>::Value;
    using Change = ConflictDomain<FieldValue>::Change;
    using State = ConflictDomain<FieldValue>::State;

    explicit FieldDomain(domain::DomainId portfolio) : portfolio_(std::move(portfolio)) {}

    DomainResult<QString> entity(const Change& change) override {
        return fieldHistoryEntityKey(change);
    }

    DomainResult<bool> isDeletion(const QList<Change>& changes) override {
        return std::any_of(changes.cbegin(), changes.cend(), [](const Change& change) {
            return change.value(u"action"_s) == CanonicalValue(u"delete"_s);
        });
    }

    DomainResult<Value> apply(const Value& base, const QList<Change>& changes) override {
        return fieldHistoryRefusing(applyRevision(base, changes));
    }

    DomainCheck validate(const Value& value, const State& state) override {
        if (value == nullptr) {
            return {};
        }
        if (value->portfolio() != portfolio_) {
            return invalidAggregate();
        }
        auto dependencies = this->dependencies(*value);
        if (!dependencies) {
            return std::unexpected(dependencies.error());
        }
        for (const QString& dependency : *dependencies) {
            const Value comparison = state.value(dependency);
            const ConfigurationValueV1* saved =
                comparison == nullptr ? nullptr : comparison->as<ConfigurationValueV1>();
            if (saved == nullptr || saved->table() != u"saved_comparisons" ||
                saved->portfolio() != portfolio_) {
                return invalidAggregate();
            }
        }
        return {};
    }

    DomainResult<Value> merge(const Value& base, const QMap<QString, Change>& winners) override {
        return fieldHistoryRefusing(mergeWinners(base, winners));
    }

    DomainResult<QList<QString>> dependencies(const FieldValue& value) override {
        const auto* settings = value.as<SharedSettingsV1>();
        if (settings == nullptr) {
            return QList<QString>{};
        }
        const CanonicalValue comparison =
            settings->content().value(u"default_saved_comparison_id"_s);
        if (comparison.isNull()) {
            return QList<QString>{};
        }
        auto key =
            fieldHistoryEntityKey(CanonicalMap{{u"entity"_s, u"saved_comparisons"_s},
                                               {u"key"_s, CanonicalMap{{u"id"_s, comparison}}}});
        if (!key) {
            return std::unexpected(key.error());
        }
        return QList<QString>{*key};
    }

    QString calculationVersion() override { return u"canonical_field_history_v1"_s; }

    DomainResult<CanonicalMap> encode(const FieldValue& value) override {
        auto units = value.changesSince(nullptr);
        if (!units) {
            return std::unexpected(units.error());
        }
        return CanonicalMap{{u"units"_s, *units}};
    }

    DomainResult<QList<Change>> changedUnits(const Value& before, const Value& after,
                                             const QList<Change>& changes) override {
        if (after == nullptr) {
            return changes;
        }
        QList<Change> units;
        if (const auto* configuration = after->as<ConfigurationValueV1>()) {
            const ConfigurationValueV1* previous =
                before == nullptr ? nullptr : before->as<ConfigurationValueV1>();
            for (const CanonicalValue& unit : configuration->semanticChanges(previous)) {
                units.append(*unit.toObject());
            }
        } else {
            auto changed = after->changesSince(before.get());
            if (!changed) {
                return std::unexpected(changed.error());
            }
            for (const CanonicalValue& unit : *changed) {
                units.append(*unit.toObject());
            }
        }
        auto complete = after->changesSince(nullptr);
        if (!complete) {
            return std::unexpected(complete.error());
        }
        if (complete->isEmpty()) {
            return invalidAggregate();
        }
        CanonicalMap lifecycle = *complete->front().toObject();
        lifecycle.insert(u"unit"_s, u"replica_lifecycle"_s);
        lifecycle.insert(u"value"_s,
                         CanonicalMap{{u"codec_version"_s, u"1"_s}, {u"units"_s, *complete}});
        units.append(std::move(lifecycle));
        return units;
    }

    DomainResult<bool> affectsDependency(const Change& change) override {
        const QString* table = fieldHistoryText(change, u"entity"_s);
        if (table != nullptr && *table == u"portfolio_settings") {
            return change.value(u"unit"_s) == CanonicalValue(u"saved_comparison"_s);
        }
        if (table != nullptr && *table == u"saved_comparisons") {
            return true;
        }
        return invalidAggregate();
    }

    DomainResult<Value> combineDependencyRevision(const Value& current,
                                                  const Value& revision) override {
        if (current != nullptr && current->as<SharedSettingsV1>() != nullptr) {
            const auto* settings = current->as<SharedSettingsV1>();
            const auto* other = revision == nullptr ? nullptr : revision->as<SharedSettingsV1>();
            if (other == nullptr) {
                return invalidAggregate();
            }
            const CanonicalMap content = settings->content();
            const CanonicalMap otherContent = other->content();
            if (content.value(u"portfolio_id"_s) != otherContent.value(u"portfolio_id"_s) ||
                content.value(u"created_at"_s) != otherContent.value(u"created_at"_s)) {
                return invalidAggregate();
            }
            CanonicalMap combined = content;
            combined.insert(u"default_saved_comparison_id"_s,
                            otherContent.value(u"default_saved_comparison_id"_s));
            auto decoded = SharedSettingsV1::decode(combined);
            if (!decoded) {
                return invalidAggregate();
            }
            return std::make_shared<const FieldValue>(FieldValue(std::move(*decoded)));
        }
        const auto isComparison = [](const Value& value) {
            const auto* configuration =
                value == nullptr ? nullptr : value->as<ConfigurationValueV1>();
            return configuration != nullptr && configuration->table() == u"saved_comparisons";
        };
        if ((current == nullptr || isComparison(current)) &&
            (revision == nullptr || isComparison(revision))) {
            return revision;
        }
        return invalidAggregate();
    }

    QString dependencyPolicyVersion() override { return u"saved_comparison_default_v1"_s; }

private:
    DomainResult<Value> applyRevision(const Value& base, const QList<Change>& changes) {
        if (!*isDeletion(changes)) {
            auto value = FieldValue::apply(base.get(), fieldHistoryList(changes));
            if (!value) {
                return std::unexpected(value.error());
            }
            if (const auto* scope = value->as<SharedScopeValueV1>();
                scope != nullptr && base != nullptr &&
                (scope->kind() == SharedScopeKind::propertyMetadata ||
                 scope->kind() == SharedScopeKind::groupMetadata ||
                 scope->kind() == SharedScopeKind::membershipOrder)) {
                const auto* previous = base->as<SharedScopeValueV1>();
                const auto before = previous == nullptr
                                        ? std::nullopt
                                        : std::optional(sync::unsignedDecimal(
                                              previous->content().value(u"version"_s)));
                const auto after = sync::unsignedDecimal(scope->content().value(u"version"_s));
                if (before && (!*before || !after || **before >= *after)) {
                    return invalidAggregate();
                }
            }
            auto identity = value->identityDigest();
            if (!identity) {
                return std::unexpected(identity.error());
            }
            const QString key = *fieldHistoryEntityKey(changes.front());
            const auto known = identities_.constFind(key);
            if (known != identities_.cend() && *known != *identity) {
                return invalidAggregate();
            }
            identities_.insert(key, *identity);
            return std::make_shared<const FieldValue>(std::move(*value));
        }
        if (base == nullptr) {
            return invalidAggregate();
        }
        if (const auto* scope = base->as<SharedScopeValueV1>()) {
            if (scope->kind() != SharedScopeKind::groupRoot &&
                scope->kind() != SharedScopeKind::groupMetadata) {
                return invalidAggregate();
            }
            if (!sameChanges(data::GroupScopeRemovalV1(*scope).changes(),
                             fieldHistoryList(changes))) {
                return invalidAggregate();
            }
            return Value();
        }
        const auto* configuration = base->as<ConfigurationValueV1>();
        static const QStringList deletable{
            u"saved_comparisons"_s,
            u"income_fee_schedules"_s,
            u"income_fee_preferences"_s,
            u"dashboard_scope_defaults"_s,
            u"dashboard_widget_instances"_s,
            u"counterparty_directory_entries"_s,
            u"mortgage_property_preferences"_s,
            u"property_cover_associations"_s,
        };
        const bool customDashboard =
            configuration != nullptr && configuration->table() == u"dashboard_definitions" &&
            configuration->content().value(u"kind"_s) == CanonicalValue(u"custom"_s);
        if (configuration == nullptr ||
            (!deletable.contains(configuration->table()) && !customDashboard) ||
            changes.size() != 2) {
            return invalidAggregate();
        }
        CanonicalMap deletion = configuration->change();
        deletion.insert(u"action"_s, u"delete"_s);
        deletion.insert(u"value"_s, CanonicalValue());
        CanonicalMap removal = configuration->change();
        removal.insert(u"unit"_s, u"removal"_s);
        removal.insert(u"value"_s, CanonicalMap{{u"codec_version"_s, u"1"_s},
                                                {u"previous"_s, configuration->change()}});
        if (!sameChanges(CanonicalList{deletion, removal}, fieldHistoryList(changes))) {
            return invalidAggregate();
        }
        return Value();
    }

    DomainResult<Value> mergeWinners(const Value& base, const QMap<QString, Change>& winners) {
        const Change* lifecycleChange = nullptr;
        for (const Change& winner : winners) {
            if (winner.value(u"unit"_s) == CanonicalValue(u"replica_lifecycle"_s)) {
                lifecycleChange = &winner;
            }
        }
        if (lifecycleChange == nullptr) {
            return base != nullptr ? DomainResult<Value>(base) : invalidAggregate();
        }
        const auto value = sync::object(lifecycleChange->value(u"value"_s));
        if (!value) {
            return fieldHistoryFailure(value.error());
        }
        if (auto exact = sync::exactKeys(*value, u"codec_version units"); !exact) {
            return fieldHistoryFailure(exact.error());
        }
        if (value->value(u"codec_version"_s) != CanonicalValue(u"1"_s)) {
            return invalidAggregate();
        }
        const CanonicalList* units = value->find(u"units"_s)->toArray();
        if (units == nullptr) {
            return invalidAggregate();
        }
        const auto lifecycleKey = fieldHistoryEntityKey(*lifecycleChange);
        if (!lifecycleKey) {
            return std::unexpected(lifecycleKey.error());
        }
        for (const CanonicalValue& unit : *units) {
            const auto map = sync::object(unit);
            if (!map) {
                return fieldHistoryFailure(map.error());
            }
            const auto key = fieldHistoryEntityKey(*map);
            if (!key || *key != *lifecycleKey) {
                return invalidAggregate();
            }
        }
        auto lifecycle = FieldValue::apply(nullptr, *units);
        if (!lifecycle) {
            return std::unexpected(lifecycle.error());
        }
        if (lifecycle->archived()) {
            return std::make_shared<const FieldValue>(std::move(*lifecycle));
        }
        if (const auto* configuration = lifecycle->as<ConfigurationValueV1>()) {
            const ConfigurationValueV1* current =
                base == nullptr ? nullptr : base->as<ConfigurationValueV1>();
            if (base != nullptr && current == nullptr) {
                return invalidAggregate();
            }
            CanonicalList semantic;
            for (const Change& winner : winners) {
                if (winner.value(u"unit"_s) != CanonicalValue(u"replica_lifecycle"_s)) {
                    semantic.append(winner);
                }
            }
            auto merged = configuration->merge(current, semantic);
            if (!merged) {
                return std::unexpected(merged.error());
            }
            return std::make_shared<const FieldValue>(FieldValue(std::move(*merged)));
        }
        CanonicalList changes;
        for (const Change& winner : winners) {
            const CanonicalValue unit = winner.value(u"unit"_s);
            if (unit != CanonicalValue(u"replica_lifecycle"_s) &&
                unit != CanonicalValue(u"archive"_s)) {
                changes.append(winner);
            }
        }
        for (const CanonicalValue& unit : *units) {
            if (unit.toObject()->value(u"unit"_s) == CanonicalValue(u"archive"_s)) {
                changes.append(unit);
            }
        }
        if (changes.isEmpty()) {
            return std::make_shared<const FieldValue>(std::move(*lifecycle));
        }
        auto value2 = FieldValue::apply(base.get(), changes);
        if (!value2) {
            return std::unexpected(value2.error());
        }
        return std::make_shared<const FieldValue>(std::move(*value2));
    }

    domain::DomainId portfolio_;
    QMap<QString, QString> identities_;
};

bool fieldHistoryIsInitial(const sync::ProtocolOperation& operation) {
    return operation.value().contains(u"initial_batch"_s);
}

std::expected<CanonicalMap, ConflictFailure> fieldHistoryFrozen(const CanonicalValue& value) {
    auto frozen = sync::freezeCanonical(value);
    if (!frozen) {
        return fieldHistoryFailure(frozen.error());
    }
    return *frozen->toObject();
}

}  // namespace

const QStringList& CanonicalFieldHistoryV1::tables() {
    static const QStringList all = [] {
        QStringList names{u"portfolios"_s, u"portfolio_settings"_s, u"expense_categories"_s};
        names.append(fieldHistoryScopeTables());
        names.append(ConfigurationValueV1::tables());
        return names;
    }();
    return all;
}

std::expected<CanonicalFieldHistoryResultV1, ConflictFailure> CanonicalFieldHistoryV1::resolve(
    const domain::DomainId& portfolio, const QList<sync::ProtocolOperation>& operations) {
    return resolveTables(portfolio, operations, tables());
}

std::expected<CanonicalFieldHistoryResultV1, ConflictFailure>
CanonicalFieldHistoryV1::resolveTables(const domain::DomainId& portfolio,
                                       const QList<sync::ProtocolOperation>& operations,
                                       const QStringList& tables) {
    const auto coalesced = sync::coalesceAtomicCommands(operations);
    if (!coalesced) {
        return fieldHistoryFailure(coalesced.error());
    }
    for (const sync::ProtocolOperation& operation : *coalesced) {
        for (const CanonicalValue& entry : operation.changes()) {
            const CanonicalMap& change = *entry.toObject();
            if (change.value(u"entity"_s) == CanonicalValue(u"dashboard_definitions"_s) &&
                change.value(u"action"_s) == CanonicalValue(u"set"_s) &&
                change.value(u"unit"_s) != CanonicalValue(u"removal"_s)) {
                // Dashboard definitions decode only through their family.
                return fieldHistoryFailure(
                    sync::SyncFailure{u"replica_family_unregistered:"_s +
                                      ConfigurationValueV1::familyOf(u"dashboard_definitions"_s)});
            }
        }
    }

    // Entity key -> operation id -> the operation's changes of it, in the operation's order.
    QMap<QString, QMap<QString, CanonicalList>> filed;
    QMap<QString, QString> tableOf;
    QSet<QString> seen;
    bool defaultComparison = false;
    QString greatestId;
    for (const sync::ProtocolOperation& operation : *coalesced) {
        if (seen.contains(operation.id())) {
            continue;
        }
        seen.insert(operation.id());
        greatestId = std::max(greatestId, operation.id());
        for (const CanonicalValue& entry : operation.changes()) {
            const CanonicalMap& change = *entry.toObject();
            const QString* table = fieldHistoryText(change, u"entity"_s);
            if (table == nullptr || !tables.contains(*table)) {
                continue;
            }
            auto key = fieldHistoryEntityKey(change);
            if (!key) {
                return std::unexpected(key.error());
            }
            filed[*key][operation.id()].append(change);
            tableOf.insert(*key, *table);
            if (*table == u"portfolio_settings" &&
                change.value(u"unit"_s) == CanonicalValue(u"saved_comparison"_s)) {
                const auto value = sync::object(change.value(u"value"_s));
                if (!value) {
                    return fieldHistoryFailure(value.error());
                }
                if (!value->value(u"default_saved_comparison_id"_s).isNull()) {
                    defaultComparison = true;
                }
            }
        }
    }

    QMap<QString, std::pair<QString, FieldHandle>> stable;
    for (auto it = filed.cbegin(); it != filed.cend(); ++it) {
        const QString& table = tableOf.value(it.key());
        if (it->size() != 1 || (defaultComparison && (table == u"portfolio_settings" ||
                                                      table == u"saved_comparisons"))) {
            continue;
        }
        const QString& operationId = it->firstKey();
        FieldDomain domain(portfolio);
        QList<CanonicalMap> changes;
        for (const CanonicalValue& change : it->first()) {
            changes.append(*change.toObject());
        }
        auto value = domain.apply(nullptr, changes);
        if (value && *value == nullptr) {
            value = invalidAggregate();
        }
        if (value) {
            if (auto valid = domain.validate(*value, ConflictState<FieldValue>()); !valid) {
                value = std::unexpected(valid.error());
            }
        }
        if (!value) {
            if (isInvalidAggregate(value.error())) {
                return conflictIntegrity(operationId, u"invalid_independent_revision"_s);
            }
            return std::unexpected(value.error());
        }
        stable.insert(it.key(), {operationId, *value});
    }

    auto domain = std::make_shared<FieldDomain>(portfolio);
    ConflictResolver<FieldValue> resolver(
        domain,
        [&](const CanonicalMap& change) {
            const QString* table = fieldHistoryText(change, u"entity"_s);
            if (table == nullptr || !tables.contains(*table)) {
                return false;
            }
            const auto key = fieldHistoryEntityKey(change);
            return !key || !stable.contains(*key);
        },
        false);
    auto resolved = resolver.resolve(*coalesced);
    if (!resolved) {
        if (isInvalidAggregate(resolved.error())) {
            // Only a refused dependency test escapes the resolver as a bare refusal.
            return conflictIntegrity(greatestId, u"invalid_dependency_merge"_s);
        }
        return std::unexpected(resolved.error());
    }

    QList<std::pair<QString, CanonicalMap>> keyed;
    CanonicalList stableRecords;
    for (auto it = stable.cbegin(); it != stable.cend(); ++it) {
        auto units = it->second->changesSince(nullptr);
        if (!units) {
            return std::unexpected(units.error());
        }
        stableRecords.append(CanonicalMap{
            {u"entity"_s, it.key()}, {u"operation"_s, it->first}, {u"units"_s, *units}});
        for (const CanonicalValue& unit : *units) {
            keyed.append({QString(), *unit.toObject()});
        }
    }
    std::optional<ConflictFailure> failed;
    resolved->values().forEach([&](const QString&, const FieldHandle& value) {
        if (value == nullptr || failed) {
            return;
        }
        auto units = value->changesSince(nullptr);
        if (!units) {
            failed = units.error();
            return;
        }
        for (const CanonicalValue& unit : *units) {
            keyed.append({QString(), *unit.toObject()});
        }
    });
    if (failed) {
        return std::unexpected(*failed);
    }
    for (auto& [key, change] : keyed) {
        auto unitKey = sync::changeUnitKey(change);
        if (!unitKey) {
            return fieldHistoryFailure(unitKey.error());
        }
        key = *unitKey;
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    CanonicalFieldHistoryResultV1 result;
    for (const auto& [key, change] : keyed) {
        auto frozen = fieldHistoryFrozen(change);
        if (!frozen) {
            return std::unexpected(frozen.error());
        }
        result.changes.append(*frozen);
    }
    if (tables.contains(u"import_listing_mappings"_s)) {
        auto slotted = ImportMappingSlotsV1::resolve(*coalesced, result.changes);
        if (!slotted) {
            return std::unexpected(slotted.error());
        }
        result.changes = std::move(*slotted);
    }

    const bool atomic = std::any_of(coalesced->cbegin(), coalesced->cend(),
                                    [](const auto& operation) { return operation.isCommand(); });
    const bool initial = std::any_of(coalesced->cbegin(), coalesced->cend(), fieldHistoryIsInitial);
    CanonicalMap proof{{u"conflicts"_s, resolved->aggregate()}};
    if (atomic) {
        auto digest = sync::boundedTreeDigest(u"canonical_stable_fields", stableRecords);
        if (!digest) {
            return fieldHistoryFailure(digest.error());
        }
        proof.insert(u"kind"_s, u"canonical_field_history_v3"_s);
        proof.insert(u"stable_digest"_s, *digest);
    } else if (initial) {
        auto digest = sync::recordStreamDigest(u"canonical_stable_fields", stableRecords);
        if (!digest) {
            return fieldHistoryFailure(digest.error());
        }
        proof.insert(u"kind"_s, u"canonical_field_history_v2"_s);
        proof.insert(u"stable_digest"_s, *digest);
    } else {
        proof.insert(u"kind"_s, u"canonical_field_history_v1"_s);
        proof.insert(u"stable"_s, stableRecords);
    }
    auto frozenProof = fieldHistoryFrozen(proof);
    if (!frozenProof) {
        return std::unexpected(frozenProof.error());
    }
    result.proof = std::move(*frozenProof);
    return result;
}

}  // namespace corvel::workflows
