#include "corvel_domain/backup/preflight/backup_validation.h"

#include "corvel_domain/core/enum_names.h"

namespace corvel::domain {
namespace {

using V = BackupValidationDomain;

constexpr EnumTexts<V, 14> kDomains{{
    {V::databaseIntegrity, "databaseIntegrity"},
    {V::foreignKeys, "foreignKeys"},
    {V::stableIdentifiers, "stableIdentifiers"},
    {V::groupsAndScopes, "groupsAndScopes"},
    {V::allocationsAndSnapshots, "allocationsAndSnapshots"},
    {V::recurringExpenses, "recurringExpenses"},
    {V::rentalUse, "rentalUse"},
    {V::staysAndImports, "staysAndImports"},
    {V::categoryResolution, "categoryResolution"},
    {V::attachmentRelations, "attachmentRelations"},
    {V::confirmedExtraction, "confirmedExtraction"},
    {V::dashboardsAndWidgets, "dashboardsAndWidgets"},
    {V::comparisonsTagsAndTargets, "comparisonsTagsAndTargets"},
    {V::reportHistoryAndConfiguration, "reportHistoryAndConfiguration"},
}};

constexpr EnumTexts<BackupValidationStatus, 2> kStatuses{{
    {BackupValidationStatus::passed, "passed"},
    {BackupValidationStatus::failed, "failed"},
}};

}  // namespace

QString backupValidationDomainName(BackupValidationDomain domain) {
    return enumText(kDomains, domain);
}
std::optional<BackupValidationDomain> backupValidationDomainFromName(QStringView name) {
    return enumFromText(kDomains, name);
}
QString backupValidationStatusName(BackupValidationStatus status) {
    return enumText(kStatuses, status);
}
std::optional<BackupValidationStatus> backupValidationStatusFromName(QStringView name) {
    return enumFromText(kStatuses, name);
}

}  // namespace corvel::domain
