#include "corvel_domain/configuration_history_models/dashboard_records.h"

#include "corvel_base/text/enum_text.h"
#include "corvel_domain/configuration_history_models/configuration_text_rules.h"
#include "corvel_domain/document_processing/record_checks.h"

#include <limits>

namespace corvel::domain {
namespace {

namespace rules = configuration_rules;
using record_checks::Checks;

constexpr base::EnumTextEntry kPersistenceKinds[]{
    {DashboardPersistenceKind::builtIn, "builtIn"},
    {DashboardPersistenceKind::custom, "custom"},
};
constexpr base::EnumTextEntry kBindingKinds[]{
    {DashboardBindingKind::currentSelector, "currentSelector"},
    {DashboardBindingKind::portfolio, "portfolio"},
    {DashboardBindingKind::propertyGroup, "propertyGroup"},
    {DashboardBindingKind::property, "property"},
    {DashboardBindingKind::selectedProperties, "selectedProperties"},
};
constexpr base::EnumTextEntry kLifecycles[]{
    {ConfigurationLifecycle::active, "active"},
    {ConfigurationLifecycle::archived, "archived"},
};
constexpr base::EnumTextEntry kCompatibilities[]{
    {ConfigurationCompatibility::compatible, "compatible"},
    {ConfigurationCompatibility::incompatibleNewer, "incompatibleNewer"},
    {ConfigurationCompatibility::malformed, "malformed"},
    {ConfigurationCompatibility::repairRequired, "repairRequired"},
};
constexpr base::EnumTextEntry kDefaultScopeKinds[]{
    {DashboardDefaultScopeKind::portfolio, "portfolio"},
    {DashboardDefaultScopeKind::propertyGroup, "property_group"},
    {DashboardDefaultScopeKind::property, "property"},
};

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

base::EnumTextTable enumTextTable(DashboardPersistenceKind) {
    return {"DashboardPersistenceKind", kPersistenceKinds};
}

base::EnumTextTable enumTextTable(DashboardBindingKind) {
    return {"DashboardBindingKind", kBindingKinds};
}

base::EnumTextTable enumTextTable(ConfigurationLifecycle) {
    return {"ConfigurationLifecycle", kLifecycles};
}

base::EnumTextTable enumTextTable(ConfigurationCompatibility) {
    return {"ConfigurationCompatibility", kCompatibilities};
}

base::EnumTextTable enumTextTable(DashboardDefaultScopeKind) {
    return {"DashboardDefaultScopeKind", kDefaultScopeKinds};
}

QString dashboardPersistenceKindName(DashboardPersistenceKind kind) {
    return base::enumText(kind);
}
std::optional<DashboardPersistenceKind> dashboardPersistenceKindFromName(QStringView name) {
    return base::parseEnumText<DashboardPersistenceKind>(name);
}
QString dashboardBindingKindName(DashboardBindingKind kind) {
    return base::enumText(kind);
}
std::optional<DashboardBindingKind> dashboardBindingKindFromName(QStringView name) {
    return base::parseEnumText<DashboardBindingKind>(name);
}
QString configurationLifecycleName(ConfigurationLifecycle lifecycle) {
    return base::enumText(lifecycle);
}
std::optional<ConfigurationLifecycle> configurationLifecycleFromName(QStringView name) {
    return base::parseEnumText<ConfigurationLifecycle>(name);
}
QString configurationCompatibilityName(ConfigurationCompatibility compatibility) {
    return base::enumText(compatibility);
}
QString configurationSourceKindName(ConfigurationSourceKind kind) {
    return base::enumText(kind);
}
std::optional<ConfigurationSourceKind> configurationSourceKindFromName(QStringView name) {
    return base::parseEnumText<ConfigurationSourceKind>(name);
}

QString dashboardDefaultScopeKindWireText(DashboardDefaultScopeKind kind) {
    return base::enumText(kind);
}
namespace dashboard_default_scope_kind {
std::optional<DashboardDefaultScopeKind> tryParse(QStringView text) {
    return base::parseEnumText<DashboardDefaultScopeKind>(text);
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
