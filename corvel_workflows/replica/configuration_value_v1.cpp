#include "corvel_workflows/replica/configuration_value_v1.h"

#include "corvel_data/replica/shared_import_value_v1.h"
#include "corvel_data/replica/shared_income_default_v1.h"
#include "corvel_data/replica/shared_listing_platform_v1.h"
#include "corvel_data/replica/shared_metric_target_v1.h"
#include "corvel_data/replica/shared_mortgage_value_v1.h"
#include "corvel_data/replica/shared_property_use_v1.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_workflows/replica/replica_families_v1.h"

#include <QSet>

#include <algorithm>
#include <functional>

namespace corvel::workflows {

using namespace Qt::StringLiterals;

struct ConfigurationValueGroup {
    QString name;
    QStringList columns;
};

// The column sets of one table. The identity says what the row is; each group is edited together
// and travels as one semantic unit; the lifecycle columns hold the counter, status and instants.
struct ConfigurationValueTable {
    QString table;
    QString family;
    QString wholeUnit;
    QStringList identity;
    QList<ConfigurationValueGroup> groups;
    QStringList lifecycle;
    // The row counter that every revision must raise; empty for tables without one.
    QString counter;
};

namespace {

using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;

const QList<ConfigurationValueTable>& configurationValueTables() {
    static const QList<ConfigurationValueTable> tables{
        {u"counterparty_directory_entries"_s,
         u"counterparties"_s,
         u"configuration"_s,
         {u"codec_version"_s, u"id"_s, u"portfolio_id"_s, u"kind"_s, u"provenance"_s,
          u"created_at"_s},
         {{u"label"_s, {u"display_name"_s, u"normalized_name"_s}},
          {u"scope"_s, {u"applicability_kind"_s, u"target_ref_id"_s}}},
         {u"version"_s, u"updated_at"_s, u"archived_at"_s},
         u"version"_s},
        {u"property_cover_associations"_s,
         u"attachments"_s,
         u"record"_s,
         {u"codec_version"_s, u"property_id"_s, u"portfolio_id"_s, u"created_at"_s},
         {{u"selection"_s, {u"attachment_id"_s}}, {u"label"_s, {u"display_label"_s}}},
         {u"version"_s, u"updated_at"_s},
         u"version"_s},
        {u"mortgage_property_preferences"_s,
         u"mortgages"_s,
         u"record"_s,
         {u"codec_version"_s, u"property_id"_s, u"portfolio_id"_s},
         {{u"selection"_s,
           {u"include_principal_in_estimates"_s, u"source_record_id"_s, u"source_revision"_s,
            u"updated_at"_s}}},
         {},
         {}},
        {u"dashboard_definitions"_s,
         u"dashboards"_s,
         u"record"_s,
         {u"codec_version"_s, u"id"_s, u"portfolio_id"_s, u"created_at"_s},
         {{u"label"_s, {u"display_name"_s}},
          {u"definition"_s,
           {u"stable_dashboard_id"_s, u"kind"_s, u"binding_kind"_s, u"scope_target_id"_s,
            u"selected_property_ids_json"_s, u"configuration_schema_version"_s}}},
         {u"configuration_version"_s, u"lifecycle_state"_s, u"updated_at"_s, u"archived_at"_s},
         u"configuration_version"_s},
        {u"dashboard_scope_defaults"_s,
         u"dashboards"_s,
         u"record"_s,
         {u"codec_version"_s, u"portfolio_id"_s, u"scope_kind"_s, u"created_at"_s},
         {{u"selection"_s, {u"dashboard_id"_s}}},
         {u"version"_s, u"updated_at"_s},
         u"version"_s},
        {u"dashboard_widget_instances"_s,
         u"dashboards"_s,
         u"record"_s,
         {u"codec_version"_s, u"id"_s, u"dashboard_id"_s, u"stable_widget_id"_s, u"created_at"_s},
         {{u"order"_s, {u"order_key"_s}},
          {u"size"_s, {u"size_id"_s}},
          {u"enabled"_s, {u"enabled"_s}},
          {u"configuration"_s,
           {u"widget_type_id"_s, u"configuration_json"_s, u"configuration_version"_s}}},
         {u"updated_at"_s, u"archived_at"_s},
         {}},
        {u"property_listing_platforms"_s,
         u"workspace"_s,
         u"configuration"_s,
         {u"codec_version"_s, u"id"_s, u"portfolio_id"_s, u"property_id"_s, u"platform_key"_s,
          u"is_custom"_s, u"created_at"_s},
         {{u"label"_s, {u"display_label"_s}}},
         {u"version"_s, u"updated_at"_s, u"archived_at"_s},
         u"version"_s},
        {u"document_local_mappings"_s,
         u"mappings"_s,
         u"record"_s,
         {u"codec_version"_s, u"id"_s, u"portfolio_id"_s, u"created_at"_s},
         {{u"binding"_s,
           {u"kind"_s, u"source_key"_s, u"target_record_id"_s, u"source_provenance"_s}}},
         {u"version"_s, u"status"_s, u"updated_at"_s, u"archived_at"_s},
         u"version"_s},
        {u"import_listing_mappings"_s,
         u"imports"_s,
         u"record"_s,
         {u"codec_version"_s, u"id"_s, u"portfolio_id"_s, u"source_profile_id"_s,
          u"source_listing_key"_s, u"property_id"_s, u"state"_s, u"user_confirmed"_s, u"version"_s,
          u"source_provenance"_s, u"created_at"_s},
         {},
         {u"status"_s, u"updated_at"_s, u"archived_at"_s},
         {}},
        {u"date_tags"_s,
         u"dateTags"_s,
         u"configuration"_s,
         {u"version"_s, u"id"_s, u"portfolio_id"_s, u"stable_tag_id"_s, u"created_at"_s},
         {{u"label"_s, {u"display_name"_s}}, {u"notes"_s, {u"notes"_s}}},
         {u"updated_at"_s, u"archived_at"_s},
         {}},
        {u"date_tag_assignments"_s,
         u"dateTags"_s,
         u"record"_s,
         {u"version"_s, u"id"_s, u"portfolio_id"_s, u"date_tag_id"_s, u"local_date"_s,
          u"scope_kind"_s, u"target_id"_s, u"created_at"_s},
         {},
         {u"archived_at"_s},
         {}},
        {u"property_use_profiles"_s,
         u"workspace"_s,
         u"configuration"_s,
         {u"version"_s, u"id"_s, u"portfolio_id"_s, u"property_id"_s, u"total_area_milliunits"_s,
          u"rental_area_milliunits"_s, u"area_unit"_s, u"dedicated_rental"_s,
          u"optional_percentage_basis_points"_s, u"percentage_provenance"_s, u"notes"_s,
          u"source_kind"_s, u"effective_from"_s, u"created_at"_s},
         {{u"period_end"_s, {u"effective_to"_s}}},
         {u"archived_at"_s},
         {}},
        {u"weekend_configurations"_s,
         u"workspace"_s,
         u"configuration"_s,
         {u"version"_s, u"id"_s, u"portfolio_id"_s, u"property_id"_s, u"weekend_days_mask"_s,
          u"notes"_s, u"source_kind"_s, u"effective_from"_s, u"created_at"_s},
         {{u"period_end"_s, {u"effective_to"_s}}},
         {u"archived_at"_s},
         {}},
        {u"local_metric_targets"_s,
         u"targets"_s,
         u"configuration"_s,
         {u"version"_s, u"id"_s, u"portfolio_id"_s, u"metric_id"_s, u"scope_kind"_s, u"target_id"_s,
          u"value_numerator"_s, u"value_scale"_s, u"value_kind"_s, u"currency_code"_s, u"notes"_s,
          u"source_kind"_s, u"effective_from"_s, u"created_at"_s, u"dimension_kind"_s,
          u"dimension_key"_s},
         {{u"period_end"_s, {u"effective_to"_s}}},
         {u"archived_at"_s},
         {}},
        {u"income_fee_schedules"_s,
         u"incomeDefaults"_s,
         u"configuration"_s,
         {u"version"_s, u"portfolio_id"_s, u"property_id"_s, u"platform_id"_s},
         {{u"schedule"_s, {u"schedule_json"_s}}},
         {u"updated_at"_s},
         {}},
        {u"income_fee_preferences"_s,
         u"incomeDefaults"_s,
         u"configuration"_s,
         {u"version"_s, u"portfolio_id"_s, u"property_id"_s, u"platform_id"_s, u"booked_from"_s},
         {{u"rate"_s, {u"rate_percent"_s}}},
         {u"updated_at"_s},
         {}},
        {u"saved_comparisons"_s,
         u"savedAnalysis"_s,
         u"record"_s,
         {u"codec_version"_s, u"id"_s, u"portfolio_id"_s, u"created_at"_s},
         {{u"label"_s, {u"display_name"_s}},
          {u"definition"_s,
           {u"period_a_preset_id"_s, u"period_a_start"_s, u"period_a_end_exclusive"_s,
            u"period_b_preset_id"_s, u"period_b_start"_s, u"period_b_end_exclusive"_s,
            u"scope_kind"_s, u"selection_json"_s, u"metric_ids_json"_s, u"category_ids_json"_s,
            u"basis_id"_s, u"provenance_filters_json"_s, u"date_tag_ids_json"_s,
            u"partial_periods"_s, u"equivalent_periods"_s, u"configuration_version"_s}}},
         {u"updated_at"_s, u"archived_at"_s},
         {}},
        {u"saved_rankings"_s,
         u"savedAnalysis"_s,
         u"record"_s,
         {u"codec_version"_s, u"id"_s, u"portfolio_id"_s, u"created_at"_s},
         {{u"label"_s, {u"display_name"_s}},
          {u"period"_s, {u"period_preset_id"_s, u"period_start"_s, u"period_end_exclusive"_s}},
          {u"ranking"_s,
           {u"entity_type_id"_s, u"metric_id"_s, u"category_id"_s, u"basis_id"_s, u"direction_id"_s,
            u"shared_cost_handling_id"_s, u"tie_policy_id"_s, u"unavailable_policy_id"_s,
            u"overlap_disclosure_json"_s, u"configuration_version"_s}}},
         {u"updated_at"_s, u"archived_at"_s},
         {}},
    };
    return tables;
}

const QString* configurationValueText(const CanonicalMap& map, const QString& key) {
    const CanonicalValue* value = map.find(key);
    return value == nullptr ? nullptr : value->toString();
}

const ConfigurationValueTable* configurationValueTable(const QString& table) {
    const auto& tables = configurationValueTables();
    const auto found = std::find_if(tables.cbegin(), tables.cend(),
                                    [&](const auto& form) { return form.table == table; });
    return found == tables.cend() ? nullptr : &*found;
}

template <typename T>
std::unexpected<ConflictFailure> configurationValueFailure(T failure) {
    return std::unexpected(ConflictFailure(std::move(failure)));
}

// The whole-record change the row's family rebuilds from the given change; the family's own
// failures pass through.
using ConfigurationValueDecoder =
    std::function<std::expected<CanonicalMap, sync::SyncFailure>(const CanonicalMap&)>;

template <typename Family>
ConfigurationValueDecoder configurationValueDecoderOf() {
    return [](const CanonicalMap& change) -> std::expected<CanonicalMap, sync::SyncFailure> {
        auto decoded = Family::decodeChange(CanonicalValue(change));
        if (!decoded) {
            return std::unexpected(decoded.error());
        }
        return decoded->change();
    };
}

// The decoders of the families this build carries, by table.
ConfigurationValueDecoder configurationValueDecoder(const QString& table) {
    if (table == u"property_listing_platforms") {
        return configurationValueDecoderOf<data::SharedListingPlatformV1>();
    }
    if (table == u"property_use_profiles" || table == u"weekend_configurations") {
        return configurationValueDecoderOf<data::SharedPropertyUseV1>();
    }
    if (table == u"income_fee_schedules" || table == u"income_fee_preferences") {
        return configurationValueDecoderOf<data::SharedIncomeDefaultV1>();
    }
    if (table == u"import_listing_mappings") {
        return configurationValueDecoderOf<data::SharedImportValueV1>();
    }
    if (table == u"local_metric_targets") {
        return configurationValueDecoderOf<data::SharedMetricTargetV1>();
    }
    if (table == u"mortgage_property_preferences") {
        return [](const CanonicalMap& change) -> std::expected<CanonicalMap, sync::SyncFailure> {
            auto decoded = data::SharedMortgageValueV1::decodeChange(
                CanonicalValue(change), replicaMortgageInputCheckV1());
            if (!decoded) {
                return std::unexpected(decoded.error());
            }
            return decoded->change();
        };
    }
    return {};
}

QStringList configurationValueColumns(const ConfigurationValueTable& form) {
    QStringList columns = form.identity;
    for (const auto& group : form.groups) {
        columns.append(group.columns);
    }
    columns.append(form.lifecycle);
    return columns;
}

bool configurationValueCovers(const ConfigurationValueTable& form, const CanonicalMap& content) {
    const QStringList columns = configurationValueColumns(form);
    const QSet<QString> distinct(columns.cbegin(), columns.cend());
    return distinct.size() == columns.size() && columns.size() == content.size() &&
           std::all_of(columns.cbegin(), columns.cend(),
                       [&](const QString& column) { return content.contains(column); });
}

DomainResult<QString> configurationValueDigest(QStringView purpose, const CanonicalValue& value) {
    auto digest = sync::contentDigest(purpose, value);
    if (!digest) {
        return configurationValueFailure(digest.error());
    }
    return *digest;
}

// The counter's decimal text as a number; anything else is not a counter.
std::optional<std::uint64_t> configurationValueCounter(const CanonicalMap& content,
                                                       const QString& column) {
    auto counter = sync::unsignedDecimal(content.value(column));
    return counter ? std::optional(*counter) : std::nullopt;
}

bool configurationValueKeeps(const CanonicalMap& previous, const CanonicalMap& next,
                             const QString& column) {
    const CanonicalValue before = previous.value(column);
    return before.isNull() || before == next.value(column);
}

}  // namespace

struct ConfigurationValueV1::Held {
    const ConfigurationValueTable* form = nullptr;
    CanonicalMap change;
    CanonicalMap content;
    QString table;
    std::optional<domain::DomainId> portfolio;
    bool archived = false;
    QString identityDigest;
};

ConfigurationValueV1::ConfigurationValueV1(std::shared_ptr<const Held> held)
    : held_(std::move(held)) {}

const QStringList& ConfigurationValueV1::tables() {
    static const QStringList names = [] {
        QStringList all;
        for (const auto& form : configurationValueTables()) {
            all.append(form.table);
        }
        return all;
    }();
    return names;
}

QString ConfigurationValueV1::familyOf(const QString& table) {
    const ConfigurationValueTable* form = configurationValueTable(table);
    return form == nullptr ? QString() : form->family;
}

bool ConfigurationValueV1::carried(const QString& table) {
    return static_cast<bool>(configurationValueDecoder(table));
}

DomainResult<ConfigurationValueV1> ConfigurationValueV1::decode(const CanonicalMap& change) {
    const auto content = sync::object(change.value(u"value"_s));
    if (!content) {
        return configurationValueFailure(content.error());
    }
    const QString* table = configurationValueText(change, u"entity"_s);
    const ConfigurationValueTable* form =
        table == nullptr ? nullptr : configurationValueTable(*table);
    if (form == nullptr) {
        return invalidAggregate();
    }
    const ConfigurationValueDecoder decoder = configurationValueDecoder(form->table);
    if (!decoder) {
        return configurationValueFailure(
            sync::SyncFailure{u"replica_family_unregistered:"_s + form->family});
    }
    auto rebuilt = decoder(change);
    if (!rebuilt) {
        return configurationValueFailure(rebuilt.error());
    }
    const QString* unit = configurationValueText(*rebuilt, u"unit"_s);
    if (unit == nullptr || *unit != form->wholeUnit || !configurationValueCovers(*form, *content)) {
        return invalidAggregate();
    }
    const auto given = configurationValueDigest(u"configuration_change", change);
    const auto built = configurationValueDigest(u"configuration_change", *rebuilt);
    if (!given || !built) {
        return std::unexpected(!given ? given.error() : built.error());
    }
    if (*given != *built) {
        return invalidAggregate();
    }

    auto held = std::make_shared<Held>();
    held->form = form;
    held->change = std::move(*rebuilt);
    held->content = *held->change.find(u"value"_s)->toObject();
    held->table = form->table;
    held->archived = !content->value(u"archived_at"_s).isNull();
    if (form->table != u"dashboard_widget_instances") {
        const QString* portfolio = configurationValueText(*content, u"portfolio_id"_s);
        held->portfolio =
            portfolio == nullptr ? std::nullopt : domain::DomainId::tryParse(*portfolio);
        if (!held->portfolio) {
            return invalidAggregate();
        }
    }
    CanonicalMap identity;
    for (const QString& column : form->identity) {
        identity.insert(column, content->value(column));
    }
    auto identityDigest = configurationValueDigest(
        u"configuration_identity",
        CanonicalMap{{u"entity"_s, form->table}, {u"identity"_s, std::move(identity)}});
    if (!identityDigest) {
        return std::unexpected(identityDigest.error());
    }
    held->identityDigest = std::move(*identityDigest);
    return ConfigurationValueV1(std::move(held));
}

DomainResult<ConfigurationValueV1> ConfigurationValueV1::apply(const ConfigurationValueV1* previous,
                                                               const CanonicalList& changes) {
    if (changes.size() != 1) {
        return invalidAggregate();
    }
    const auto change = sync::object(changes.front());
    if (!change) {
        return configurationValueFailure(change.error());
    }
    auto next = decode(*change);
    if (!next || previous == nullptr) {
        return next;
    }
    if (previous->identityDigest() != next->identityDigest()) {
        return invalidAggregate();
    }
    const ConfigurationValueTable& form = *next->held_->form;
    const CanonicalMap& before = previous->content();
    const CanonicalMap& after = next->content();
    if (!form.counter.isEmpty()) {
        const auto from = configurationValueCounter(before, form.counter);
        const auto to = configurationValueCounter(after, form.counter);
        if (!from || !to || *to <= *from) {
            return invalidAggregate();
        }
    }
    const bool fixedPeriodEnd = form.table == u"property_use_profiles" ||
                                form.table == u"weekend_configurations" ||
                                form.table == u"local_metric_targets";
    if (fixedPeriodEnd && !configurationValueKeeps(before, after, u"effective_to"_s)) {
        return invalidAggregate();
    }
    const bool fixedArchive = form.table == u"property_use_profiles" ||
                              form.table == u"weekend_configurations" ||
                              form.table == u"date_tag_assignments";
    if (fixedArchive && !configurationValueKeeps(before, after, u"archived_at"_s)) {
        return invalidAggregate();
    }
    return next;
}

const CanonicalMap& ConfigurationValueV1::change() const {
    return held_->change;
}

const CanonicalMap& ConfigurationValueV1::content() const {
    return held_->content;
}

const QString& ConfigurationValueV1::table() const {
    return held_->table;
}

const std::optional<domain::DomainId>& ConfigurationValueV1::portfolio() const {
    return held_->portfolio;
}

bool ConfigurationValueV1::archived() const {
    return held_->archived;
}

const QString& ConfigurationValueV1::identityDigest() const {
    return held_->identityDigest;
}

DomainResult<CanonicalList> ConfigurationValueV1::changesSince(
    const ConfigurationValueV1* previous) const {
    if (previous != nullptr) {
        const auto before = configurationValueDigest(u"configuration_change", previous->change());
        const auto after = configurationValueDigest(u"configuration_change", change());
        if (!before || !after) {
            return std::unexpected(!before ? before.error() : after.error());
        }
        if (*before == *after) {
            return CanonicalList{};
        }
    }
    return CanonicalList{change()};
}

CanonicalList ConfigurationValueV1::semanticChanges(const ConfigurationValueV1* previous) const {
    CanonicalList units;
    for (const auto& group : held_->form->groups) {
        const bool changed =
            previous == nullptr ||
            std::any_of(group.columns.cbegin(), group.columns.cend(), [&](const QString& column) {
                return previous->content().value(column) != content().value(column);
            });
        if (!changed) {
            continue;
        }
        CanonicalMap value;
        for (const QString& column : group.columns) {
            value.insert(column, content().value(column));
        }
        CanonicalMap unit = change();
        unit.insert(u"unit"_s, u"configuration_"_s + group.name);
        unit.insert(u"value"_s, std::move(value));
        units.append(std::move(unit));
    }
    return units;
}

DomainResult<ConfigurationValueV1> ConfigurationValueV1::merge(const ConfigurationValueV1* current,
                                                               const CanonicalList& units) const {
    if (current != nullptr && current->identityDigest() != identityDigest()) {
        return invalidAggregate();
    }
    static const QString prefix = u"configuration_"_s;
    CanonicalMap merged = content();
    for (const CanonicalValue& entry : units) {
        const auto unit = sync::object(entry);
        if (!unit) {
            return configurationValueFailure(unit.error());
        }
        const QString* name = configurationValueText(*unit, u"unit"_s);
        if (name == nullptr || !name->startsWith(prefix)) {
            return invalidAggregate();
        }
        const QString groupName = name->mid(prefix.size());
        const auto& groups = held_->form->groups;
        const auto group = std::find_if(groups.cbegin(), groups.cend(),
                                        [&](const auto& g) { return g.name == groupName; });
        if (group == groups.cend()) {
            return invalidAggregate();
        }
        const auto value = sync::object(unit->value(u"value"_s));
        if (!value) {
            return configurationValueFailure(value.error());
        }
        if (auto exact = sync::exactKeys(*value, group->columns.join(u' ')); !exact) {
            return configurationValueFailure(exact.error());
        }
        for (const auto& [column, columnValue] : value->members()) {
            merged.insert(column, columnValue);
        }
    }
    CanonicalMap rebuilt = change();
    rebuilt.insert(u"value"_s, std::move(merged));
    return decode(rebuilt);
}

}  // namespace corvel::workflows
