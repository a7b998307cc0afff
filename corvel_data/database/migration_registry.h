#pragma once

#include "corvel_data/persistence/corrupt_portfolio_metadata.h"
#include "corvel_data/persistence/unsupported_portfolio_schema.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace corvel::data {

// The schema version this build writes and accepts.
inline constexpr int portfolioSchemaVersion = 61;
inline constexpr char portfolioContractVersion[] = "1.0.0";

// One migration of the workspace schema. The id, the checksum (the hash of checksumSource) and
// the compatibility note are stored in migration_history and compared on every open, so they
// are part of the file format.
class PortfolioMigrationDescriptor {
public:
    PortfolioMigrationDescriptor(int version, QString migrationId,
                                 std::optional<QString> predecessorId, QString checksumSource,
                                 QString checksum, QString compatibilityNote,
                                 int registeredInVersion, QString verificationId,
                                 QStringList tables);

    int version() const { return version_; }
    const QString& migrationId() const { return migrationId_; }
    const std::optional<QString>& predecessorId() const { return predecessorId_; }
    const QString& checksumSource() const { return checksumSource_; }
    const QString& checksum() const { return checksum_; }
    const QString& compatibilityNote() const { return compatibilityNote_; }
    int registeredInVersion() const { return registeredInVersion_; }
    // Prefix of the object-verification reason codes, "MIG-VERIFY-0013".
    const QString& verificationId() const { return verificationId_; }
    // Tables a database at the current version must hold.
    const QStringList& tables() const { return tables_; }

    friend bool operator==(const PortfolioMigrationDescriptor&,
                           const PortfolioMigrationDescriptor&) = default;

private:
    int version_;
    QString migrationId_;
    std::optional<QString> predecessorId_;
    QString checksumSource_;
    QString checksum_;
    QString compatibilityNote_;
    int registeredInVersion_;
    QString verificationId_;
    QStringList tables_;
};

// The 61 migrations in version order; immutable, safe to read from any thread.
const QList<PortfolioMigrationDescriptor>& portfolioMigrationRegistry();

// Walks the entries in order and stops at the first one whose version, predecessor, id prefix,
// checksum or registered version is wrong: "migration_registry_" + its migration id.
std::expected<void, CorruptPortfolioMetadata> validatePortfolioMigrationRegistry();
std::expected<void, CorruptPortfolioMetadata> validatePortfolioMigrationRegistry(
    const QList<PortfolioMigrationDescriptor>& registry);

// The entry producing `version`; UnsupportedPortfolioSchema outside 1..61.
std::expected<PortfolioMigrationDescriptor, UnsupportedPortfolioSchema> migrationForVersion(
    int version);

// Lower-case hex SHA-256 of each version's checksum source, version 1 to 61.
QString initialMigrationChecksum();
QString scopeMigrationChecksum();
QString effectiveConfigurationMigrationChecksum();
QString incomeMigrationChecksum();
QString expenseMigrationChecksum();
QString stageAAllocationMigrationChecksum();
QString rentalUseMigrationChecksum();
QString recurringExpenseMigrationChecksum();
QString documentPersistenceMigrationChecksum();
QString importPersistenceMigrationChecksum();
QString configurationHistoryMigrationChecksum();
QString repositoryContractMigrationChecksum();
QString propertyGroupPersistenceMigrationChecksum();
QString dateTagLifecycleMigrationChecksum();
QString localTargetDimensionMigrationChecksum();
QString portfolioSettingsMigrationChecksum();
QString manualIncomePersistenceMigrationChecksum();
QString incomeAdjustmentPersistenceMigrationChecksum();
QString incomeLifecyclePersistenceMigrationChecksum();
QString rentedNightOverridePersistenceMigrationChecksum();
QString propertyListingPlatformMigrationChecksum();
QString sharedTargetSnapshotMigrationChecksum();
QString rentalUseProfileReferenceMigrationChecksum();
QString expenseStayLinkMigrationChecksum();
QString recurringExpenseMetadataMigrationChecksum();
QString recurringOccurrenceDraftMigrationChecksum();
QString attachmentLifecyclePersistenceMigrationChecksum();
QString extractionCheckpointPersistenceMigrationChecksum();
QString candidateProvenanceMigrationChecksum();
QString documentConfirmationCommitMigrationChecksum();
QString dashboardScopeDefaultMigrationChecksum();
QString counterpartyDirectoryMigrationChecksum();
QString taxOrganizationChecklistMigrationChecksum();
QString recurringServicePeriodMigrationChecksum();
QString workspacePreferencesMigrationChecksum();
QString mortgageMigrationChecksum();
QString mortgagePlanningMigrationChecksum();
QString propertyInitialAreaMigrationChecksum();
QString incomeNetPayoutMigrationChecksum();
QString incomeFeeBreakdownMigrationChecksum();
QString incomeFeeScheduleMigrationChecksum();
QString importReconciliationLinksMigrationChecksum();
QString incomeBookingMetadataMigrationChecksum();
QString importStayLinksMigrationChecksum();
QString expensePaymentDateMigrationChecksum();
QString rentalUseStayDatesMigrationChecksum();
QString utilityServicesMigrationChecksum();
QString utilityBillServicesMigrationChecksum();
QString utilityBillIdentityMigrationChecksum();
QString documentDraftMigrationChecksum();
QString expenseReceiptSelectionMigrationChecksum();
QString documentServerResultMigrationChecksum();
QString reimbursementMigrationChecksum();
QString reimbursementYearEndMigrationChecksum();
QString sharedBuildingMigrationChecksum();
QString platformAnnualMigrationChecksum();
QString expenseCategoryLifecycleMigrationChecksum();
QString importCancellationLinksMigrationChecksum();
QString yearArchiveMigrationChecksum();
QString rentalUseBookedNightsMigrationChecksum();
QString attachmentMetadataConstraintsMigrationChecksum();

}  // namespace corvel::data
