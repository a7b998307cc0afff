#pragma once

#include "corvel_base/text/enum_text.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

// Both enumerations are stored by value name.
enum class AuditActorKind { application, user, system };

enum class AuditActionKind {
    portfolioCreated,
    settingsUpdated,
    databaseOpened,
    propertyCreated,
    propertyUpdated,
    propertyArchived,
    propertyRestored,
    groupCreated,
    groupArchived,
    groupRestored,
    membershipAdded,
    membershipRemoved,
    scopeChanged,
    scopeFallback,
    propertyCoverChanged,
    propertyCoverRemoved,
    stayBundleCommitted,
    stayArchived,
    incomeCreated,
    allocationReplaced,
    expenseCreated,
    expenseUpdated,
    expenseArchived,
    expenseAuthorityReplaced,
    expenseStayLinked,
    expenseStayUnlinked,
    expenseCategoryCreated,
    expenseCategoryRenamed,
    expenseCategoryReordered,
    propertyUseProfileSaved,
    propertyUseProfileArchived,
};

QString auditActorKindName(AuditActorKind kind);
std::optional<AuditActorKind> auditActorKindFromName(QStringView name);

QString auditActionKindName(AuditActionKind kind);
std::optional<AuditActionKind> auditActionKindFromName(QStringView name);

base::EnumTextTable enumTextTable(AuditActorKind);
base::EnumTextTable enumTextTable(AuditActionKind);

}  // namespace corvel::domain
