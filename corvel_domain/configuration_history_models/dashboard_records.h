#pragma once

#include "corvel_base/text/enum_text.h"

#include "corvel_domain/configuration_history_models/configuration_mutation_context.h"
#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/properties/property_records.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <expected>
#include <optional>
#include <utility>

namespace corvel::domain {

// Stored by value name.
enum class DashboardPersistenceKind { builtIn, custom };
// Stored by value name (column binding_kind). currentSelector follows the active scope.
enum class DashboardBindingKind {
    currentSelector,
    portfolio,
    propertyGroup,
    property,
    selectedProperties
};
// Stored by value name (column lifecycle_state).
enum class ConfigurationLifecycle { active, archived };
// Not stored: decided when a dashboard is loaded.
enum class ConfigurationCompatibility { compatible, incompatibleNewer, malformed, repairRequired };
// Which kind of scope a default dashboard opens for; stored by its wire text (column
// scope_kind): "portfolio", "property_group", "property".
enum class DashboardDefaultScopeKind { portfolio, propertyGroup, property };

QString dashboardPersistenceKindName(DashboardPersistenceKind kind);
std::optional<DashboardPersistenceKind> dashboardPersistenceKindFromName(QStringView name);
QString dashboardBindingKindName(DashboardBindingKind kind);
std::optional<DashboardBindingKind> dashboardBindingKindFromName(QStringView name);
QString configurationLifecycleName(ConfigurationLifecycle lifecycle);
std::optional<ConfigurationLifecycle> configurationLifecycleFromName(QStringView name);
QString configurationCompatibilityName(ConfigurationCompatibility compatibility);
// ConfigurationSourceKind (who supplied a target or setting) is stored by value name.
QString configurationSourceKindName(ConfigurationSourceKind kind);
std::optional<ConfigurationSourceKind> configurationSourceKindFromName(QStringView name);

QString dashboardDefaultScopeKindWireText(DashboardDefaultScopeKind kind);
namespace dashboard_default_scope_kind {
// The value whose wire text equals the text exactly, else nullopt.
std::optional<DashboardDefaultScopeKind> tryParse(QStringView text);
}  // namespace dashboard_default_scope_kind

// propertyGroup and property dashboards name their target; the other bindings never do.
bool dashboardBindingHasScopeTarget(DashboardBindingKind kind);

// The only configuration schema version that saves and resets write.
inline constexpr int kDashboardConfigurationSchemaVersion = 1;

struct DashboardWidgetRecord {
    DomainId id;
    // Unique within its dashboard.
    QString stableWidgetId;
    QString widgetTypeId;
    int orderKey = 0;
    QString sizeId;
    bool enabled = true;
    // The dashboard subsystem's widget configuration format; kept as stored even when it
    // cannot be read, so that the loader can mark it instead of failing.
    QString configurationJson;
    int configurationVersion = 1;
    ConfigurationCompatibility compatibility = ConfigurationCompatibility::compatible;
    Instant createdAt;
    Instant updatedAt;
    std::optional<Instant> archivedAt{};
};

// Something a loader found that needs repair.
class ConfigurationRepairIssue {
public:
    // Throws ArgumentError ("code") unless the code is snake_case.
    explicit ConfigurationRepairIssue(QString code, std::optional<QString> subject = std::nullopt);

    const QString& code() const { return code_; }
    // Such as a stable widget id.
    const std::optional<QString>& subject() const { return subject_; }

    friend bool operator==(const ConfigurationRepairIssue&,
                           const ConfigurationRepairIssue&) = default;

private:
    QString code_;
    std::optional<QString> subject_;
};

class DashboardDefinitionRecord {
public:
    struct Fields {
        DomainId id;
        DomainId portfolioId;
        QString stableDashboardId{};
        QString displayName{};
        DashboardPersistenceKind kind = DashboardPersistenceKind::custom;
        DashboardBindingKind bindingKind = DashboardBindingKind::currentSelector;
        std::optional<DomainId> scopeTargetId{};
        // For selectedProperties.
        QList<DomainId> selectedPropertyIds{};
        int configurationVersion = 1;
        int configurationSchemaVersion = kDashboardConfigurationSchemaVersion;
        ConfigurationLifecycle lifecycleState = ConfigurationLifecycle::active;
        ConfigurationCompatibility compatibility = ConfigurationCompatibility::compatible;
        QList<ConfigurationRepairIssue> repairIssues{};
        QList<DashboardWidgetRecord> widgets{};
        Instant createdAt;
        Instant updatedAt;
        std::optional<Instant> archivedAt{};
    };

    // Refuses (argument error on the field) a scope target that does not fit the binding
    // ("scopeTargetId"), an empty stable id, configuration versions below 1 and two widgets
    // with one stable widget id ("widgets").
    static std::expected<DashboardDefinitionRecord, DomainError> create(Fields fields);

    const Fields& fields() const { return fields_; }

private:
    explicit DashboardDefinitionRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

// A widget as the editor submits it.
class DashboardWidgetInput {
public:
    struct Fields {
        QString stableWidgetId{};
        QString widgetTypeId{};
        int orderKey = 0;
        QString sizeId{};
        bool enabled = true;
        QString configurationJson{};
        int configurationVersion = 1;
    };

