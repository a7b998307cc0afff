#include "corvel_data/migrations/portfolio_schema_migration.h"

#include "corvel_data/database/migration_history_verification.h"
#include "corvel_data/database/migration_registry.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/schema/portfolio_schema_catalog.h"
#include "corvel_data/tables/annual_report_reimbursement_tables.h"
#include "corvel_data/tables/attachment_tables.h"
#include "corvel_data/tables/configuration_analysis_tables.h"
#include "corvel_data/tables/core_workspace_tables.h"
#include "corvel_data/tables/counterparty_tax_tables.h"
#include "corvel_data/tables/document_extraction_tables.h"
#include "corvel_data/tables/expense_tables.h"
#include "corvel_data/tables/import_tables.h"
#include "corvel_data/tables/income_stay_tables.h"
#include "corvel_data/tables/recurring_expense_tables.h"
#include "corvel_data/tables/rental_use_tables.h"
#include "corvel_data/tables/schema_step_support.h"
#include "corvel_data/tables/scope_property_tables.h"
#include "corvel_data/tables/shared_building_mortgage_tables.h"
#include "corvel_data/tables/stage_a_allocation_tables.h"
#include "corvel_data/sqlite/connection.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace corvel::data {

namespace {

namespace core = core_workspace_tables;
namespace scope = scope_property_tables;
namespace config = configuration_analysis_tables;
namespace income = income_stay_tables;
namespace expense = expense_tables;
namespace stage_a = stage_a_allocation_tables;
namespace rental = rental_use_tables;
namespace recurring = recurring_expense_tables;
namespace attachment = attachment_tables;
namespace document = document_extraction_tables;
namespace imports = import_tables;
namespace counterparty = counterparty_tax_tables;
namespace mortgage = shared_building_mortgage_tables;
namespace annual = annual_report_reimbursement_tables;

using Result = std::expected<void, PersistenceError>;
using Operation = std::function<Result()>;

Result migrationFailed(sqlite::SqliteError error) {
    return std::unexpected(PersistenceError(std::move(error)));
}

Result runAll(const QList<Operation>& operations) {
    for (const Operation& operation : operations) {
        if (auto done = operation(); !done) {
            return done;
        }
    }
    return {};
}

Result createTables(sqlite::Connection& connection,
                    std::initializer_list<const TableDescriptor*> tables) {
    for (const TableDescriptor* table : tables) {
        if (auto done = connection.exec(table->createStatement().toUtf8()); !done) {
            return migrationFailed(std::move(done.error()));
        }
    }
    return {};
}

Result exec(sqlite::Connection& connection, QByteArrayView sql) {
    if (auto done = connection.exec(sql); !done) {
        return migrationFailed(std::move(done.error()));
    }
    return {};
}

// The tax-year indexes of the configuration step, which sit among the configuration indexes.
QList<SchemaStatement> taxYearIndexes() {
    static const QRegularExpression shape(QStringLiteral(
        "^CREATE (?:UNIQUE )?INDEX (?:IF NOT EXISTS )?([a-z0-9_]+) ON ([a-z0-9_]+)"));
    QList<SchemaStatement> statements;
    for (const QString& sql : counterparty::taxYearIndexStatements()) {
        const QRegularExpressionMatch match = shape.match(sql);
        statements.append({match.captured(1), match.captured(2), sql});
    }
    return statements;
}

enum class ForeignKeys {
    enforced,
    // The step rebuilds tables that other tables reference. Enforcement is switched off around
    // its transaction (SQLite ignores the switch inside one), and the transaction commits only
    // after "PRAGMA foreign_key_check" has found nothing.
    offAndChecked,
};

// One rung of the ladder, versions 2 to 61 in order. Each runs in one transaction of its own
// together with its history row, its metadata update and the user version.
struct UpgradeStep {
    int version;
    ForeignKeys foreignKeys;
    Result (*operations)(PortfolioDatabase& database);
};

const std::array<UpgradeStep, portfolioSchemaVersion - 1>& upgradeSteps() {
    static const std::array<UpgradeStep, portfolioSchemaVersion - 1> steps{{
        {2, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             sqlite::Connection& c = database.connection();
             return runAll({
                 [&] { return core::upgradeAuditEventsActionConstraint(c); },
                 [&] {
                     return createTables(
                         c, {&scope::propertyScopeRows(), &scope::propertyGroupScopeRows(),
                             &scope::propertyGroupMembershipScopeRows(),
                             &scope::activeScopePreferenceRows()});
                 },
                 [&] { return scope::createScopeIndexes(c); },
                 [&] { return core::createAppendOnlyTriggers(c); },
                 [&] { return scope::createScopeTriggers(c); },
             });
         }},
        {3, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             sqlite::Connection& c = database.connection();
             return runAll({
                 [&] {
                     return createTables(
                         c, {&scope::propertyUseProfileRows(), &scope::weekendConfigurationRows(),
                             &config::dateTagRows(), &config::dateTagAssignmentRows(),
                             &config::localMetricTargetRows()});
                 },
                 [&] { return scope::createEffectiveConfigurationIndexes(c); },
                 [&] { return scope::createEffectiveConfigurationTriggers(c); },
             });
         }},
        {4, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             sqlite::Connection& c = database.connection();
             return runAll({
                 [&] {
                     return createTables(c, {&income::stayRows(), &income::stayNightlyValueRows(),
                                             &income::incomeTransactionRows()});
                 },
                 [&] { return income::createIncomeIndexes(c); },
                 [&] { return income::createIncomeTriggers(c); },
             });
         }},
        {5, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             sqlite::Connection& c = database.connection();
             return runAll({
                 [&] {
                     return createTables(
                         c, {&expense::expenseCategoryRows(), &expense::expenseRows()});
                 },
                 [&] { return expense::createExpenseIndexes(c); },
                 [&] { return expense::createExpenseTriggers(c); },
             });
         }},
        {6, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             sqlite::Connection& c = database.connection();
             return runAll({
                 [&] {
                     return createTables(c, {&stage_a::expensePropertyAllocationRows(),
                                             &stage_a::allocationMembershipSnapshotRows()});
                 },
                 [&] { return stage_a::createStageAAllocationIndexes(c); },
                 [&] { return stage_a::createStageAAllocationTriggers(c); },
             });
         }},
        {7, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             sqlite::Connection& c = database.connection();
             return runAll({
                 [&] {
                     return createTables(c, {&rental::rentalUseAllocationResultRows(),
                                             &rental::rentalUseResultSourceStayRows()});
                 },
                 [&] { return rental::createRentalUseIndexes(c); },
                 [&] { return rental::createRentalUseTriggers(c); },
             });
         }},
        {8, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             sqlite::Connection& c = database.connection();
             return runAll({
                 [&] {
                     return createTables(c, {&recurring::recurringExpenseTemplateRows(),
                                             &recurring::recurringExpenseOccurrenceRows()});
                 },
                 [&] { return recurring::createRecurringExpenseIndexes(c); },
                 [&] { return recurring::createRecurringExpenseTriggers(c); },
             });
         }},
        {9, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             sqlite::Connection& c = database.connection();
             return runAll({
                 [&] {
                     return createTables(
                         c, {&attachment::attachmentMetadataRows(),
                             &document::documentExtractionJobRows(), &document::documentPageRows(),
                             &document::documentCandidateFieldRows(),
                             &document::documentLocalMappingRows(),
                             &document::documentConfirmationRows(),
                             &document::documentRecordLinkRows()});
                 },
                 [&] { return document::createDocumentPersistenceIndexes(c); },
                 [&] { return document::createDocumentPersistenceTriggers(c); },
             });
         }},
        {10, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             sqlite::Connection& c = database.connection();
             return runAll({
                 [&] {
                     return createTables(
                         c, {&imports::importBatchRows(), &imports::importListingMappingRows(),
                             &imports::importSourceRows(), &imports::importRecordLinkRows()});
                 },
                 [&] { return imports::createImportPersistenceIndexes(c); },
                 [&] { return imports::createImportPersistenceTriggers(c); },
             });
         }},
        {11, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             sqlite::Connection& c = database.connection();
             return runAll({
                 [&] {
                     return createTables(
                         c, {&config::dashboardDefinitionRows(),
                             &config::dashboardWidgetInstanceRows(), &config::savedComparisonRows(),
                             &config::savedRankingRows(), &counterparty::taxYearRecordRows(),
                             &counterparty::taxChecklistItemRows(),
                             &counterparty::taxAllocationReviewRows(),
                             &config::htmlExportManifestRows(), &config::backupHistoryRows()});
                 },
                 [&] { return config::createConfigurationHistoryIndexes(c, taxYearIndexes()); },
                 [&] { return config::createConfigurationHistoryTriggers(c); },
             });
         }},
        {12, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             sqlite::Connection& c = database.connection();
             return runAll({
                 [&] { return scope::createRepositoryContractTables(c); },
                 [&] { return scope::createRepositoryContractIndexes(c); },
                 [&] { return scope::createRepositoryContractTriggers(c); },
             });
         }},
        {13, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return scope::applyPropertyGroupPersistenceMigration(database.connection());
         }},
        {14, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return config::applyDateTagLifecycleMigration(database.connection());
         }},
        {15, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return config::applyLocalTargetDimensionMigration(database.connection());
         }},
        {16, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return config::applyPortfolioSettingsMigration(database.connection());
         }},
        {17, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return income::applyManualIncomePersistenceMigration(database.connection());
         }},
        {18, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return income::applyIncomeAdjustmentPersistenceMigration(database.connection());
         }},
        {19, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return income::applyIncomeLifecyclePersistenceMigration(database.connection());
         }},
        {20, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return rental::applyRentedNightOverridePersistenceMigration(database.connection());
         }},
        {21, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             sqlite::Connection& c = database.connection();
             const PortfolioDatabase::Clock clock = [&database] { return database.now(); };
             return runAll({
                 [&] { return createTables(c, {&scope::propertyListingPlatformRows()}); },
                 [&] { return scope::createPropertyListingPlatformIndexes(c); },
                 [&] { return scope::createPropertyListingPlatformTriggers(c); },
                 [&] { return scope::backfillUnambiguousAirbnbPropertyPlatforms(c, clock); },
             });
         }},
        {22, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return stage_a::applySharedTargetSnapshotMigration(database.connection());
         }},
        {23, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             sqlite::Connection& c = database.connection();
             return runAll({
                 [&] { return rental::dropRentalUseTriggers(c); },
                 [&] { return rental::createRentalUseTriggers(c); },
             });
         }},
        {24, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             sqlite::Connection& c = database.connection();
             return runAll({
                 [&] { return expense::createExpenseStayLinkTable(c); },
                 [&] { return expense::createExpenseStayLinkTriggers(c); },
             });
         }},
        {25, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return recurring::applyRecurringExpenseMetadataMigration(database.connection());
         }},
        {26, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return recurring::applyRecurringOccurrenceDraftMigration(database.connection());
         }},
        {27, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             sqlite::Connection& c = database.connection();
             return attachment::applyAttachmentLifecyclePersistenceMigration(c, true);
         }},
        {28, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return document::applyExtractionCheckpointPersistenceMigration(database.connection());
         }},
        {29, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return document::applyCandidateProvenanceMigration(database.connection());
         }},
        {30, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return document::applyDocumentConfirmationCommitMigration(database.connection());
         }},
        {31, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return config::applyDashboardScopeDefaultMigration(database.connection());
         }},
        {32, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return counterparty::applyCounterpartyDirectoryMigration(database.connection());
         }},
        {33, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return counterparty::applyTaxOrganizationChecklistMigration(database.connection());
         }},
        {34, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return recurring::applyRecurringServicePeriodMigration(database.connection());
         }},
        {35, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return config::applyWorkspacePreferencesMigration(database.connection());
         }},
        {36, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return mortgage::applyMortgageMigration(database.connection());
         }},
        {37, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return mortgage::applyMortgagePlanningMigration(database.connection());
         }},
        {38, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             sqlite::Connection& c = database.connection();
             const PortfolioDatabase::Clock clock = [&database] { return database.now(); };
             return scope::applyPropertyInitialAreaMigration(c, clock);
         }},
        {39, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return income::applyIncomeNetPayoutMigration(database.connection());
         }},
        {40, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return income::applyIncomeFeeBreakdownMigration(database.connection());
         }},
        {41, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return income::applyIncomeFeeScheduleMigration(database.connection());
         }},
        {42, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return imports::applyImportReconciliationLinksMigration(database.connection());
         }},
        {43, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return income::applyIncomeBookingMetadataMigration(database.connection());
         }},
        {44, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return imports::applyImportStayLinksMigration(database.connection());
         }},
        {45, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return expense::applyExpensePaymentDateMigration(database.connection());
         }},
        {46, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return rental::applyRentalUseStayDatesMigration(database.connection());
         }},
        {47, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return expense::applyUtilityServicesMigration(database.connection());
         }},
        {48, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return expense::applyUtilityBillServicesMigration(database.connection());
         }},
        {49, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return expense::applyUtilityBillIdentityMigration(database.connection());
         }},
        {50, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return document::applyDocumentDraftMigration(database.connection());
         }},
        {51, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return expense::applyExpenseReceiptSelectionMigration(database.connection());
         }},
        {52, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return document::applyDocumentServerResultMigration(database.connection());
         }},
        {53, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return annual::applyReimbursementMigration(database.connection());
         }},
        {54, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return annual::applyReimbursementYearEndMigration(database.connection());
         }},
        {55, ForeignKeys::offAndChecked,
         [](PortfolioDatabase& database) -> Result {
             return mortgage::applySharedBuildingMigration(database.connection());
         }},
        {56, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return annual::applyPlatformAnnualMigration(database.connection());
         }},
        {57, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return expense::applyExpenseCategoryLifecycleMigration(database.connection());
         }},
        {58, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return imports::applyImportCancellationLinksMigration(database.connection());
         }},
        {59, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             return config::applyYearArchiveMigration(database.connection());
         }},
        {60, ForeignKeys::enforced,
         [](PortfolioDatabase& database) -> Result {
             sqlite::Connection& c = database.connection();
             return rental::applyRentalUseBookedNightsMigration(c,
                                                                canonicalInstant(database.now()));
         }},
        {61, ForeignKeys::offAndChecked,
         [](PortfolioDatabase& database) -> Result {
             return attachment::applyAttachmentMetadataConstraintsMigration(database.connection());
         }},
    }};
    return steps;
}

