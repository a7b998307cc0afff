#pragma once

#include "brimwell_desktop/insights/insights_workspace.h"
#include "brimwell_desktop/records/core_workspace.h"
#include "brimwell_desktop/sample/desktop_financial_services.h"

namespace brimwell::desktop {

// The fixed fictional activity of the sample; nothing is stored.
class SampleActivityWorkspace final : public ActivityWorkspace {
public:
    // The items in the table's order: all of them without a scope or for the scope "sample" or
    // "portfolio", else those that name one of the scope's listings.
    QFuture<CoreWorkspaceOutcome<QList<ActivityItem>>> load(
        const std::optional<InsightScope>& scope) override;
};

// The sample's few figures, computed by the finance engine from the fixed sample inputs.
class SampleInsightsWorkspace final : public InsightsWorkspace {
public:
    static constexpr const char* unavailableMessage = "Sample calculations are unavailable.";
    static constexpr const char* reportMessage =
        "Personal report generation requires pairing and initial sync.";
    static constexpr const char* notice =
        "Fixed fictional sample. Pair and complete initial sync to analyze your own dates and "
        "records.";

    explicit SampleInsightsWorkspace(DesktopFinancialServices financial) : financial_(financial) {}

    QFuture<InsightOutcome<QList<InsightScope>>> scopes() override;
    // Every selection gets the same rows.
    QFuture<InsightOutcome<InsightResult>> query(const InsightSelection& selection) override;
    QFuture<InsightOutcome<std::shared_ptr<const ReportSnapshot>>> report(
        const InsightScope& scope, int year, bool rentalUseBasis) override;
    bool sample() const override { return true; }

    // The rows of a capture's results, in the result set's order.
    static QList<InsightRow> rowsOf(const DesktopFinancialSnapshot& snapshot);

private:
    DesktopFinancialServices financial_;
};

// A fixed, fictional, read-only workspace: the sample records, activity and insights. Every
// write fails with one sentence and changes nothing.
class SampleCoreWorkspace final : public CoreWorkspace {
public:
    static constexpr const char* readOnlyMessage =
        "Pair and complete initial sync before entering personal records.";

    explicit SampleCoreWorkspace(DesktopFinancialServices financial);

    const DesktopFinancialServices& financial() const { return financial_; }

    QFuture<CoreWorkspaceOutcome<CoreWorkspaceView>> load() override;
    QFuture<CoreWorkspaceOutcome<CoreRecordEditor>> editor(CorePage page) override;
    QFuture<CoreWorkspaceOutcome<void>> save(const CoreRecordEditor& editor,
                                             const CoreEditorValues& values) override;
    QFuture<CoreWorkspaceOutcome<void>> reimbursementChoice(
        const CoreRecordEditor& editor, const CoreEditorValues& values) override;
    QFuture<CoreWorkspaceOutcome<void>> reviewCsv(const QString& csv) override;
    // An empty stream that has already ended.
    std::shared_ptr<CoreWorkspaceChanges> changes() override;
    std::shared_ptr<ActivityWorkspace> activity() override { return activity_; }
    // A new insights workspace over the same services on every read.
    std::shared_ptr<InsightsWorkspace> insights() override;
    bool live() const override { return false; }

private:
    DesktopFinancialServices financial_;
    std::shared_ptr<SampleActivityWorkspace> activity_;
};

}  // namespace brimwell::desktop
