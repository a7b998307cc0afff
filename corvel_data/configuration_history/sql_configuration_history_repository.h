#pragma once

#include "corvel_domain/configuration_history_models/backup_history_records.h"
#include "corvel_domain/configuration_history_models/dashboard_records.h"
#include "corvel_domain/configuration_history_models/saved_analysis_records.h"
#include "corvel_domain/contracts/persistence/configuration_history_result.h"
#include "corvel_domain/core/domain_id.h"

#include <QList>

#include <variant>

namespace corvel::domain {
class DomainIdGenerator;
}

namespace corvel::data {
class PortfolioDatabase;

// The owner's analysis configuration and its history in the workspace database. Holds only the
// database and the gateway's shared id generator (which makes the ids of new rows and of audit
// events); built once by the gateway and handed out as its `configurationHistory`.
//
// Never throws: every operation answers a ConfigurationHistoryResult, its whole body, input
// checks included, run by the guard (configuration_history::failureOf). A write that issues
// several statements runs them as one RepositoryWrite: a savepoint inside the caller's open
// transaction (the gateway's run, a journal commit), else an immediate transaction of its own;
// a rejection leaves nothing written, audit event included. Instants are always the change
// context's, written in canonical text, never read from a clock.
class SqlConfigurationHistoryRepository {
public:
    SqlConfigurationHistoryRepository(PortfolioDatabase& database,
                                      domain::DomainIdGenerator& idGenerator)
        : database_(&database), idGenerator_(&idGenerator) {}

    template <typename T>
    using Result = domain::ConfigurationHistoryResult<T>;

    // Every dashboard of the portfolio, active before archived, then the most recently updated
    // first (by instant, not by its text), then by stable dashboard id; each with its
    // compatibility against the policy and the repair issues found. A dashboard removed while
    // the list is read is left out.
    Result<QList<domain::DashboardDefinitionRecord>> dashboards(
        const domain::DomainId& portfolioId, const domain::DashboardLoadPolicy& policy);
    // Creates a dashboard (no id, expected version 0) or replaces one at the expected version,
    // its widgets included: widgets are matched by stable widget id, keep their id and creation
    // instant, and those not named any more are deleted. Raises the version by exactly one.
    // Refusals: invalidInput "dashboard_input_invalid" or "dashboard_widget_input_invalid"
    // (before any database work), notFound "dashboard_not_found", archived "dashboard_archived",
    // conflict "dashboard_version_conflict" (retryable).
    Result<domain::DashboardDefinitionRecord> saveDashboard(
        const domain::SaveDashboardCommand& command);
    // Archives or restores a dashboard at the expected version; one already in the requested
    // state is answered unchanged, with nothing written.
    Result<domain::DashboardDefinitionRecord> setDashboardArchived(
        const domain::DashboardLifecycleCommand& command);
    // Gives a built-in dashboard the binding and widgets of the command, keeping its stable id
    // and name, through saveDashboard; a custom one is invalidInput
    // "dashboard_reset_custom_not_allowed".
    Result<domain::DashboardDefinitionRecord> resetBuiltInDashboard(
        const domain::ResetDashboardCommand& command);
    // The portfolio's default dashboard per scope kind: portfolio, rental group, rental listing.
    Result<QList<domain::DashboardScopeDefaultRecord>> dashboardScopeDefaults(
        const domain::DomainId& portfolioId);
    // Sets the default dashboard of one scope kind at the expected version (0 for the first);
    // the dashboard must be an active one of the portfolio.
    Result<domain::DashboardScopeDefaultRecord> saveDashboardScopeDefault(
        const domain::SaveDashboardScopeDefaultCommand& command);
    // Saved comparisons and rankings of the portfolio, archived ones included, the latest
    // updatedAt first (ties by id).
    Result<QList<domain::SavedComparisonRecord>> comparisons(
        const domain::DomainId& portfolioId) const;
    Result<QList<domain::SavedRankingRecord>> rankings(const domain::DomainId& portfolioId) const;

    // The writes of saved comparisons. Each is repeat-safe per correlation id: a command sent
    // again with the same context is answered from the audit trail and writes nothing. Rename,
    // archive, restore and delete name the updatedAt they last read ("..._version_conflict"
    // when it moved); every change moves updatedAt strictly forward and appends one audit event
    // of entity type "saved_comparison". Archiving an archived comparison (or restoring an
    // active one) answers it unchanged and writes nothing.
    Result<domain::SavedComparisonRecord> saveComparison(
        const domain::SaveComparisonCommand& command);
    Result<domain::SavedComparisonRecord> renameSavedComparison(
        const domain::RenameSavedComparisonCommand& command);
    Result<domain::SavedComparisonRecord> duplicateSavedComparison(
        const domain::DuplicateSavedComparisonCommand& command);
    Result<domain::SavedComparisonRecord> setSavedComparisonArchived(
        const domain::SetSavedComparisonArchivedCommand& command);
    Result<std::monostate> deleteSavedComparison(
        const domain::DeleteSavedComparisonCommand& command);

    // The append-only history of backups and HTML exports. A record call refuses anything that
    // could carry a secret, an address or a computed figure ("backup_history_invalid",
    // "html_export_manifest_invalid") before it draws an id; otherwise it writes one row and
    // reads it back. Lists hold every row of the portfolio, newest first (ties by id).
    Result<domain::BackupHistoryRecord> recordBackupAttempt(
        const domain::RecordBackupAttemptCommand& command);
    Result<QList<domain::BackupHistoryRecord>> backupHistory(
        const domain::DomainId& portfolioId) const;
    Result<domain::HtmlExportManifestRecord> recordHtmlExport(
        const domain::RecordHtmlExportCommand& command);
    Result<QList<domain::HtmlExportManifestRecord>> htmlExportHistory(
        const domain::DomainId& portfolioId) const;

private:
    PortfolioDatabase* database_;
    domain::DomainIdGenerator* idGenerator_;
};

}  // namespace corvel::data