// The step's history row, the metadata row that says the database is now at `version`, and the
// user version, so that all three commit with the step's work.
Result recordStep(PortfolioDatabase& database, int version) {
    auto descriptor = migrationForVersion(version);
    if (!descriptor) {
        return std::unexpected(PersistenceError(descriptor.error()));
    }
    const QString now = canonicalInstant(database.now());
    sqlite::Connection& connection = database.connection();
    if (auto inserted = connection.run(
            "INSERT INTO migration_history (migration_id, predecessor_id, checksum, applied_at, "
            "compatibility_note) VALUES (?, ?, ?, ?, ?)",
            descriptor->migrationId(), descriptor->predecessorId(), descriptor->checksum(), now,
            descriptor->compatibilityNote());
        !inserted) {
        return migrationFailed(std::move(inserted.error()));
    }
    if (auto updated = connection.run(
            "UPDATE schema_metadata SET schema_version = ?, migration_checksum = ?, updated_at = ? "
            "WHERE singleton_id = 1",
            version, descriptor->checksum(), now);
        !updated) {
        return migrationFailed(std::move(updated.error()));
    }
    if (auto stored = connection.setUserVersion(version); !stored) {
        return migrationFailed(std::move(stored.error()));
    }
    return {};
}

// A file is only ever at a version it fully reached: the body commits as a whole or not at all,
// whether it fails, raises or the process dies in the middle.
Result inOneTransaction(sqlite::Connection& connection, const std::function<Result()>& body) {
    auto transaction = connection.beginTransaction(sqlite::TransactionKind::Immediate);
    if (!transaction) {
        return migrationFailed(std::move(transaction.error()));
    }
    Result done;
    try {
        done = body();
    } catch (const PersistenceException& raised) {
        done = std::unexpected(raised.error());
    }
    if (done) {
        if (auto committed = transaction->commit(); !committed) {
            done = migrationFailed(std::move(committed.error()));
        }
    }
    if (!done) {
        (void)transaction->rollback();
    }
    return done;
}