    // Refuses empty stable, type and size ids, a configuration that is not a JSON text and a
    // configuration version below 1: a save never stores a configuration it cannot read back.
    static std::expected<DashboardWidgetInput, DomainError> create(Fields fields);

    const Fields& fields() const { return fields_; }

private:
    explicit DashboardWidgetInput(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class SaveDashboardCommand {
public:
    struct Fields {
        ConfigurationMutationContext context;
        // None for a new dashboard, whose id the repository makes.
        std::optional<DomainId> dashboardId{};
        QString stableDashboardId{};
        QString displayName{};
        DashboardPersistenceKind kind = DashboardPersistenceKind::custom;
        DashboardBindingKind bindingKind = DashboardBindingKind::currentSelector;
        std::optional<DomainId> scopeTargetId{};
        QList<DomainId> selectedPropertyIds{};
        // The configuration version the editor started from.
        int expectedVersion = 0;
        QList<DashboardWidgetInput> widgets{};
    };

    // Refuses a scope target that does not fit the binding, an empty stable id or display
    // name, a negative expected version and repeated stable widget ids.
    static std::expected<SaveDashboardCommand, DomainError> create(Fields fields);

    const Fields& fields() const { return fields_; }
    int configurationSchemaVersion() const { return kDashboardConfigurationSchemaVersion; }

private:
    explicit SaveDashboardCommand(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

// Puts a dashboard back to a given binding and set of widgets.
class ResetDashboardCommand {
public:
    struct Fields {
        ConfigurationMutationContext context;
        DomainId dashboardId;
        int expectedVersion = 0;
        DashboardBindingKind bindingKind = DashboardBindingKind::currentSelector;
        std::optional<DomainId> scopeTargetId{};
        QList<DomainId> selectedPropertyIds{};
        QList<DashboardWidgetInput> widgets{};
    };

    // The binding, version and widget rules of SaveDashboardCommand.
    static std::expected<ResetDashboardCommand, DomainError> create(Fields fields);

    const Fields& fields() const { return fields_; }
    int configurationSchemaVersion() const { return kDashboardConfigurationSchemaVersion; }

private:
    explicit ResetDashboardCommand(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

// Archives (archived = true) or restores a dashboard.
struct DashboardLifecycleCommand {
    const ConfigurationMutationContext context;
    const DomainId dashboardId;
    const int expectedVersion;
    const bool archived;
};

// Which dashboard opens first for a kind of scope.
struct SaveDashboardScopeDefaultCommand {
    const ConfigurationMutationContext context;
    const DashboardDefaultScopeKind scopeKind;
    const DomainId dashboardId;
    const int expectedVersion;
};

// One default per portfolio and scope kind; the version starts at 1.
class DashboardScopeDefaultRecord {
public:
    struct Fields {
        DashboardDefaultScopeKind scopeKind = DashboardDefaultScopeKind::portfolio;
        DomainId dashboardId;
        int version = 1;
        Instant updatedAt;
    };
    explicit DashboardScopeDefaultRecord(Fields fields) : fields_(std::move(fields)) {}
    const Fields& fields() const { return fields_; }

private:
    Fields fields_;
};

// What a loading caller understands; the repository decides each dashboard's and widget's
// compatibility against it.
class DashboardLoadPolicy {
public:
    DashboardLoadPolicy(int highestSchemaVersion, QSet<QString> supportedWidgetTypeIds)
        : highestSchemaVersion_(highestSchemaVersion),
          supportedWidgetTypeIds_(std::move(supportedWidgetTypeIds)) {}

    // The screens understand schema version 1.
    static DashboardLoadPolicy forScreens(QSet<QString> supportedWidgetTypeIds);
    // Loaders that accept every schema version.
    static DashboardLoadPolicy acceptingEveryVersion(QSet<QString> supportedWidgetTypeIds);

    int highestSchemaVersion() const { return highestSchemaVersion_; }
    const QSet<QString>& supportedWidgetTypeIds() const { return supportedWidgetTypeIds_; }

    bool supportsSchemaVersion(int version) const { return version <= highestSchemaVersion_; }
    // An empty set supports every type only for loaders that ask for that reading.
    bool supportsWidgetType(const QString& widgetTypeId, bool emptySetMeansAll) const {
        if (supportedWidgetTypeIds_.isEmpty()) {
            return emptySetMeansAll;
        }
        return supportedWidgetTypeIds_.contains(widgetTypeId);
    }

private:
    int highestSchemaVersion_;
    QSet<QString> supportedWidgetTypeIds_;
};

base::EnumTextTable enumTextTable(DashboardPersistenceKind);
base::EnumTextTable enumTextTable(DashboardBindingKind);
base::EnumTextTable enumTextTable(ConfigurationLifecycle);
base::EnumTextTable enumTextTable(ConfigurationCompatibility);
base::EnumTextTable enumTextTable(DashboardDefaultScopeKind);

}  // namespace corvel::domain
