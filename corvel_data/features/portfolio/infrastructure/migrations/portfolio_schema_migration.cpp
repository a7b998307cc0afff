#include "corvel_data/features/portfolio/infrastructure/migrations/portfolio_schema_migration.h"

#include "corvel_data/features/portfolio/infrastructure/database/migration_history_verification.h"
#include "corvel_data/features/portfolio/infrastructure/database/migration_registry.h"
#include "corvel_data/features/portfolio/infrastructure/persistence/canonical_instant.h"
#include "corvel_data/features/portfolio/infrastructure/schema/portfolio_schema_catalogue.h"
#include "corvel_data/features/portfolio/infrastructure/tables/annual_report_reimbursement_tables.h"
#include "corvel_data/features/portfolio/infrastructure/tables/attachment_tables.h"
#include "corvel_data/features/portfolio/infrastructure/tables/configuration_analysis_tables.h"
#include "corvel_data/features/portfolio/infrastructure/tables/core_workspace_tables.h"
#include "corvel_data/features/portfolio/infrastructure/tables/counterparty_tax_tables.h"
#include "corvel_data/features/portfolio/infrastructure/tables/document_extraction_tables.h"
#include "corvel_data/features/portfolio/infrastructure/tables/expense_tables.h"
#include "corvel_data/features/portfolio/infrastructure/tables/import_tables.h"
#include "corvel_data/features/portfolio/infrastructure/tables/income_stay_tables.h"
#include "corvel_data/features/portfolio/infrastructure/tables/recurring_expense_tables.h"
#include "corvel_data/features/portfolio/infrastructure/tables/rental_use_tables.h"
#include "corvel_data/features/portfolio/infrastructure/tables/scope_property_tables.h"
#include "corvel_data/features/portfolio/infrastructure/tables/shared_building_mortgage_tables.h"
#include "corvel_data/features/portfolio/infrastructure/tables/stage_a_allocation_tables.h"
#include "corvel_data/sqlite/connection.h"

#include <QRegularExpression>

#include <functional>
#include <memory>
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

Result failed(sqlite::SqliteError error) {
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
            return failed(std::move(done.error()));
        }
    }
    return {};
}