// Switches foreign-key enforcement off and puts back what the connection had, however the step
// ended. Both switches happen outside the step's transaction, where SQLite honours them.
class ForeignKeysOffScope {
public:
    explicit ForeignKeysOffScope(sqlite::Connection& connection) : connection_(connection) {}
    ForeignKeysOffScope(const ForeignKeysOffScope&) = delete;
    ForeignKeysOffScope& operator=(const ForeignKeysOffScope&) = delete;
    ~ForeignKeysOffScope() { (void)restore(); }

    Result turnOff() {
        auto enabled = connection_.foreignKeys();
        if (!enabled) {
            return migrationFailed(std::move(enabled.error()));
        }
        if (auto off = connection_.setForeignKeys(false); !off) {
            return migrationFailed(std::move(off.error()));
        }
        previous_ = *enabled;
        return {};
    }
    Result restore() {
        if (!previous_) {
            return {};
        }
        const bool enabled = *previous_;
        previous_.reset();
        if (auto set = connection_.setForeignKeys(enabled); !set) {
            return migrationFailed(std::move(set.error()));
        }
        return {};
    }

private:
    sqlite::Connection& connection_;
    std::optional<bool> previous_;
};

// Creation operations 2 to 67 of a new database, after the declared schema exists.
Result creationOperations(PortfolioDatabase& database) {
    sqlite::Connection& c = database.connection();
    return runAll({
        [&] { return recurring::applyRecurringExpenseMetadataMigration(c, false); },
        [&] { return recurring::applyRecurringOccurrenceDraftMigration(c, false); },
        [&] { return attachment::applyAttachmentLifecyclePersistenceMigration(c, false); },
        [&] { return document::applyExtractionCheckpointPersistenceMigration(c); },
        [&] { return document::applyCandidateProvenanceMigration(c, false); },
        [&] { return document::applyDocumentConfirmationCommitMigration(c); },
        [&] { return core::createAppendOnlyTriggers(c); },
        [&] { return scope::createScopeTriggers(c); },
        [&] { return scope::createEffectiveConfigurationTriggers(c); },
        [&] { return income::createIncomeTriggers(c); },
        [&] { return expense::createExpenseTriggers(c); },
        [&] { return expense::createExpenseStayLinkTable(c); },
        [&] { return expense::createExpenseStayLinkTriggers(c); },
        [&] { return stage_a::createStageAAllocationTriggers(c); },
        [&] { return rental::createRentalUseTriggers(c); },
        [&] { return recurring::createRecurringExpenseTriggers(c); },
        [&] { return recurring::createRecurringOccurrenceDraftTriggers(c); },
        [&] { return document::createDocumentPersistenceTriggers(c); },
        [&] { return document::replaceCandidateConfirmationTriggers(c); },
        [&] { return imports::createImportPersistenceTriggers(c); },
        [&] { return config::createConfigurationHistoryTriggers(c); },
        [&] { return scope::createRepositoryContractTables(c); },
        [&] { return scope::createRepositoryContractIndexes(c); },
        [&] { return scope::createRepositoryContractTriggers(c); },
        [&] { return scope::applyPropertyGroupPersistenceMigration(c); },
        [&] { return config::applyDateTagLifecycleMigration(c); },
        [&] { return config::applyLocalTargetDimensionMigration(c); },
        [&] { return config::applyPortfolioSettingsMigration(c); },
        [&] { return income::applyManualIncomePersistenceMigration(c); },
        [&] { return income::applyIncomeAdjustmentPersistenceMigration(c); },
        [&] { return income::applyIncomeLifecyclePersistenceMigration(c); },
        [&] { return rental::applyRentedNightOverridePersistenceMigration(c); },
        [&] { return scope::createPropertyListingPlatformIndexes(c); },
        [&] { return scope::createPropertyListingPlatformTriggers(c); },
        [&] { return stage_a::applySharedTargetSnapshotMigration(c); },
        [&] { return config::applyDashboardScopeDefaultMigration(c); },
        [&] { return counterparty::applyCounterpartyDirectoryMigration(c); },
        [&] { return counterparty::applyTaxOrganizationChecklistMigration(c); },
        [&] { return recurring::applyRecurringServicePeriodMigration(c); },
        [&] { return config::applyWorkspacePreferencesMigration(c); },
        [&] { return mortgage::applyMortgageMigration(c); },
        [&] { return mortgage::applyMortgagePlanningMigration(c); },
        [&] {
            return scope::applyPropertyInitialAreaMigration(c,
                                                            [&database] { return database.now(); });
        },
        [&] { return income::applyIncomeNetPayoutMigration(c); },
        [&] { return income::applyIncomeFeeBreakdownMigration(c); },
        [&] { return income::applyIncomeFeeScheduleMigration(c); },
        [&] { return imports::applyImportReconciliationLinksMigration(c); },
        [&] { return income::applyIncomeBookingMetadataMigration(c); },
        [&] { return imports::applyImportStayLinksMigration(c); },
        [&] { return expense::applyExpensePaymentDateMigration(c); },
        [&] { return rental::applyRentalUseStayDatesMigration(c); },
        [&] { return expense::applyUtilityServicesMigration(c); },
        [&] { return expense::applyUtilityBillServicesMigration(c); },
        [&] { return expense::applyUtilityBillIdentityMigration(c); },
        [&] { return document::applyDocumentDraftMigration(c); },
        [&] { return expense::applyExpenseReceiptSelectionMigration(c); },
        [&] { return document::applyDocumentServerResultMigration(c); },
        [&] { return annual::applyReimbursementMigration(c); },
        [&] { return annual::applyReimbursementYearEndMigration(c); },
        [&] { return mortgage::applySharedBuildingMigration(c); },
        [&] { return annual::applyPlatformAnnualMigration(c); },
        [&] { return expense::applyExpenseCategoryLifecycleMigration(c); },
        [&] { return imports::applyImportCancellationLinksMigration(c); },
        [&] { return config::applyYearArchiveMigration(c); },
        [&] {
            return rental::applyRentalUseBookedNightsMigration(c, canonicalInstant(database.now()));
        },
        [&] { return attachment::applyAttachmentMetadataConstraintsMigration(c); },
    });
}

