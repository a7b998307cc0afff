#include "corvel_domain/configuration_history_models/dashboard_records.h"

#include "corvel_domain/configuration_history_models/configuration_text_rules.h"
#include "corvel_domain/document_processing/record_checks.h"
#include "corvel_domain/core/enum_names.h"

#include <limits>

namespace corvel::domain {
namespace {

namespace rules = configuration_rules;
using record_checks::Checks;

constexpr EnumTexts<DashboardPersistenceKind, 2> kPersistenceKinds{{
    {DashboardPersistenceKind::builtIn, "builtIn"},
    {DashboardPersistenceKind::custom, "custom"},
}};
constexpr EnumTexts<DashboardBindingKind, 5> kBindingKinds{{
    {DashboardBindingKind::currentSelector, "currentSelector"},
    {DashboardBindingKind::portfolio, "portfolio"},
    {DashboardBindingKind::propertyGroup, "propertyGroup"},
    {DashboardBindingKind::property, "property"},
    {DashboardBindingKind::selectedProperties, "selectedProperties"},
}};
constexpr EnumTexts<ConfigurationLifecycle, 2> kLifecycles{{
    {ConfigurationLifecycle::active, "active"},
    {ConfigurationLifecycle::archived, "archived"},
}};
constexpr EnumTexts<ConfigurationCompatibility, 4> kCompatibilities{{
    {ConfigurationCompatibility::compatible, "compatible"},
    {ConfigurationCompatibility::incompatibleNewer, "incompatibleNewer"},
    {ConfigurationCompatibility::malformed, "malformed"},
    {ConfigurationCompatibility::repairRequired, "repairRequired"},
}};
constexpr EnumTexts<DashboardDefaultScopeKind, 3> kDefaultScopeKinds{{
    {DashboardDefaultScopeKind::portfolio, "portfolio"},
    {DashboardDefaultScopeKind::propertyGroup, "property_group"},
    {DashboardDefaultScopeKind::property, "property"},
}};

const QString kNotEmpty = QStringLiteral("Must not be empty.");

Checks& bindingChecks(Checks& checks, DashboardBindingKind binding,
                      const std::optional<DomainId>& scopeTargetId) {
    return checks.require("scopeTargetId",
                          dashboardBindingHasScopeTarget(binding) == scopeTargetId.has_value(),
                          dashboardBindingHasScopeTarget(binding)
                              ? QStringLiteral("The binding needs a scope target.")
                              : QStringLiteral("The binding takes no scope target."));
}

template <typename Widget, typename StableId>
bool distinctStableIds(const QList<Widget>& widgets, StableId stableId) {
    QSet<QString> seen;
    for (const Widget& widget : widgets) {
        const QString& id = stableId(widget);
        if (seen.contains(id)) {
            return false;
        }
        seen.insert(id);
    }
    return true;
}

bool distinctInputIds(const QList<DashboardWidgetInput>& widgets) {
    return distinctStableIds(widgets, [](const DashboardWidgetInput& widget) -> const QString& {
        return widget.fields().stableWidgetId;
    });
}

const QString kRepeatedWidget = QStringLiteral("Stable widget ids must be unique.");

}  // namespace

QString dashboardPersistenceKindName(DashboardPersistenceKind kind) {
    return enumText(kPersistenceKinds, kind);
}
std::optional<DashboardPersistenceKind> dashboardPersistenceKindFromName(QStringView name) {
    return enumFromText(kPersistenceKinds, name);
}
QString dashboardBindingKindName(DashboardBindingKind kind) {
    return enumText(kBindingKinds, kind);
}
std::optional<DashboardBindingKind> dashboardBindingKindFromName(QStringView name) {
    return enumFromText(kBindingKinds, name);
}
QString configurationLifecycleName(ConfigurationLifecycle lifecycle) {
    return enumText(kLifecycles, lifecycle);
}
std::optional<ConfigurationLifecycle> configurationLifecycleFromName(QStringView name) {
    return enumFromText(kLifecycles, name);
}
QString configurationCompatibilityName(ConfigurationCompatibility compatibility) {
    return enumText(kCompatibilities, compatibility);
}
QString configurationSourceKindName(ConfigurationSourceKind kind) {
    return enumText(configurationSourceKindNames, kind);
}
std::optional<ConfigurationSourceKind> configurationSourceKindFromName(QStringView name) {
    return enumFromText(configurationSourceKindNames, name);
}

QString dashboardDefaultScopeKindWireText(DashboardDefaultScopeKind kind) {
    return enumText(kDefaultScopeKinds, kind);
}
namespace dashboard_default_scope_kind {
std::optional<DashboardDefaultScopeKind> tryParse(QStringView text) {
    return enumFromText(kDefaultScopeKinds, text);
}
}  // namespace dashboard_default_scope_kind

bool dashboardBindingHasScopeTarget(DashboardBindingKind kind) {
    return kind == DashboardBindingKind::propertyGroup || kind == DashboardBindingKind::property;
}

ConfigurationRepairIssue::ConfigurationRepairIssue(QString code, std::optional<QString> subject)
    : code_(std::move(code)), subject_(std::move(subject)) {
    if (!rules::isSnakeCaseCode(code_)) {
        throw ArgumentError(QStringLiteral("code"), QStringLiteral("Must be a snake_case code."),
                            code_);
    }
}

std::expected<DashboardDefinitionRecord, DomainError> DashboardDefinitionRecord::create(
    Fields fields) {
    Checks checks;
    bindingChecks(checks, fields.bindingKind, fields.scopeTargetId)
        .require("stableDashboardId", !fields.stableDashboardId.isEmpty(), kNotEmpty)
        .atLeast("configurationVersion", fields.configurationVersion, 1)
        .atLeast("configurationSchemaVersion", fields.configurationSchemaVersion, 1)
        .require("widgets",
                 distinctStableIds(fields.widgets,
                                   [](const DashboardWidgetRecord& widget) -> const QString& {
                                       return widget.stableWidgetId;
                                   }),
                 kRepeatedWidget);
    return checks.finish(DashboardDefinitionRecord(std::move(fields)));
}

std::expected<DashboardWidgetInput, DomainError> DashboardWidgetInput::create(Fields fields) {
    return Checks()
        .require("stableWidgetId", !fields.stableWidgetId.isEmpty(), kNotEmpty)
        .require("widgetTypeId", !fields.widgetTypeId.isEmpty(), kNotEmpty)
        .require("sizeId", !fields.sizeId.isEmpty(), kNotEmpty)
        .require("configurationJson", rules::isJsonText(fields.configurationJson),
                 QStringLiteral("Must be a JSON text."))
        .atLeast("configurationVersion", fields.configurationVersion, 1)
        .finish(DashboardWidgetInput(std::move(fields)));
}

std::expected<SaveDashboardCommand, DomainError> SaveDashboardCommand::create(Fields fields) {
    Checks checks;
    bindingChecks(checks, fields.bindingKind, fields.scopeTargetId)
        .require("stableDashboardId", !fields.stableDashboardId.isEmpty(), kNotEmpty)
        .require("displayName", rules::isDisplayText(fields.displayName), kNotEmpty)
        .atLeast("expectedVersion", fields.expectedVersion, 0)
        .require("widgets", distinctInputIds(fields.widgets), kRepeatedWidget);
    return checks.finish(SaveDashboardCommand(std::move(fields)));
}

std::expected<ResetDashboardCommand, DomainError> ResetDashboardCommand::create(Fields fields) {
    Checks checks;
    bindingChecks(checks, fields.bindingKind, fields.scopeTargetId)
        .atLeast("expectedVersion", fields.expectedVersion, 0)
        .require("widgets", distinctInputIds(fields.widgets), kRepeatedWidget);
    return checks.finish(ResetDashboardCommand(std::move(fields)));
}

DashboardLoadPolicy DashboardLoadPolicy::forScreens(QSet<QString> supportedWidgetTypeIds) {
    return DashboardLoadPolicy(kDashboardConfigurationSchemaVersion,
                               std::move(supportedWidgetTypeIds));
}

DashboardLoadPolicy DashboardLoadPolicy::acceptingEveryVersion(
    QSet<QString> supportedWidgetTypeIds) {
    return DashboardLoadPolicy(std::numeric_limits<int>::max(), std::move(supportedWidgetTypeIds));
}

}  // namespace corvel::domain
