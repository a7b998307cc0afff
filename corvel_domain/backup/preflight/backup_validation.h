#pragma once

#include "corvel_base/text/enum_text.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

// The areas for which a backup preparation records validation evidence. Stored by value name.
enum class BackupValidationDomain {
    databaseIntegrity,
    foreignKeys,
    stableIdentifiers,
    groupsAndScopes,
    allocationsAndSnapshots,
    recurringExpenses,
    rentalUse,
    staysAndImports,
    categoryResolution,
    attachmentRelations,
    confirmedExtraction,
    dashboardsAndWidgets,
    comparisonsTagsAndTargets,
    reportHistoryAndConfiguration
};

enum class BackupValidationStatus { passed, failed };

QString backupValidationDomainName(BackupValidationDomain domain);
std::optional<BackupValidationDomain> backupValidationDomainFromName(QStringView name);
QString backupValidationStatusName(BackupValidationStatus status);
std::optional<BackupValidationStatus> backupValidationStatusFromName(QStringView name);

base::EnumTextTable enumTextTable(BackupValidationDomain);
base::EnumTextTable enumTextTable(BackupValidationStatus);

}  // namespace corvel::domain