// The schema objects of a new database as the creation operations leave them, in the order they
// were made, kept for the whole process. Many of those operations alter tables, and SQLite
// re-parses the whole schema so far at each ALTER TABLE, which makes them costly: only the first
// creation of a process runs them, and every later one replays their result as plain statements.
struct RememberedSchema {
    std::mutex mutex;
    std::optional<QList<QByteArray>> statements;
};

RememberedSchema& rememberedSchema() {
    static RememberedSchema remembered;
    return remembered;
}

// What the creation operations made of an empty database: every object of its catalog in
// creation order, without SQLite's own tables and automatic indexes, which come with the
// statements that imply them.
std::expected<QList<QByteArray>, PersistenceError> catalogStatements(
    sqlite::Connection& connection) {
    auto statement = connection.prepare(
        "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite\\_%' "
        "ESCAPE '\\' ORDER BY rowid");
    if (!statement) {
        return std::unexpected(PersistenceError(std::move(statement.error())));
    }
    QList<QByteArray> statements;
    auto read = statement->forEach(
        [&statements](const sqlite::Statement& row) { statements << row.columnText(0).toUtf8(); });
    if (!read) {
        return std::unexpected(PersistenceError(std::move(read.error())));
    }
    return statements;
}

// The schema part of creation: replayed when this process has made it before, else made by the
// operations and, when the database was empty to begin with, remembered.
Result createFreshSchema(PortfolioDatabase& database) {
    sqlite::Connection& connection = database.connection();
    RememberedSchema& remembered = rememberedSchema();
    std::optional<QList<QByteArray>> made;
    {
        const std::lock_guard<std::mutex> lock(remembered.mutex);
        made = remembered.statements;
    }
    if (made) {
        for (const QByteArray& statement : *made) {
            if (auto done = exec(connection, statement); !done) {
                return done;
            }
        }
        return {};
    }
    auto objects = connection.scalar<std::int64_t>("SELECT count(*) FROM sqlite_master");
    if (!objects) {
        return migrationFailed(std::move(objects.error()));
    }
    if (auto declared = createDeclaredPortfolioSchema(connection); !declared) {
        return declared;
    }
    if (auto created = creationOperations(database); !created) {
        return created;
    }
    // A file that held anything else already would pass it on to every later workspace.
    if (objects->value_or(0) == 0) {
        auto statements = catalogStatements(connection);
        if (!statements) {
            return std::unexpected(statements.error());
        }
        const std::lock_guard<std::mutex> lock(remembered.mutex);
        if (!remembered.statements) {
            remembered.statements = std::move(*statements);
        }
    }
    return {};
}

}  // namespace

