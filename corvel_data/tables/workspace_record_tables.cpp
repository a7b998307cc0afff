#include "corvel_data/tables/workspace_record_tables.h"

#include "corvel_data/tables/configuration_analysis_tables.h"
#include "corvel_data/tables/expense_tables.h"
#include "corvel_data/tables/import_tables.h"
#include "corvel_data/tables/income_stay_tables.h"
#include "corvel_data/tables/scope_property_tables.h"
#include "corvel_data/sqlite/connection.h"

#include <QSet>

#include <functional>

namespace corvel::data::workspace_record_tables {

namespace {

namespace scope = scope_property_tables;
namespace config = configuration_analysis_tables;
namespace income = income_stay_tables;
namespace expense = expense_tables;
namespace imports = import_tables;

using Operation = std::function<std::expected<void, PersistenceError>(sqlite::Connection&)>;

// The tables the repository-contract indexes of these areas sit on; the step's other two
// indexes belong to the attachment and document tables.
bool ownRepositoryIndex(const SchemaStatement& index) {
    static const QSet<QString> tables{
        QStringLiteral("property_cover_associations"),
        QStringLiteral("properties"),
        QStringLiteral("property_groups"),
        QStringLiteral("income_transactions"),
        QStringLiteral("expenses"),
        QStringLiteral("audit_events"),
        QStringLiteral("import_batches"),
    };
    return tables.contains(index.table);
}

}  // namespace

const QList<const TableDescriptor*>& declaredTables() {
    static const QList<const TableDescriptor*> tables{
        &scope::propertyScopeRows(),
        &scope::propertyGroupScopeRows(),
        &scope::propertyGroupMembershipScopeRows(),
        &scope::activeScopePreferenceRows(),
        &scope::propertyUseProfileRows(),
        &scope::weekendConfigurationRows(),
        &config::dateTagRows(),
        &config::dateTagAssignmentRows(),
        &config::localMetricTargetRows(),
        &income::stayRows(),
        &income::stayNightlyValueRows(),
        &income::incomeTransactionRows(),
        &expense::expenseCategoryRows(),
        &expense::expenseRows(),
        &imports::importBatchRows(),
        &imports::importListingMappingRows(),
        &imports::importSourceRows(),
        &imports::importRecordLinkRows(),
        &scope::propertyListingPlatformRows(),
        &config::dashboardDefinitionRows(),
        &config::dashboardWidgetInstanceRows(),
        &config::savedComparisonRows(),
        &config::savedRankingRows(),
        &config::htmlExportManifestRows(),
        &config::backupHistoryRows(),
    };
    return tables;
}

const QList<SchemaStatement>& declaredIndexes() {
    static const QList<SchemaStatement> indexes = [] {
        const QList<SchemaStatement>& scopeIndexes = scope::declaredIndexes();
        const QList<SchemaStatement>& configIndexes = config::declaredIndexes();
        QList<SchemaStatement> all = scopeIndexes.mid(0, 10);
        all << configIndexes.mid(0, 6) << income::declaredIndexes() << expense::declaredIndexes()
            << imports::declaredIndexes() << scopeIndexes.mid(10) << configIndexes.mid(6);
        return all;
    }();
    return indexes;
}

std::expected<void, PersistenceError> createRecordTables(sqlite::Connection& connection) {
    for (const TableDescriptor* table : declaredTables()) {
        if (auto done = schema_text::run(connection, table->createStatement()); !done) {
            return done;
        }
    }
    if (auto done = schema_text::run(connection, declaredIndexes()); !done) {
        return done;
    }
    QList<SchemaStatement> repositoryIndexes;
    for (const SchemaStatement& index : scope::repositoryContractIndexes()) {
        if (ownRepositoryIndex(index)) {
            repositoryIndexes << index;
        }
    }
    const QList<Operation> operations{
        scope::createScopeTriggers,
        scope::createEffectiveConfigurationTriggers,
        income::createIncomeTriggers,
        expense::createExpenseTriggers,
        expense::createExpenseStayLinkTable,
        expense::createExpenseStayLinkTriggers,
        imports::createImportPersistenceTriggers,
        config::createConfigurationHistoryTriggers,
        scope::createRepositoryContractTables,
        [&repositoryIndexes](sqlite::Connection& c) {
            return schema_text::run(c, repositoryIndexes);
        },
        scope::createRepositoryContractTriggers,
        scope::applyPropertyGroupPersistenceMigration,
        config::applyDateTagLifecycleMigration,
        config::applyLocalTargetDimensionMigration,
        income::applyManualIncomePersistenceMigration,
        income::applyIncomeAdjustmentPersistenceMigration,
        income::applyIncomeLifecyclePersistenceMigration,
        scope::createPropertyListingPlatformIndexes,
        scope::createPropertyListingPlatformTriggers,
        config::applyDashboardScopeDefaultMigration,
        [](sqlite::Connection& c) {
            return schema_text::run(c, expense::expenseCategoryCounterpartyKindsTable().sql);
        },
        income::applyIncomeNetPayoutMigration,
        income::applyIncomeFeeBreakdownMigration,
        income::applyIncomeFeeScheduleMigration,
        imports::applyImportReconciliationLinksMigration,
        income::applyIncomeBookingMetadataMigration,
        imports::applyImportStayLinksMigration,
        expense::applyExpensePaymentDateMigration,
        expense::applyUtilityServicesMigration,
        expense::applyUtilityBillServicesMigration,
        expense::applyUtilityBillIdentityMigration,
        expense::applyExpenseReceiptSelectionMigration,
        expense::applyExpenseCategoryLifecycleMigration,
        imports::applyImportCancellationLinksMigration,
        config::applyYearArchiveMigration,
    };
    for (const Operation& operation : operations) {
        if (auto done = operation(connection); !done) {
            return done;
        }
    }
    return {};
}

}  // namespace corvel::data::workspace_record_tables
