#include "corvel_domain/audit/audit_kinds.h"

#include "corvel_domain/core/enum_names.h"

namespace corvel::domain {

namespace {

constexpr EnumTexts<AuditActorKind, 3> actorNames{{
    {AuditActorKind::application, "application"},
    {AuditActorKind::user, "user"},
    {AuditActorKind::system, "system"},
}};

constexpr EnumTexts<AuditActionKind, 20> actionNames{{
    {AuditActionKind::portfolioCreated, "portfolioCreated"},
    {AuditActionKind::settingsUpdated, "settingsUpdated"},
    {AuditActionKind::databaseOpened, "databaseOpened"},
    {AuditActionKind::propertyCreated, "propertyCreated"},
    {AuditActionKind::propertyUpdated, "propertyUpdated"},
    {AuditActionKind::propertyArchived, "propertyArchived"},
    {AuditActionKind::propertyRestored, "propertyRestored"},
    {AuditActionKind::groupCreated, "groupCreated"},
    {AuditActionKind::groupArchived, "groupArchived"},
    {AuditActionKind::groupRestored, "groupRestored"},
    {AuditActionKind::membershipAdded, "membershipAdded"},
    {AuditActionKind::membershipRemoved, "membershipRemoved"},
    {AuditActionKind::scopeChanged, "scopeChanged"},
    {AuditActionKind::scopeFallback, "scopeFallback"},
    {AuditActionKind::propertyCoverChanged, "propertyCoverChanged"},
    {AuditActionKind::propertyCoverRemoved, "propertyCoverRemoved"},
    {AuditActionKind::stayBundleCommitted, "stayBundleCommitted"},
    {AuditActionKind::stayArchived, "stayArchived"},
    {AuditActionKind::incomeCreated, "incomeCreated"},
    {AuditActionKind::allocationReplaced, "allocationReplaced"},
}};

}  // namespace

QString auditActorKindName(AuditActorKind kind) {
    return enumText(actorNames, kind);
}

std::optional<AuditActorKind> auditActorKindFromName(QStringView name) {
    return enumFromText(actorNames, name);
}

QString auditActionKindName(AuditActionKind kind) {
    return enumText(actionNames, kind);
}

std::optional<AuditActionKind> auditActionKindFromName(QStringView name) {
    return enumFromText(actionNames, name);
}

}  // namespace corvel::domain