std::expected<void, PersistenceError> PortfolioSchemaMigration::onCreate(
    PortfolioDatabase& database) {
    sqlite::Connection& connection = database.connection();
    return inOneTransaction(connection, [&]() -> Result {
        if (auto created = createFreshSchema(database); !created) {
            return created;
        }
        const domain::Instant now = database.now();
        const QString nowText = canonicalInstant(now);
        if (auto inserted = connection.run(
                "INSERT INTO schema_metadata (singleton_id, schema_version, contract_version, "
                "migration_checksum, created_at, updated_at) VALUES (1, ?, ?, ?, ?, ?)",
                portfolioSchemaVersion, QString::fromLatin1(portfolioContractVersion),
                attachmentMetadataConstraintsMigrationChecksum(), nowText, nowText);
            !inserted) {
            return migrationFailed(std::move(inserted.error()));
        }
        if (auto history = recordFreshMigrationHistory(connection, now); !history) {
            return history;
        }
        if (auto stored = connection.setUserVersion(portfolioSchemaVersion); !stored) {
            return migrationFailed(std::move(stored.error()));
        }
        return {};
    });
}

std::expected<void, PersistenceError> PortfolioSchemaMigration::onUpgrade(
    PortfolioDatabase& database, int from, int to) {
    if (to < from) {
        return std::unexpected(PersistenceError(UnsupportedPortfolioSchema()));
    }
    int reached = from;
    for (int version = 2; version <= portfolioSchemaVersion; ++version) {
        if (reached == version - 1 && to >= version) {
            if (auto done = runUpgradeStep(database, version); !done) {
                return done;
            }
            reached = version;
        }
    }
    if (reached != to) {
        return std::unexpected(
            PersistenceError(CorruptPortfolioMetadata(QStringLiteral("migration_chain_missing"))));
    }
    return {};
}