Result exec(sqlite::Connection& connection, QByteArrayView sql) {
    if (auto done = connection.exec(sql); !done) {
        return failed(std::move(done.error()));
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

// The step operations of one ladder version, in order.
Result stepOperations(PortfolioDatabase& database, int version) {
    sqlite::Connection& c = database.connection();
    const PortfolioDatabase::Clock clock = [&database] { return database.now(); };
    switch (version) {
        case 2:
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
        case 3:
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
        case 4:
            return runAll({
                [&] {
                    return createTables(c, {&income::stayRows(), &income::stayNightlyValueRows(),
                                            &income::incomeTransactionRows()});
                },
                [&] { return income::createIncomeIndexes(c); },
                [&] { return income::createIncomeTriggers(c); },
            });
        case 5:
            return runAll({
                [&] {
                    return createTables(c,
                                        {&expense::expenseCategoryRows(), &expense::expenseRows()});
                },
                [&] { return expense::createExpenseIndexes(c); },
                [&] { return expense::createExpenseTriggers(c); },
            });
        case 6:
            return runAll({
                [&] {
                    return createTables(c, {&stage_a::expensePropertyAllocationRows(),
                                            &stage_a::allocationMembershipSnapshotRows()});
                },
                [&] { return stage_a::createStageAAllocationIndexes(c); },
                [&] { return stage_a::createStageAAllocationTriggers(c); },
            });
        case 7:
            return runAll({
                [&] {
                    return createTables(c, {&rental::rentalUseAllocationResultRows(),
                                            &rental::rentalUseResultSourceStayRows()});
                },
                [&] { return rental::createRentalUseIndexes(c); },
                [&] { return rental::createRentalUseTriggers(c); },
            });
        case 8:
            return runAll({
                [&] {
                    return createTables(c, {&recurring::recurringExpenseTemplateRows(),
                                            &recurring::recurringExpenseOccurrenceRows()});
                },
                [&] { return recurring::createRecurringExpenseIndexes(c); },
                [&] { return recurring::createRecurringExpenseTriggers(c); },
            });
        case 9:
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
        case 10:
            return runAll({
                [&] {
                    return createTables(
                        c, {&imports::importBatchRows(), &imports::importListingMappingRows(),
                            &imports::importSourceRows(), &imports::importRecordLinkRows()});
                },
                [&] { return imports::createImportPersistenceIndexes(c); },
                [&] { return imports::createImportPersistenceTriggers(c); },
            });
        case 11:
            return runAll({
                [&] {
                    return createTables(
                        c,
                        {&config::dashboardDefinitionRows(), &config::dashboardWidgetInstanceRows(),
                         &config::savedComparisonRows(), &config::savedRankingRows(),
                         &counterparty::taxYearRecordRows(), &counterparty::taxChecklistItemRows(),
                         &counterparty::taxAllocationReviewRows(),
                         &config::htmlExportManifestRows(), &config::backupHistoryRows()});
                },
                [&] { return config::createConfigurationHistoryIndexes(c, taxYearIndexes()); },
                [&] { return config::createConfigurationHistoryTriggers(c); },
            });
        case 12:
            return runAll({
                [&] { return scope::createRepositoryContractTables(c); },
                [&] { return scope::createRepositoryContractIndexes(c); },
                [&] { return scope::createRepositoryContractTriggers(c); },
            });
        case 13:
            return scope::applyPropertyGroupPersistenceMigration(c);
        case 14:
            return config::applyDateTagLifecycleMigration(c);
        case 15:
            return config::applyLocalTargetDimensionMigration(c);
        case 16:
            return config::applyPortfolioSettingsMigration(c);
        case 17:
            return income::applyManualIncomePersistenceMigration(c);
        case 18:
            return income::applyIncomeAdjustmentPersistenceMigration(c);
        case 19:
            return income::applyIncomeLifecyclePersistenceMigration(c);
        case 20:
            return rental::applyRentedNightOverridePersistenceMigration(c);
        case 21:
            return runAll({
                [&] { return createTables(c, {&scope::propertyListingPlatformRows()}); },
                [&] { return scope::createPropertyListingPlatformIndexes(c); },
                [&] { return scope::createPropertyListingPlatformTriggers(c); },
                [&] { return scope::backfillUnambiguousAirbnbPropertyPlatforms(c, clock); },
            });
        case 22:
            return stage_a::applySharedTargetSnapshotMigration(c);
        case 23:
            return runAll({
                [&] { return rental::dropRentalUseTriggers(c); },
                [&] { return rental::createRentalUseTriggers(c); },
            });
        case 24:
            return runAll({
                [&] { return expense::createExpenseStayLinkTable(c); },
                [&] { return expense::createExpenseStayLinkTriggers(c); },
            });
        case 25:
            return recurring::applyRecurringExpenseMetadataMigration(c);
        case 26:
            return recurring::applyRecurringOccurrenceDraftMigration(c);
        case 27:
            return attachment::applyAttachmentLifecyclePersistenceMigration(c, true);
        case 28:
            return document::applyExtractionCheckpointPersistenceMigration(c);
        case 29:
            return document::applyCandidateProvenanceMigration(c);
        case 30:
            return document::applyDocumentConfirmationCommitMigration(c);
        case 31:
            return config::applyDashboardScopeDefaultMigration(c);
        case 32:
            return counterparty::applyCounterpartyDirectoryMigration(c);
        case 33:
            return counterparty::applyTaxOrganizationChecklistMigration(c);
        case 34:
            return recurring::applyRecurringServicePeriodMigration(c);
        case 35:
            return config::applyWorkspacePreferencesMigration(c);
        case 36:
            return mortgage::applyMortgageMigration(c);
        case 37:
            return mortgage::applyMortgagePlanningMigration(c);
        case 38:
            return scope::applyPropertyInitialAreaMigration(c, clock);
        case 39:
            return income::applyIncomeNetPayoutMigration(c);
        case 40:
            return income::applyIncomeFeeBreakdownMigration(c);
        case 41:
            return income::applyIncomeFeeScheduleMigration(c);
        case 42:
            return imports::applyImportReconciliationLinksMigration(c);
        case 43:
            return income::applyIncomeBookingMetadataMigration(c);
        case 44:
            return imports::applyImportStayLinksMigration(c);
        case 45:
            return expense::applyExpensePaymentDateMigration(c);
        case 46:
            return rental::applyRentalUseStayDatesMigration(c);
        case 47:
            return expense::applyUtilityServicesMigration(c);
        case 48:
            return expense::applyUtilityBillServicesMigration(c);
        case 49:
            return expense::applyUtilityBillIdentityMigration(c);
        case 50:
            return document::applyDocumentDraftMigration(c);
        case 51:
            return expense::applyExpenseReceiptSelectionMigration(c);
        case 52:
            return document::applyDocumentServerResultMigration(c);
        case 53:
            return annual::applyReimbursementMigration(c);
        case 54:
            return annual::applyReimbursementYearEndMigration(c);
        case 55:
            return mortgage::applySharedBuildingMigration(c);
        case 56:
            return annual::applyPlatformAnnualMigration(c);
        case 57:
            return expense::applyExpenseCategoryLifecycleMigration(c);
        case 58:
            return imports::applyImportCancellationLinksMigration(c);
        case 59:
            return config::applyYearArchiveMigration(c);
        case 60:
            return rental::applyRentalUseBookedNightsMigration(c, canonicalInstant(database.now()));
        case 61:
            return attachment::applyAttachmentMetadataConstraintsMigration(c);
        default:
            return std::unexpected(PersistenceError(
                CorruptPortfolioMetadata(QStringLiteral("migration_chain_missing"))));
    }
}

// The step's history row and the metadata row that says the database is now at `version`.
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
        return failed(std::move(inserted.error()));
    }
    if (auto updated = connection.run(
            "UPDATE schema_metadata SET schema_version = ?, migration_checksum = ?, updated_at = ? "
            "WHERE singleton_id = 1",
            version, descriptor->checksum(), now);
        !updated) {
        return failed(std::move(updated.error()));
    }
    return {};
}

