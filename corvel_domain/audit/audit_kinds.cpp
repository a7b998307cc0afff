#include "corvel_domain/audit/audit_kinds.h"

#include "corvel_base/text/enum_text.h"

namespace corvel::domain {

namespace {

constexpr base::EnumTextEntry actorNames[]{
    {AuditActorKind::application, "application"},
    {AuditActorKind::user, "user"},
    {AuditActorKind::system, "system"},
};

constexpr base::EnumTextEntry actionNames[]{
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
    {AuditActionKind::expenseCreated, "expenseCreated"},
    {AuditActionKind::expenseUpdated, "expenseUpdated"},
    {AuditActionKind::expenseArchived, "expenseArchived"},
    {AuditActionKind::expenseAuthorityReplaced, "expenseAuthorityReplaced"},
    {AuditActionKind::expenseStayLinked, "expenseStayLinked"},
    {AuditActionKind::expenseStayUnlinked, "expenseStayUnlinked"},
    {AuditActionKind::expenseCategoryCreated, "expenseCategoryCreated"},
    {AuditActionKind::expenseCategoryRenamed, "expenseCategoryRenamed"},
    {AuditActionKind::expenseCategoryReordered, "expenseCategoryReordered"},
    {AuditActionKind::propertyUseProfileSaved, "propertyUseProfileSaved"},
    {AuditActionKind::propertyUseProfileArchived, "propertyUseProfileArchived"},
};

}  // namespace

base::EnumTextTable enumTextTable(AuditActorKind) {
    return {"AuditActorKind", actorNames};
}

base::EnumTextTable enumTextTable(AuditActionKind) {
    return {"AuditActionKind", actionNames};
}

QString auditActorKindName(AuditActorKind kind) {
    return base::enumText(kind);
}

std::optional<AuditActorKind> auditActorKindFromName(QStringView name) {
    return base::parseEnumText<AuditActorKind>(name);
}

QString auditActionKindName(AuditActionKind kind) {
    return base::enumText(kind);
}

std::optional<AuditActionKind> auditActionKindFromName(QStringView name) {
    return base::parseEnumText<AuditActionKind>(name);
}

}  // namespace corvel::domain