std::expected<void, PersistenceError> PortfolioSchemaMigration::runUpgradeStep(
    PortfolioDatabase& database, int version) {
    const auto& steps = upgradeSteps();
    const auto found = std::find_if(steps.begin(), steps.end(), [version](const UpgradeStep& step) {
        return step.version == version;
    });
    if (found == steps.end()) {
        return std::unexpected(
            PersistenceError(CorruptPortfolioMetadata(QStringLiteral("migration_chain_missing"))));
    }
    const UpgradeStep& step = *found;
    const bool foreignKeysOff = step.foreignKeys == ForeignKeys::offAndChecked;
    if (auto announced =
            database.notifyMigrationBoundary(version, MigrationBoundaryPhase::beforeApply);
        !announced) {
        return announced;
    }
    sqlite::Connection& connection = database.connection();
    ForeignKeysOffScope foreignKeys(connection);
    if (foreignKeysOff) {
        if (auto off = foreignKeys.turnOff(); !off) {
            return off;
        }
    }
    const Result body = inOneTransaction(connection, [&]() -> Result {
        if (auto done = step.operations(database); !done) {
            return done;
        }
        if (auto recorded = recordStep(database, version); !recorded) {
            return recorded;
        }
        if (foreignKeysOff) {
            return schema_steps::requireForeignKeysClean(
                connection, QStringLiteral("migration_foreign_key_check"));
        }
        return {};
    });
    const Result restored = foreignKeys.restore();
    if (!body) {
        return body;
    }
    if (!restored) {
        return restored;
    }
    return database.notifyMigrationBoundary(version, MigrationBoundaryPhase::afterApply);
}