Result stepBody(PortfolioDatabase& database, int version) {
    try {
        if (auto done = stepOperations(database, version); !done) {
            return done;
        }
        return recordStep(database, version);
    } catch (const PersistenceException& raised) {
        return std::unexpected(raised.error());
    }
}

// Turns foreign keys back on however the step ended.
class ForeignKeysOffScope {
public:
    explicit ForeignKeysOffScope(sqlite::Connection& connection) : connection_(connection) {}
    ForeignKeysOffScope(const ForeignKeysOffScope&) = delete;
    ForeignKeysOffScope& operator=(const ForeignKeysOffScope&) = delete;
    ~ForeignKeysOffScope() { (void)restore(); }

    Result turnOff() { return exec(connection_, "PRAGMA foreign_keys = OFF"); }
    Result restore() {
        if (restored_) {
            return {};
        }
        restored_ = true;
        return exec(connection_, "PRAGMA foreign_keys = ON");
    }

private:
    sqlite::Connection& connection_;
    bool restored_ = false;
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

}  // namespace

std::expected<void, PersistenceError> PortfolioSchemaMigration::onCreate(
    PortfolioDatabase& database) {
    sqlite::Connection& connection = database.connection();
    try {
        if (auto declared = createDeclaredPortfolioSchema(connection); !declared) {
            return declared;
        }
        if (auto created = creationOperations(database); !created) {
            return created;
        }
    } catch (const PersistenceException& raised) {
        return std::unexpected(raised.error());
    }
    const domain::Instant now = database.now();
    const QString nowText = canonicalInstant(now);
    if (auto inserted = connection.run(
            "INSERT INTO schema_metadata (singleton_id, schema_version, contract_version, "
            "migration_checksum, created_at, updated_at) VALUES (1, ?, ?, ?, ?, ?)",
            portfolioSchemaVersion, QString::fromLatin1(portfolioContractVersion),
            attachmentMetadataConstraintsMigrationChecksum(), nowText, nowText);
        !inserted) {
        return failed(std::move(inserted.error()));
    }
    return recordFreshMigrationHistory(connection, now);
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
    if (auto announced =
            database.notifyMigrationBoundary(version, MigrationBoundaryPhase::beforeApply);
        !announced) {
        return announced;
    }
    sqlite::Connection& connection = database.connection();
    const bool foreignKeysOff = version == 55 || version == 61;
    ForeignKeysOffScope foreignKeys(connection);
    if (foreignKeysOff) {
        if (auto off = foreignKeys.turnOff(); !off) {
            return off;
        }
    }
    Result body;
    if (version < 36) {
        body = stepBody(database, version);
    } else {
        auto transaction = connection.beginTransaction(sqlite::TransactionKind::Immediate);
        if (!transaction) {
            body = failed(std::move(transaction.error()));
        } else {
            body = stepBody(database, version);
            if (body) {
                if (auto committed = transaction->commit(); !committed) {
                    body = failed(std::move(committed.error()));
                }
            }
            if (!body) {
                (void)transaction->rollback();
            }
        }
    }
    if (foreignKeysOff) {
        auto on = foreignKeys.restore();
        if (!body) {
            return body;
        }
        if (!on) {
            return on;
        }
    }
    if (!body) {
        return body;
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
        return failed(std::move(inserted.error()));
    }
    if (auto inserted = connection.run(
            "INSERT INTO migration_history (migration_id, predecessor_id, checksum, applied_at, "
            "compatibility_note) VALUES (?, NULL, ?, ?, ?)",
            first.migrationId(), first.checksum(), now, first.compatibilityNote());
        !inserted) {
        return failed(std::move(inserted.error()));
    }
    if (auto version = connection.setUserVersion(1); !version) {
        return failed(std::move(version.error()));
    }
    return {};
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
    Result climbed = strategy->onUpgrade(database, 1, version);
    if (climbed) {
        if (auto stored = database.connection().setUserVersion(version); !stored) {
            climbed = failed(std::move(stored.error()));
        }
    }
    connection = std::move(database.connection());
    return climbed;
}

}  // namespace corvel::data
