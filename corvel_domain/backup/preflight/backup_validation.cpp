#include "corvel_domain/backup/preflight/backup_validation.h"

#include "corvel_base/text/enum_text.h"

namespace corvel::domain {
namespace {

using V = BackupValidationDomain;

constexpr base::EnumTextEntry kDomains[]{
    {BackupValidationDomain::databaseIntegrity, "databaseIntegrity"},
    {BackupValidationDomain::foreignKeys, "foreignKeys"},
    {BackupValidationDomain::stableIdentifiers, "stableIdentifiers"},
    {BackupValidationDomain::groupsAndScopes, "groupsAndScopes"},
    {BackupValidationDomain::allocationsAndSnapshots, "allocationsAndSnapshots"},
    {BackupValidationDomain::recurringExpenses, "recurringExpenses"},
    {BackupValidationDomain::rentalUse, "rentalUse"},
    {BackupValidationDomain::staysAndImports, "staysAndImports"},
    {BackupValidationDomain::categoryResolution, "categoryResolution"},
    {BackupValidationDomain::attachmentRelations, "attachmentRelations"},
    {BackupValidationDomain::confirmedExtraction, "confirmedExtraction"},
    {BackupValidationDomain::dashboardsAndWidgets, "dashboardsAndWidgets"},
    {BackupValidationDomain::comparisonsTagsAndTargets, "comparisonsTagsAndTargets"},
    {BackupValidationDomain::reportHistoryAndConfiguration, "reportHistoryAndConfiguration"},
};

constexpr base::EnumTextEntry kStatuses[]{
    {BackupValidationStatus::passed, "passed"},
    {BackupValidationStatus::failed, "failed"},
};

}  // namespace

base::EnumTextTable enumTextTable(BackupValidationDomain) {
    return {"BackupValidationDomain", kDomains};
}

base::EnumTextTable enumTextTable(BackupValidationStatus) {
    return {"BackupValidationStatus", kStatuses};
}

QString backupValidationDomainName(BackupValidationDomain domain) {
    return base::enumText(domain);
}
std::optional<BackupValidationDomain> backupValidationDomainFromName(QStringView name) {
    return base::parseEnumText<BackupValidationDomain>(name);
}
QString backupValidationStatusName(BackupValidationStatus status) {
    return base::enumText(status);
}
std::optional<BackupValidationStatus> backupValidationStatusFromName(QStringView name) {
    return base::parseEnumText<BackupValidationStatus>(name);
}

}  // namespace corvel::domain