std::expected<void, PersistenceError> PortfolioSchemaMigration::beforeOpen(
    PortfolioDatabase& database) {
    return exec(database.connection(), "PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000");
}

QString PortfolioSchemaMigration::recurringConfirmationTriggerSql() const {
    return recurring::recurringConfirmationTriggerSql();
}

std::expected<void, PersistenceError> createPortfolioSchemaVersionOne(
    sqlite::Connection& connection, const QString& now) {
    return inOneTransaction(connection, [&]() -> Result {
        for (const TableDescriptor* table :
             {&core::schemaMetadataRows(), &core::migrationHistoryRows(), &core::portfolioRows(),
              &core::schemaOnePortfolioSettingsRows(), &core::auditEventRows()}) {
            if (auto done = exec(connection, table->createStatement().toUtf8()); !done) {
                return done;
            }
        }
        for (const char* sql : {core::portfoliosOneActiveIndex, core::auditEventsCorrelationIndex,
                                core::auditEventsPortfolioTimeIndex}) {
            if (auto done = exec(connection, sql); !done) {
                return done;
            }
        }
        if (auto done = core::createAppendOnlyTriggers(connection); !done) {
            return done;
        }
        const PortfolioMigrationDescriptor& first = portfolioMigrationRegistry().first();
        if (auto inserted = connection.run(
                "INSERT INTO schema_metadata (singleton_id, schema_version, contract_version, "
                "migration_checksum, created_at, updated_at) VALUES (1, 1, ?, ?, ?, ?)",
                QString::fromLatin1(portfolioContractVersion), first.checksum(), now, now);
            !inserted) {
            return migrationFailed(std::move(inserted.error()));
        }
        if (auto inserted = connection.run("INSERT INTO migration_history (migration_id, "
                                           "predecessor_id, checksum, applied_at, "
                                           "compatibility_note) VALUES (?, NULL, ?, ?, ?)",
                                           first.migrationId(), first.checksum(), now,
                                           first.compatibilityNote());
            !inserted) {
            return migrationFailed(std::move(inserted.error()));
        }
        if (auto version = connection.setUserVersion(1); !version) {
            return migrationFailed(std::move(version.error()));
        }
        return {};
    });
}

std::expected<void, PersistenceError> buildPortfolioSchemaAtVersion(
    sqlite::Connection& connection, int version, PortfolioDatabase::Clock clock) {
    if (version < 1 || version > portfolioSchemaVersion) {
        return std::unexpected(PersistenceError(UnsupportedPortfolioSchema()));
    }
    if (!clock) {
        clock = &domain::Instant::now;
    }
    if (auto base = createPortfolioSchemaVersionOne(connection, canonicalInstant(clock())); !base) {
        return base;
    }
    auto strategy = std::make_shared<PortfolioSchemaMigration>();
    PortfolioDatabase database(std::move(connection), strategy, clock);
    const Result climbed = strategy->onUpgrade(database, 1, version);
    connection = std::move(database.connection());
    return climbed;
}

}  // namespace corvel::data
